/*
 * Runs the pursuit example through evolve and then master, the tournament between the saved best
 * individuals of two populations, and checks the files and messages it leaves. Evolve has to come
 * first because master loads its players from the B1 files; one test leaves it out to see the
 * refusal. shorten_pursuit keeps the runs small and fixes the sizes expected later: 5 generations
 * give 5 best individuals per population, of which the first 4 fill a population of 4, so maps and
 * score files have 4 rows.
 */
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include "support/support.h"

namespace fs = std::filesystem;

namespace {

// Reading stops at the end of the line or at the first thing that is not a number, without an
// error, so callers check how many values came back.
std::vector<double> numbers_of(const std::string& line)
{
    std::vector<double> values;
    std::istringstream in(line);
    double v;
    while (in >> v)
        values.push_back(v);
    return values;
}

// The genome blocks of a genome file, without their header lines.
std::vector<std::string> blocks_of(const std::string& text)
{
    std::vector<std::string> blocks;
    for (const std::string& line : lines_of(text)) {
        // A header opens a new block and is itself dropped, because the same genome is saved under
        // different names in different files. The text must begin with a header, since back()
        // needs a block to append to.
        if (line.rfind("**NET : ", 0) == 0)
            blocks.emplace_back();
        else
            blocks.back() += line + "\n";
    }
    return blocks;
}

// The pursuit example cut down to populations of 4 (2 parents, 2 offspring
// each) meeting 5 opponents, 5 generations of seeds 1 .. nreplications, 5
// epochs of 120 cycles, and, with drawind, the display on.
void shorten_pursuit(const example_dir& dir, int nreplications, bool drawind = false)
{
    // The lines are edited by position, so the checks below stop the edit if the example's layout
    // has changed. A failed ASSERT leaves only this function, not the test that called it.
    std::vector<std::string> lines = lines_of(dir.read("robot.cf"));
    ASSERT_EQ(lines.size(), 6u);
    ASSERT_EQ(lines[0].rfind("N2 ", 0), 0u) << "two populations";
    lines[0] = "N2 B2 d0 C2 O5 ";
    // The patterns are case sensitive and start at a word boundary, so in "G100 g0" only the first
    // option changes, giving "G5 g0".
    lines[3] = std::regex_replace(lines[3], std::regex("\\bG[0-9]+"), "G5");
    lines[3] = std::regex_replace(lines[3], std::regex("\\bN[0-9]+"), "N" + std::to_string(nreplications));
    lines[4] = std::regex_replace(lines[4], std::regex("\\bs[0-9]+"), "s120");
    lines[4] = std::regex_replace(lines[4], std::regex("\\be[0-9]+"), "e5");
    if (drawind)
        lines[5] = "r " + lines[5];
    std::string cf;
    for (const std::string& l : lines)
        cf += l + "\n";
    write_file(dir.file("robot.cf"), cf);
}

// Four unsigned numbers with two decimals, each followed by a blank. regex_match takes the whole
// line, so the blank at the end is required and a minus sign or a fifth column fails.
const std::regex score_row("([0-9]+\\.[0-9]{2} ){4}");

TEST(master_cli, a_coevolution_and_its_tournament)
{
    example_dir dir("pursuit");
    shorten_pursuit(dir, 1);
    run_result r = run_program({"tarsimel-run", "evolve"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(blocks_of(dir.read("B1P0S1.gen")).size(), 5u);
    const char* evolution_files[] = {"FitP0S1.txt", "FitP1S1.txt", "statS1.fit", "B1P0S1.gen", "B1P1S1.gen"};
    // Copies taken before the tournament, to show at the end that it left the evolution's files as
    // they were.
    std::vector<std::string> before;
    for (const char* f : evolution_files)
        before.push_back(dir.read(f));

    r = run_program({"tarsimel-run", "master"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("tournament done"), std::string::npos) << r.err;

    std::vector<std::string> master = lines_of(dir.read("MasterS1.fit"));
    ASSERT_EQ(master.size(), 4u);
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        const std::string pop = "P" + std::to_string(p) + "S1";
        // the loaded best individuals went into slots 0..3 and were saved as generation 0
        std::vector<std::string> best = blocks_of(dir.read("B1" + pop + ".gen"));
        std::vector<std::string> saved = blocks_of(dir.read("G0" + pop + ".gen"));
        ASSERT_EQ(saved.size(), 4u);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(saved[i], best[i]) << "slot " << i << " is the best of generation " << i;
        // Saving names the genomes anew by slot and population: the first one of population 1 is
        // 0_1_0.wts, whatever its name in the B1 file.
        EXPECT_EQ(lines_of(dir.read("G0" + pop + ".gen"))[0], "**NET : 0_" + std::to_string(p) + "_0.wts");

        // row i: the best of generation i against the best of every generation
        std::vector<std::string> map = lines_of(dir.read("master" + pop + ".map"));
        ASSERT_EQ(map.size(), 5u);
        EXPECT_EQ(map[0], "4 4");
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(std::regex_match(map[1 + i], score_row)) << map[1 + i];
            std::vector<double> scores = numbers_of(map[1 + i]);
            ASSERT_EQ(scores.size(), 4u);
            double sum = 0;
            for (double s : scores)
                sum += s;
            // Each population has two columns here, at 2p and 2p + 1. Map scores of 0.20, 0.40,
            // 0.60 and 0.80 for population 1 should give 0.50 in column 2 and zero in column 3.
            // The comparison has a tolerance because both files hold rounded values.
            std::vector<double> line = numbers_of(master[i]);
            ASSERT_EQ(line.size(), 4u);
            // pursuit fitness is normalised by the epochs, one per opponent
            EXPECT_NEAR(line[2 * p], sum / 4, 0.006);
            EXPECT_EQ(line[2 * p + 1], 0.0);
        }
    }
    for (const std::string& line : master)
        EXPECT_TRUE(std::regex_match(line, score_row)) << line;

    // neither reproduction nor fitness or statistics lines
    for (size_t k = 0; k < before.size(); ++k)
        EXPECT_EQ(dir.read(evolution_files[k]), before[k]) << evolution_files[k];
    // A single replication leaves nothing to average, so there is no master.fit.
    EXPECT_FALSE(fs::exists(dir.file("master.fit")));
    EXPECT_FALSE(fs::exists(dir.file("G1P0S1.gen")));
}

// A tournament stopped in its games says so; its map ends at the last game
// played.
TEST(master_cli, a_stopped_tournament_says_it_stopped)
{
    example_dir dir("pursuit");
    shorten_pursuit(dir, 1);
    ASSERT_EQ(run_program({"tarsimel-run", "evolve"}, dir.path()).status, 0);
    // spawn_program returns while the tournament is still running, so its messages go to a file
    // that is read after the wait. The child has its own copy of the descriptor, and this one can
    // be closed at once.
    int err_fd = open(dir.file("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = spawn_program({"tarsimel-run", "--set", "nsweeps=4000", "master"}, dir.path(), err_fd);
    close(err_fd);
    // the header and the first individual's games
    for (int k = 0; k < 2000 && line_count(dir.read("masterP0S1.map")) < 2; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop above gives up after 2000 pauses of 10 ms, some 20 seconds, and the signal is then
    // sent whatever the map holds.
    kill(pid, SIGTERM);
    // The program must handle SIGTERM and exit normally; a death by the signal would not give
    // status 0.
    EXPECT_EQ(wait_status(pid), 0);
    const std::string err = dir.read("err.txt");
    EXPECT_NE(err.find("tournament stopped in seed 1 before every game was played: its map is cut short\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("tournament done"), std::string::npos) << err;
    // A complete map has 5 lines, the size line and 4 rows.
    EXPECT_LT(line_count(dir.read("masterP1S1.map")), 5u);
}

TEST(master_cli, replications_average_into_master_fit)
{
    example_dir dir("pursuit");
    shorten_pursuit(dir, 2);
    ASSERT_EQ(run_program({"tarsimel-run", "evolve"}, dir.path()).status, 0);
    run_result r = run_program({"tarsimel-run", "master"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;

    std::vector<std::string> s1 = lines_of(dir.read("MasterS1.fit"));
    std::vector<std::string> s2 = lines_of(dir.read("MasterS2.fit"));
    std::vector<std::string> avg = lines_of(dir.read("master.fit"));
    ASSERT_EQ(s1.size(), 4u);
    ASSERT_EQ(s2.size(), 4u);
    ASSERT_EQ(avg.size(), 4u);
    const std::regex average_row("([0-9]+\\.[0-9]{3} ){4}");
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(std::regex_match(avg[i], average_row)) << avg[i];
        // The seeds' files are rounded to two decimals, so the mean of two values can be off by
        // 0.005, and the average's own third decimal adds 0.0005. The tolerance of 0.0056 just
        // covers both: for 0.41 and 0.44 it accepts 0.420 to 0.430.
        std::vector<double> a = numbers_of(avg[i]), x = numbers_of(s1[i]), y = numbers_of(s2[i]);
        ASSERT_EQ(a.size(), 4u);
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a[c], (x[c] + y[c]) / 2, 0.0056) << "column " << c;
    }
    EXPECT_TRUE(fs::exists(dir.file("masterP1S2.map")));

    // The tournament again with pictures: the same results, and one picture
    // per replication's tournament generation.
    const std::string plain_fit = dir.read("master.fit"), plain_s2 = dir.read("MasterS2.fit");
    // This run writes over the first one's files, which is why their contents were read
    // beforehand.
    r = run_program({"tarsimel-run", "master", "--png", "pics"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("master.fit"), plain_fit);
    EXPECT_EQ(dir.read("MasterS2.fit"), plain_s2);
    EXPECT_TRUE(fs::exists(dir.file("pics/00000-S1-G0.png")));
    // The leading number runs on across replications, while the generation is 0 for each seed.
    EXPECT_TRUE(fs::exists(dir.file("pics/00001-S2-G0.png")));

    // with the display on the rows are not summed: zeros
    example_dir shown("pursuit");
    shorten_pursuit(shown, 2, true);
    ASSERT_EQ(run_program({"tarsimel-run", "evolve"}, shown.path()).status, 0);
    r = run_program({"tarsimel-run", "master"}, shown.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string zeros = "0.000 0.000 0.000 0.000 \n";
    EXPECT_EQ(shown.read("master.fit"), zeros + zeros + zeros + zeros);
    // The seeds' own files still get their rows; only the average is zero.
    EXPECT_EQ(lines_of(shown.read("MasterS2.fit")).size(), 4u);
}

TEST(master_cli, a_tournament_needs_two_populations_and_their_best_files)
{
    example_dir single("avoid");
    run_result r = run_program({"tarsimel-run", "master"}, single.path());
    // A refusal exits with 1, a file that fails during the run with 255.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Warning: sorry, I needs two coevolved populations\n"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(single.file("MasterS1.fit")));
    EXPECT_FALSE(fs::exists(single.file("masterP0S1.map")));

    // refused before anything is written
    example_dir fresh("pursuit");
    r = run_program({"tarsimel-run", "master"}, fresh.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Warning: cannot open file B1P0S1.gen: "), std::string::npos) << r.err;
    // Both populations are checked before the program gives up, so one run names both missing
    // files.
    EXPECT_NE(r.err.find("Warning: cannot open file B1P1S1.gen: "), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(fresh.file("G0P0S1.gen")));
}

TEST(master_cli, tournament_files_that_cannot_be_written_end_the_run_with_their_message)
{
    struct unwritable {
        const char* file;
        int nreplications;
        const char* message;
    };
    // The messages are matched literally, spelling included, so a change of wording in the program
    // has to be made here too. master.fit needs two replications, because one alone does not write
    // it.
    const unwritable cases[] = {
        {"MasterS1.fit", 1, "Error: unable to save master turnament data on a file\n"},
        {"masterP1S1.map", 1, "Error: unable to save master.mas data\n"},
        {"master.fit", 2, "Error: cannot write stat.fit file\n"},
    };
    for (const unwritable& c : cases) {
        SCOPED_TRACE(c.file);
        example_dir dir("pursuit");
        shorten_pursuit(dir, c.nreplications);
        ASSERT_EQ(run_program({"tarsimel-run", "evolve"}, dir.path()).status, 0);
        // a full disk
        fs::create_symlink("/dev/full", dir.file(c.file));
        // /dev/full can be opened but refuses every write, so this run meets the failure while
        // writing or closing the file.
        run_result r = run_program({"tarsimel-run", "master"}, dir.path());
        EXPECT_EQ(r.status, 255);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // a name that cannot be opened for writing
        fs::remove(dir.file(c.file));
        // Removing the link left /dev/full itself alone. A directory of that name makes the
        // opening fail instead, and the B1 files are still there, so no new evolution is needed.
        fs::create_directory(dir.file(c.file));
        r = run_program({"tarsimel-run", "master"}, dir.path());
        EXPECT_EQ(r.status, 255);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

} // namespace
