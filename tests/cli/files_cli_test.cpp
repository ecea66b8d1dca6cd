// Runs lose nothing: a killed run leaves whole files and can be continued; a
// file that cannot be written ends the run with its message.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "support/support.h"

namespace fs = std::filesystem;

namespace {

TEST(files_cli, a_killed_run_leaves_whole_files_and_continues)
{
    example_dir dir("avoid");
    set_ev_line(dir, "G100000 g0 o2 R1 d0 N1 P2 S38400 ");
    pid_t pid = spawn_program({"tarsimel-run", "evolve"}, dir.path());
    for (int k = 0; k < 600 && line_count(read_file(dir.file("statS1.fit"))) < 3; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(7)); // into the middle of a generation
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    std::string stats = read_file(dir.file("statS1.fit"));
    std::string fits = read_file(dir.file("FitP0S1.txt"));
    size_t n = line_count(stats);
    ASSERT_GE(n, 3u);
    EXPECT_EQ(stats.back(), '\n');
    EXPECT_EQ(fits.back(), '\n');
    size_t fit_lines = line_count(fits);
    EXPECT_TRUE(fit_lines == n || fit_lines == n + 1);
    std::istringstream fit_in(fits);
    for (std::string line; std::getline(fit_in, line);) {
        std::istringstream values(line);
        int count = 0;
        for (double v; values >> v;)
            ++count;
        EXPECT_EQ(count, 100);
    }

    // every generation file there is whole: each entry ends with its END line
    int last_saved = -1;
    for (int g = 0; fs::exists(dir.file("G" + std::to_string(g) + "P0S1.gen")); ++g) {
        std::string gen = read_file(dir.file("G" + std::to_string(g) + "P0S1.gen"));
        EXPECT_EQ(occurrences(gen, "**NET"), 100u);
        EXPECT_EQ(occurrences(gen, "\nEND\n"), 100u);
        last_saved = g;
    }
    EXPECT_GE(last_saved + 2, static_cast<int>(n));

    // continue from the last saved generation
    set_ev_line(dir, "G" + std::to_string(last_saved + 3) + " g" + std::to_string(last_saved) +
                    " o2 R1 d0 N1 P2 S38400 ");
    run_result r = run_program({"tarsimel-run", "evolve"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(line_count(read_file(dir.file("statS1.fit"))), n + 3);
    EXPECT_EQ(line_count(read_file(dir.file("FitP0S1.txt"))), fit_lines + 3);
    EXPECT_TRUE(fs::exists(dir.file("G" + std::to_string(last_saved + 2) + "P0S1.gen")));
}

TEST(files_cli, a_file_that_cannot_be_written_ends_the_run_with_its_message)
{
    struct unwritable {
        const char* file;
        const char* ev_line;
        const char* message;
    };
    const unwritable cases[] = {
        {"statS1.fit", "G2 R1 d1 N1 ", "Error: unable to save statistics on a file\n"},
        {"FitP0S1.txt", "G2 R1 d1 N1 ", "Error: unable to save individual fitnesses on a file\n"},
        {"B1P0S1.gen", "G2 R1 d1 N1 ", "Error: I cannot open file B1P0S1.gen\n"},
        {"stat.fit", "G1 R1 d1 N2 ", "Error: cannot write stat.fit file\n"},
    };
    for (const unwritable& c : cases) {
        SCOPED_TRACE(c.file);
        // a full disk
        {
            example_dir dir("avoid");
            set_ev_line(dir, c.ev_line);
            fs::create_symlink("/dev/full", dir.file(c.file));
            // past the check for an earlier run's files
            run_result r = run_program({"tarsimel-run", "evolve", "--overwrite"}, dir.path());
            EXPECT_EQ(r.status, 255);
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        }
        // a name that cannot be opened for writing
        {
            example_dir dir("avoid");
            set_ev_line(dir, c.ev_line);
            fs::create_directory(dir.file(c.file));
            // past the check for an earlier run's files
            run_result r = run_program({"tarsimel-run", "evolve", "--overwrite"}, dir.path());
            EXPECT_EQ(r.status, 255);
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        }
    }
}

TEST(files_cli, a_trace_that_cannot_be_written_is_an_error)
{
    example_dir dir("avoid");
    fs::create_symlink("/dev/full", dir.file("t.csv"));
    run_result r = run_program({"tarsimel-run", "test", "--trace", "t.csv"}, dir.path());
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "Error: cannot write the trace file t.csv\nt.csv: No space left on device\n");
}

} // namespace
