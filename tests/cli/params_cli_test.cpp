#include <cstdio>
#include <string>
#include <vector>

#include "support/support.h"

namespace {

// --set gives the results that editing robot.cf gives, and leaves the file
// as it was.
TEST(params_cli, set_gives_the_results_of_the_edited_file)
{
    example_dir by_set("avoid");
    example_dir by_file("avoid");
    const std::string cf = by_set.read("robot.cf");
    std::string edited = cf;
    edited.replace(edited.find("G40"), 3, "G2");
    edited.replace(edited.find("R1 "), 3, "R40 ");
    edited.replace(edited.find("H4"), 2, "H6");
    write_file(by_file.file("robot.cf"), edited);

    run_result a = run_program({"tarsimel-run", "--set", "seed=40", "--set", "ngenerations=2", "--set",
                                "nhiddens=6", "evolve"},
                               by_set.path());
    run_result b = run_program({"tarsimel-run", "evolve"}, by_file.path());
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    for (const char* f : {"statS40.fit", "FitP0S40.txt", "B1P0S40.gen", "G1P0S40.gen"}) {
        SCOPED_TRACE(f);
        ASSERT_TRUE(file_exists(by_set.file(f)));
        EXPECT_EQ(by_set.read(f), by_file.read(f));
    }
    EXPECT_FALSE(file_exists(by_set.file("statS1.fit")));
    EXPECT_EQ(by_set.read("robot.cf"), cf);

    // save-params writes the overridden value
    run_result s = run_program({"tarsimel-run", "--set", "seed=7", "save-params"}, by_set.path());
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_NE(by_set.read("robot.cf").find(" R7 "), std::string::npos);
}

TEST(params_cli, a_bad_set_is_a_usage_error_naming_the_nearest_names)
{
    struct bad {
        std::vector<std::string> args;
        const char* message;
    };
    const bad cases[] = {
        {{"--set", "replications=3", "info"},
         "tarsimel-run: --set replications=3: unknown parameter 'replications'; nearest: nreplications\n"},
        {{"--set", "mutation=150", "info"}, "tarsimel-run: --set mutation=150: mutation takes an integer, 0 to 100\n"},
        {{"--set", "pop1.nhiddens=3", "info"}, "tarsimel-run: --set pop1.nhiddens: robot.cf has 1 population\n"},
        {{"--set"}, "tarsimel-run: --set needs NAME=VALUE\n"},
        {{"info", "--set", "seed=3"}, "tarsimel-run: --set goes before the actions\n"},
    };
    for (const bad& c : cases) {
        SCOPED_TRACE(c.message);
        example_dir dir("avoid");
        std::vector<std::string> argv = {"tarsimel-run"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        run_result r = run_program(argv, dir.path());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.message);
        EXPECT_EQ(r.out, "");
    }
    example_dir no_cf("avoid");
    std::remove(no_cf.file("robot.cf").c_str());
    run_result r = run_program({"tarsimel-run", "--set", "seed=3", "info"}, no_cf.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--set: cannot read the configuration file robot.cf"), std::string::npos);
}

TEST(params_cli, an_override_beyond_a_limit_ends_as_the_file_would)
{
    example_dir dir("avoid");
    run_result r = run_program({"tarsimel-run", "--set", "nreprod=300", "info"}, dir.path());
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "Error: general:population size <1500> above 1000 in robot.cf\nrobot.cf:1\n");
}

TEST(params_cli, help_lists_set_and_points_to_the_reference)
{
    run_result r = run_program({"tarsimel-run", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("--set NAME=VALUE"), std::string::npos);
    EXPECT_NE(r.out.find("docs/configuration.md"), std::string::npos);
}

} // namespace
