// tarsimel-run new: an experiment made from an example is ready to run.
#include <filesystem>
#include <string>
#include <vector>

#include "support/support.h"
#include "world/table_model.h"

namespace fs = std::filesystem;

namespace {

// The sample tables a new experiment must hold beside its robot.cf; the first test compares them
// one by one with tables made by write_model_tables.
const char* const table_files[] = {"wall.sam",  "round.sam", "small.sam", "wall1.sam",
                                   "wall2.sam", "light.sam", "motor.sam"};

TEST(new_cli, makes_a_ready_experiment_from_each_example)
{
    scoped_temp_dir tmp;
    fs::create_directory("model");
    // The expected tables are written by a direct call, not by the command under test, so a fault
    // in how new writes them shows as a difference.
    write_model_tables("model");
    for (const char* example : {"avoid", "pursuit", "cleaning"}) {
        SCOPED_TRACE(example);
        // The example's name serves as the target directory too, so avoid is made in ./avoid.
        run_result r = run_program({"tarsimel-run", "new", example, "--from", example});
        ASSERT_EQ(r.status, 0) << r.err;
        // The output must give the command to type next, such as tarsimel-run -C avoid evolve.
        EXPECT_NE(r.out.find("tarsimel-run -C " + std::string(example) + " evolve"), std::string::npos);
        const std::string src = std::string(TARSIMEL_EXAMPLES) + "/" + example + "/";
        for (const char* f : {"robot.cf", "world1.env", "README.md"})
            EXPECT_EQ(read_file(std::string(example) + "/" + f), read_file(src + f)) << f;
        for (const char* f : table_files)
            EXPECT_EQ(read_file(std::string(example) + "/" + f), read_file(std::string("model/") + f)) << f;
        // Running info inside the new directory loads its configuration; an empty stderr shows it
        // did so without a warning.
        run_result info = run_program({"tarsimel-run", "info"}, example);
        EXPECT_EQ(info.status, 0) << info.err;
        EXPECT_EQ(info.err, "");
    }
    // The default example, under -C, and into an empty directory.
    fs::create_directory("here");
    // No --from here: the target d is taken relative to the -C directory, and its robot.cf must be
    // that of avoid.
    ASSERT_EQ(run_program({"tarsimel-run", "-C", "here", "new", "d"}).status, 0);
    EXPECT_EQ(read_file("here/d/robot.cf"), read_file(std::string(TARSIMEL_EXAMPLES) + "/avoid/robot.cf"));
    // A directory that exists is accepted as long as it is empty; the next test covers one that is
    // not.
    fs::create_directory("empty");
    ASSERT_EQ(run_program({"tarsimel-run", "new", "empty"}).status, 0);
    EXPECT_TRUE(file_exists("empty/motor.sam"));
}

TEST(new_cli, refusals_and_usage)
{
    scoped_temp_dir tmp;
    write_file("robot.cf", "N1\n");
    // Status 1 stands for a target that is already taken, status 2 for a command line that is
    // wrong.
    struct refused {
        std::vector<std::string> argv;
        int status;
        std::string message;
    };
    fs::create_directory("full");
    write_file("full/robot.cf", "mine");
    const refused cases[] = {
        {{"tarsimel-run", "new", "full"}, 1, "full exists and is not an empty directory"},
        {{"tarsimel-run", "new", "robot.cf"}, 1, "robot.cf exists and is not an empty directory"},
        {{"tarsimel-run", "new", "x", "--from", "flying"}, 2, "no example 'flying'"},
        {{"tarsimel-run", "new"}, 2, "new needs a directory"},
        {{"tarsimel-run", "new", "x", "--from"}, 2, "--from needs an example"},
        {{"tarsimel-run", "new", "x", "y"}, 2, "unexpected 'y' after new"},
    };
    for (const refused& c : cases) {
        SCOPED_TRACE(c.argv.back());
        run_result r = run_program(c.argv);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Nothing of the refused runs was written.
    EXPECT_EQ(read_file("full/robot.cf"), "mine");
    // Three of the refused command lines name x as their target, so it must not have been made.
    EXPECT_FALSE(file_exists("x"));
    // An unknown example lists the known ones.
    run_result unknown = run_program({"tarsimel-run", "new", "x", "--from", "flying"});
    EXPECT_NE(unknown.err.find("  avoid\n"), std::string::npos);
    EXPECT_NE(unknown.err.find("  pursuit\n"), std::string::npos);
}

TEST(new_cli, list_names_every_example_with_its_summary)
{
    run_result r = run_program({"tarsimel-run", "new", "--list"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = lines_of(r.out);
    // Asserted, not expected, because lines[1] is read next.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1].substr(0, 5), "avoid");
    EXPECT_NE(lines[1].find("Obstacle avoidance"), std::string::npos);
    EXPECT_EQ(lines[1].find("avoid:"), std::string::npos);
}

} // namespace
