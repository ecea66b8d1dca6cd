// Runs lose nothing: a killed run leaves whole files and can be continued; a
// file that cannot be written ends the run with its message.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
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

    // continue from the last saved generation: the rows after it are
    // written anew
    set_ev_line(dir,
                "G" + std::to_string(last_saved + 3) + " g" + std::to_string(last_saved) + " o2 R1 d0 N1 P2 S38400 ");
    run_result r = run_program({"tarsimel-run", "evolve"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(line_count(read_file(dir.file("statS1.fit"))), static_cast<size_t>(last_saved) + 3);
    EXPECT_EQ(line_count(read_file(dir.file("FitP0S1.txt"))), static_cast<size_t>(last_saved) + 3);
    EXPECT_TRUE(fs::exists(dir.file("G" + std::to_string(last_saved + 2) + "P0S1.gen")));
}

// The files of one seed after a run and its continuations.
struct seed_files {
    std::vector<std::string> stats, fits, best; // rows; best: B1 entries
};

// The entries of a genome file, each from its header line to the next.
std::vector<std::string> entries_of(const std::string& text)
{
    std::vector<std::string> entries;
    for (size_t at = 0; at < text.size();) {
        size_t next = text.find("\n**NET", at);
        next = next == std::string::npos ? text.size() : next + 1;
        entries.push_back(text.substr(at, next - at));
        at = next;
    }
    return entries;
}

seed_files files_of_seed(const temp_experiment_dir& dir, int seed)
{
    const std::string s = std::to_string(seed);
    seed_files f;
    f.stats = lines_of(dir.read("statS" + s + ".fit"));
    f.fits = lines_of(dir.read("FitP0S" + s + ".txt"));
    f.best = entries_of(dir.read("B1P0S" + s + ".gen"));
    return f;
}

template <typename T> std::vector<T> first(const std::vector<T>& v, size_t n)
{
    return std::vector<T>(v.begin(), v.begin() + static_cast<long>(std::min(n, v.size())));
}

// One row per generation 0 .. n-1 in every file, each whole: no empty
// statistics row, no fitness of an individual left unevaluated (-9999),
// the best individuals in the order of their generations.
void expect_aligned(const seed_files& f, size_t n, bool best_files)
{
    ASSERT_EQ(f.stats.size(), n);
    ASSERT_EQ(f.fits.size(), n);
    for (size_t g = 0; g < n; ++g) {
        EXPECT_TRUE(std::regex_match(f.stats[g], std::regex("(-?[0-9]+\\.[0-9]{3} ){2}"))) << g << ": " << f.stats[g];
        EXPECT_EQ(f.fits[g].find("-9999"), std::string::npos) << g << ": " << f.fits[g];
    }
    if (!best_files)
        return;
    ASSERT_EQ(f.best.size(), n);
    for (size_t g = 0; g < n; ++g)
        EXPECT_EQ(f.best[g].rfind("**NET : s" + std::to_string(g) + "_", 0), 0u) << f.best[g].substr(0, 30);
}

// Stopped (SIGTERM), killed (SIGKILL) or finished, a run continued from a
// saved generation leaves the files of a run never stopped: up to the
// generation it went on from, byte for byte those of a run without a stop;
// from there one row per generation, none twice. A continuation reseeds the
// generator, so its own generations differ from those of an unbroken run.
TEST(files_cli, a_stopped_killed_or_finished_run_continues_in_line)
{
    struct stop_case {
        const char* what;
        int signal; // 0: the run finishes
        int savebest;
        int replication; // -1: the whole run; K: evolve --replication K
        bool stop_again; // the continuation is stopped in its turn, then continued
        bool lose_last;  // a finished run's last genome file removed: killed before it was saved
    };
    const stop_case cases[] = {
        {"stopped in a generation", SIGTERM, 1, -1, false, false},
        {"stopped, continued, stopped again", SIGTERM, 2, -1, true, false},
        {"a replication alone, stopped", SIGTERM, 1, 1, false, false},
        {"killed, every generation saved", SIGKILL, 0, -1, false, false},
        {"killed after the rows of a generation, before its genomes", 0, 0, -1, false, true},
        {"finished, then continued", 0, 1, -1, false, false},
    };
    for (const stop_case& c : cases) {
        SCOPED_TRACE(c.what);
        model_experiment_dir dir(small_avoid_cf(4, 200, c.replication < 0 ? 1 : 2));
        const int seed = 1 + std::max(0, c.replication);
        const std::string s = std::to_string(seed);
        const std::string savebest = "savebest=" + std::to_string(c.savebest);
        auto evolve = [&](int startgen, int ngenerations) {
            std::vector<std::string> argv = {"tarsimel-run",
                                             "--set",
                                             savebest,
                                             "--set",
                                             "startgen=" + std::to_string(startgen),
                                             "--set",
                                             "ngenerations=" + std::to_string(ngenerations),
                                             "evolve"};
            if (c.replication >= 0) {
                argv.push_back("--replication");
                argv.push_back(std::to_string(c.replication));
            }
            return argv;
        };
        // Runs until the statistics hold three rows more than at start, then
        // sends the signal; the program's stderr.
        auto interrupted = [&](int startgen, int signal) {
            const size_t rows = line_count(dir.read("statS" + s + ".fit"));
            int err_fd = open(dir.file("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            pid_t pid = spawn_program(evolve(startgen, 100000), dir.path(), err_fd);
            close(err_fd);
            for (int k = 0; k < 1500 && line_count(dir.read("statS" + s + ".fit")) < rows + 3; ++k)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::this_thread::sleep_for(std::chrono::milliseconds(3)); // into a generation
            kill(pid, signal);
            EXPECT_EQ(wait_status(pid), signal == SIGKILL ? 128 + SIGKILL : 0);
            return dir.read("err.txt");
        };
        // The generation to go on from: the one a stop saved, the last one
        // a killed run saved, the last one of a finished run.
        auto last_saved = [&] {
            int g = -1;
            for (int k = 0; k < 1000; ++k)
                if (fs::exists(dir.file("G" + std::to_string(k) + "P0S" + s + ".gen")))
                    g = k;
            return g;
        };

        int from = 0;
        if (c.signal == 0) {
            ASSERT_EQ(run_program(evolve(0, 4), dir.path()).status, 0);
            if (c.lose_last)
                fs::remove(dir.file("G3P0S" + s + ".gen"));
            from = last_saved();
            ASSERT_EQ(from, c.lose_last ? 2 : 3);
        } else {
            std::string err = interrupted(0, c.signal);
            from = last_saved();
            ASSERT_GE(from, 2);
            if (c.signal == SIGTERM) {
                // The stopped generation leaves no row, only its genomes; the
                // summary gives the last generation evaluated whole.
                seed_files f = files_of_seed(dir, seed);
                EXPECT_EQ(f.stats.size(), static_cast<size_t>(from));
                expect_aligned(f, from, c.savebest > 0);
                std::istringstream last(f.stats.back());
                std::string best, mean;
                last >> best >> mean;
                const std::string line = "stopped after generation " + std::to_string(from - 1) + " (seed " + s +
                                         "): best " + best + " mean " + mean + "\n";
                EXPECT_NE(err.find(line), std::string::npos) << line << err;
            } else {
                // A killed run's last rows may come before their genome file.
                EXPECT_GE(line_count(dir.read("statS" + s + ".fit")), static_cast<size_t>(from) + 1);
            }
        }
        seed_files before = files_of_seed(dir, seed);

        // The same run unbroken up to that generation, which it saves as its
        // last.
        model_experiment_dir unbroken(small_avoid_cf(4, 200, c.replication < 0 ? 1 : 2));
        std::vector<std::string> argv = evolve(0, from + 1);
        ASSERT_EQ(run_program(argv, unbroken.path()).status, 0);
        const seed_files reference = files_of_seed(unbroken, seed);
        EXPECT_EQ(first(before.stats, from), first(reference.stats, from));
        EXPECT_EQ(first(before.fits, from), first(reference.fits, from));
        EXPECT_EQ(first(before.best, from), first(reference.best, from));
        const std::string gen = "G" + std::to_string(from) + "P0S" + s + ".gen";
        EXPECT_EQ(dir.read(gen), unbroken.read(gen));

        if (c.stop_again) {
            interrupted(from, SIGTERM);
            const int again = last_saved();
            ASSERT_GT(again, from);
            expect_aligned(files_of_seed(dir, seed), again, c.savebest > 0);
            before = files_of_seed(dir, seed);
            EXPECT_EQ(first(before.stats, from), first(reference.stats, from));
            from = again;
        }
        run_result r = run_program(evolve(from, from + 3), dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        const seed_files after = files_of_seed(dir, seed);
        expect_aligned(after, from + 3, c.savebest > 0);
        EXPECT_EQ(first(after.stats, from), first(before.stats, from));
        EXPECT_EQ(first(after.fits, from), first(before.fits, from));
        EXPECT_EQ(first(after.best, from), first(before.best, from));
        EXPECT_TRUE(fs::exists(dir.file("G" + std::to_string(from + 2) + "P0S" + s + ".gen")));
    }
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
