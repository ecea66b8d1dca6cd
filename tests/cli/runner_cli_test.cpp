// tarsimel-run as a batch system meets it: exit statuses and messages,
// stop signals, closed output streams, earlier results left alone, and the
// summaries it prints; the check of an experiment.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include "support/support.h"

namespace fs = std::filesystem;

namespace {

// Polls a condition that another process brings about, such as a row appearing in a file. 1200
// tries with 25 ms between them give up after about 30 s, plus the time ready() itself takes. A
// false result means the time ran out, so callers wrap the call in ASSERT_TRUE.
bool wait_for(const std::function<bool()>& ready)
{
    for (int k = 0; k < 1200; ++k) {
        if (ready())
            return true;
        // The sleep follows the test, so a condition that already holds costs no delay.
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

// A run stopped in generation g left: whole fitness and statistics files
// with the rows of generations 0 to g - 1, and generation g saved whole. A
// stop that came as a generation ended stops the next one.
void expect_stopped_run_files(const model_experiment_dir& dir, int popsize)
{
    // An empty file has to end the check here, because back() on an empty string is undefined.
    // ASSERT leaves only this helper; the calling test goes on to its next line.
    std::string stats = dir.read("statS1.fit");
    ASSERT_FALSE(stats.empty());
    // A missing newline at the end would mean that the stop cut a row in half.
    EXPECT_EQ(stats.back(), '\n');
    std::vector<std::string> rows = lines_of(stats);
    // A row is two numbers with three decimals, each followed by a space, as in "0.512 0.301 ".
    // The pattern has no minus sign, so a row holding -9999 fails too.
    for (const std::string& row : rows)
        EXPECT_TRUE(std::regex_match(row, std::regex("([0-9]+\\.[0-9]{3} ){2}"))) << row;
    EXPECT_EQ(line_count(dir.read("FitP0S1.txt")), rows.size());
    // Generations count from 0, so the number of rows is also the number of the stopped
    // generation: three rows cover generations 0, 1 and 2, and the genomes must be in G3P0S1.gen.
    const int stopped = static_cast<int>(rows.size());
    std::string gen = dir.read("G" + std::to_string(stopped) + "P0S1.gen");
    // Counting both the opening and the closing mark of the genomes shows up a file cut off inside
    // the last one: it would still have popsize headers but one END too few.
    EXPECT_EQ(occurrences(gen, "**NET"), static_cast<size_t>(popsize));
    EXPECT_EQ(occurrences(gen, "\nEND\n"), static_cast<size_t>(popsize));
}

// One row of the table below: prepare changes the files of a fresh experiment directory, then the
// program runs there with args. The directory is passed as const, but its files on disk may be
// changed freely.
struct status_case {
    const char* what;
    std::function<void(const model_experiment_dir&)> prepare;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> err; // expected stderr lines; empty: not compared
};

// The table pins down how the statuses divide: 0 for success, 2 for a command line that is not
// understood, 1 where the program refuses with a "Warning:" line, and 255 where it ends with an
// "Error:" line. A batch script can tell these apart without reading the messages.
TEST(runner_cli, exit_statuses_and_messages)
{
    const std::string cf = small_avoid_cf(2, 20);
    auto nothing = [](const model_experiment_dir&) {};
    // clang-format off
    const status_case cases[] = {
        {"a sound evolution", nothing, {"evolve"}, 0, {}},
        {"usage", nothing, {"evolve", "--fly"}, 2, {}},
        {"a missing world before evolve",
         [](const model_experiment_dir& d) { fs::remove(d.file("world1.env")); },
         {"evolve"},
         1,
         {"Warning: cannot open the environment file world1.env: No such file or directory",
          "Warning: the environment has not been properly set", "world1.env: world 1 has no size (0 x 0)",
          "no generation was evaluated"}},
        {"load of a missing genome file", nothing, {"load", "B1P0S4.gen"}, 1,
         {"Warning: unable to load the file: B1P0S4.gen", "B1P0S4.gen: No such file or directory"}},
        {"load of a missing statistics file", nothing, {"load", "statS4.fit"}, 1,
         {"Warning: unable to load the file: statS4.fit", "statS4.fit: No such file or directory"}},
        {"load of a directory", [](const model_experiment_dir& d) { fs::create_directory(d.file("t.sam")); },
         {"load", "t.sam", "--as", "wall"}, 1,
         {"Warning: unable to load the file: t.sam", "t.sam: Is a directory"}},
        {"load of a refused world", [](const model_experiment_dir& d) { write_file(d.file("x1.env"), "walls 30\n"); },
         {"load", "x1.env"}, 1,
         {"Warning: x1.env: too many walls <30>, at most 20", "x1.env:1", "Warning: unable to open environmental files"}},
        {"a tournament of one population", nothing, {"master"}, 1,
         {"Warning: sorry, I needs two coevolved populations", "the tournament was not played"}},
        {"the serial test without the robot", nothing, {"serial-test"}, 1,
         {"Warning: You should select the real_robot mode first"}},
        {"info without a configuration", [](const model_experiment_dir& d) { fs::remove(d.file("robot.cf")); },
         {"info"}, 1, {"Warning: cannot read the configuration file robot.cf", "robot.cf: No such file or directory"}},
        {"a directory in the configuration's place, read as no configuration, not as an empty one",
         [](const model_experiment_dir& d) {
             // The file has to go first, since a directory cannot be created at a path that a
             // regular file holds.
             fs::remove(d.file("robot.cf"));
             fs::create_directory(d.file("robot.cf"));
         },
         {"info"}, 1, {"Warning: cannot read the configuration file robot.cf", "robot.cf: Is a directory"}},
        {"a directory in the place of the generation to continue from",
         [](const model_experiment_dir& d) {
             // Starting from generation 1 makes the run look for G1P0S1.gen, where the directory
             // is put. If the configuration no longer held "g0", find would give npos and replace
             // would throw, so the case cannot run on with an unchanged configuration.
             std::string text = d.read("robot.cf");
             text.replace(text.find("g0"), 2, "g1");
             write_file(d.file("robot.cf"), text);
             fs::create_directory(d.file("G1P0S1.gen"));
         },
         {"evolve"}, 1,
         {"Warning: cannot open file G1P0S1.gen: continuing from generation 1 (g) needs the genomes saved then",
          "G1P0S1.gen: Is a directory", "no generation was evaluated"}},
        {"load of a FIFO, which would block until something writes to it",
         [](const model_experiment_dir& d) { ASSERT_EQ(mkfifo(d.file("x.fit").c_str(), 0644), 0); },
         {"load", "x.fit"}, 1, {"Warning: unable to load the file: x.fit", "x.fit: not a regular file"}},
        {"a FIFO in a table's place",
         [](const model_experiment_dir& d) {
             // mkfifo fails on a path that exists, so the table is removed before the FIFO takes
             // its name.
             fs::remove(d.file("round.sam"));
             ASSERT_EQ(mkfifo(d.file("round.sam").c_str(), 0644), 0);
         },
         {"info"}, 255, {"Error: I cannot open file round.sam", "round.sam: not a regular file"}},
        {"a refusal does not hide a later error",
         [](const model_experiment_dir& d) {
             // The second line is not what the loader expects of a network, hence the ":2" in the
             // message. The three loads run in order: x.gen is refused, wall.sam loads without a
             // message, and this file ends the program. Both messages must appear, and the status
             // is that of the error, 255, not the 1 of the earlier refusal.
             write_file(d.file("G0P0S1.gen"), "**NET : 0_0_0.wts\nNETWORK CONFIGURED BY HAND\n");
         },
         {"load", "x.gen", "load", "wall.sam", "--as", "wall", "load", "G0P0S1.gen"},
         255,
         {"Warning: unable to load the file: x.gen", "x.gen: No such file or directory",
          "Error: loading weight's file: network not found", "G0P0S1.gen:2"}},
        {"a result file behind a directory",
         [](const model_experiment_dir& d) { fs::create_directory(d.file("statS1.fit")); },
         {"evolve", "--overwrite"},
         255,
         {"Error: unable to save statistics on a file", "statS1.fit: Is a directory"}},
        {"an error", [](const model_experiment_dir& d) { write_file(d.file("robot.cf"), "N1 Z\n"); },
         {"info"}, 255, {"Error: general:unknown key <Z> in robot.cf", "robot.cf:1"}},
    };
    // clang-format on
    for (const status_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a directory of its own, because prepare may delete or replace files that
        // the next case needs whole.
        model_experiment_dir dir(cf);
        c.prepare(dir);
        std::vector<std::string> argv = {"tarsimel-run"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        run_result r = run_program(argv, dir.path());
        EXPECT_EQ(r.status, c.status) << r.err;
        // The sound evolution and the usage case leave err empty and are judged by their status
        // alone. For the others the whole of stderr is compared, so one extra line fails the case.
        if (!c.err.empty()) {
            EXPECT_EQ(lines_of(r.err), c.err) << r.err;
        }
    }

    // a serial device that is not there
    std::string robot_cf = cf;
    // The X takes serial-test past the refusal seen in the table, "You should select the
    // real_robot mode first", so that it gets as far as opening the port.
    robot_cf.replace(robot_cf.find("S38400"), 6, "S38400 X");
    model_experiment_dir dir(robot_cf);
    // The variable is set in the test's own environment, from which the program started next takes
    // it. It is unset straight after the run so that programs started by later tests do not see
    // it.
    setenv("TARSIMEL_COM2", "/nonexistent/tty", 1);
    run_result r = run_program({"tarsimel-run", "serial-test"}, dir.path());
    unsetenv("TARSIMEL_COM2");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(lines_of(r.err), (std::vector<std::string>{"Error: unable to open the serial port",
                                                         "/nonexistent/tty: No such file or directory"}));
}

TEST(runner_cli, stop_signals_leave_complete_files_and_status_0)
{
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        // With 100000 generations the run is still far from its end when the signal comes; a run
        // that finished by itself would also give status 0 and prove nothing about the signal.
        model_experiment_dir dir(small_avoid_cf(100000, 100));
        int null_fd = open("/dev/null", O_WRONLY);
        pid_t pid = spawn_program({"tarsimel-run", "evolve"}, dir.path(), null_fd);
        close(null_fd);
        // Two rows show that the run is past its start and has whole generations behind it, so the
        // helper has rows to check.
        ASSERT_TRUE(wait_for([&] { return line_count(dir.read("statS1.fit")) >= 2; }));
        kill(pid, sig);
        EXPECT_EQ(wait_status(pid), 0);
        // The population is 20: the B5 of the configuration times its C4, the product that the
        // check test's message on population size spells out with B0.
        expect_stopped_run_files(dir, 20);
    }
}

// The closing line of a stopped run gives the last generation evaluated
// whole, never the stopped one, whose individuals not yet evaluated hold
// -9999; a stopped tournament says it stopped.
TEST(runner_cli, a_stopped_run_sums_up_what_was_evaluated_whole)
{
    // A run is stopped once each file in ready holds a row, and its closing line is then compared
    // with says. The value 60000 makes a generation last long enough for the signal to land inside
    // the one that follows that row.
    struct stop_case {
        const char* what;
        std::string cf;
        std::vector<std::string> args;
        std::vector<std::string> ready; // files that must hold a row before the stop
        std::string says;               // a pattern; "": the closing line of seed 1's generation 0
    };
    // clang-format off
    const stop_case cases[] = {
        {"stopped in the last generation", small_avoid_cf(2, 60000), {"evolve"}, {"statS1.fit"}, ""},
        {"stopped in the next seed's first generation", small_avoid_cf(1, 60000, 2), {"evolve", "--jobs", "1"},
         {"statS1.fit"}, ""},
        // one seed may finish while the other is still at its first row
        {"side by side, stopped in their last generation", small_avoid_cf(2, 60000, 2), {"evolve", "--jobs", "2"},
         {"statS1.fit", "statS2.fit"}, "stopped: [01] of 2 replications complete \\(2 at a time\\)\n"},
    };
    // clang-format on
    for (const stop_case& c : cases) {
        SCOPED_TRACE(c.what);
        model_experiment_dir dir(c.cf);
        std::vector<std::string> argv = {"tarsimel-run"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // stderr goes to a file in the experiment directory, so the closing line can be read after
        // the program has ended and no pipe has to be drained meanwhile.
        int err_fd = open(dir.file("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = spawn_program(argv, dir.path(), err_fd);
        close(err_fd);
        // A row is written for a generation evaluated whole. With two generations, a row in
        // statS1.fit means that generation 1 is under way; with one generation and two seeds, run
        // one at a time, it means that seed 1 is finished and seed 2 is in its generation 0. Both
        // must therefore report generation 0 of seed 1.
        ASSERT_TRUE(wait_for([&] {
            for (const std::string& f : c.ready)
                if (line_count(dir.read(f)) < 1)
                    return false;
            return true;
        }));
        kill(pid, SIGTERM);
        EXPECT_EQ(wait_status(pid), 0);
        const std::string err = dir.read("err.txt");
        std::string says = c.says;
        // The expected line is built from the run's own first row: "0.512 0.301 " gives "best
        // 0.512 mean 0.301". The parentheses are escaped because the text is used as a pattern.
        // Index 0 exists, as the wait above saw a row.
        if (says.empty()) {
            std::istringstream row(lines_of(dir.read("statS1.fit"))[0]);
            std::string best, mean;
            row >> best >> mean;
            says = "stopped after generation 0 \\(seed 1\\): best " + best + " mean " + mean + "\n";
        }
        EXPECT_TRUE(std::regex_search(err, std::regex(says))) << says << err;
        EXPECT_EQ(err.find("-9999"), std::string::npos) << err;
        EXPECT_EQ(err.find("done"), std::string::npos) << err;
    }
}

TEST(runner_cli, a_closed_stderr_never_ends_a_run)
{
    // stderr a pipe whose reader goes away after the first progress line
    {
        model_experiment_dir dir(small_avoid_cf(40, 40));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = spawn_program({"tarsimel-run", "evolve"}, dir.path(), fds[1]);
        // The parent's copy of the write end must be closed, or the read below would never see the
        // end of the stream if the program ended without printing a line.
        close(fds[1]);
        char c = 0;
        // Reads byte by byte, so it stops right after the first newline; end of stream or an error
        // ends the loop as well.
        while (read(fds[0], &c, 1) == 1 && c != '\n') {
        }
        // This closes the only reader while most of the 40 generations are still to come. From
        // here on a write to stderr raises SIGPIPE, or fails with EPIPE where that signal is
        // ignored. The run must survive this and still write all 40 rows and the genomes of its
        // last generation, 39.
        close(fds[0]);
        EXPECT_EQ(wait_status(pid), 0);
        EXPECT_EQ(line_count(dir.read("statS1.fit")), 40u);
        EXPECT_TRUE(fs::exists(dir.file("G39P0S1.gen")));
    }
    // stderr closed from the start: no file takes its place
    {
        model_experiment_dir dir(small_avoid_cf(5, 40));
        // open() hands out the lowest free descriptor. With descriptor 2 closed, the first file
        // the program opens could become its stderr, and progress messages would land among the
        // results. The loop below looks for that: the row count must be exact and no words of the
        // messages may appear.
        pid_t pid = spawn_program({"tarsimel-run", "evolve"}, dir.path(), closed_stream);
        EXPECT_EQ(wait_status(pid), 0);
        for (const char* name : {"statS1.fit", "FitP0S1.txt"}) {
            std::string text = dir.read(name);
            EXPECT_EQ(line_count(text), 5u) << name;
            EXPECT_EQ(text.find("seed"), std::string::npos) << name;
            EXPECT_EQ(text.find("done"), std::string::npos) << name;
        }
    }
}

TEST(runner_cli, an_earlier_run_is_not_overwritten)
{
    model_experiment_dir dir(small_avoid_cf(3, 20));
    ASSERT_EQ(run_program({"tarsimel-run", "evolve"}, dir.path()).status, 0);
    // Kept to show two things: that the refused run leaves the file as it was, and that a rerun
    // with --overwrite on the same configuration gives the same statistics again.
    const std::string stats = dir.read("statS1.fit");

    run_result r = run_program({"tarsimel-run", "evolve"}, dir.path());
    EXPECT_EQ(r.status, 1);
    // The six are B1P0S1.gen, FitP0S1.txt, ckptS1.txt, statS1.fit and the genomes of the first and
    // last generation, G0P0S1.gen and G2P0S1.gen. The warning names just one of them, and the
    // second line gives the count.
    EXPECT_EQ(lines_of(r.err),
              (std::vector<std::string>{"Warning: evolve would overwrite B1P0S1.gen",
                                        "6 result files of an earlier run are in the way; --overwrite replaces them"}));
    EXPECT_EQ(dir.read("statS1.fit"), stats);

    // one file in the way is enough; a file of another seed is not in the way
    model_experiment_dir other(small_avoid_cf(3, 20));
    // These stand in for results without a run. The configuration has only seed 1, so statS1.fit
    // alone blocks it, and the message changes to its singular form, without a count.
    write_file(other.file("statS1.fit"), "old\n");
    write_file(other.file("statS2.fit"), "other seed\n");
    r = run_program({"tarsimel-run", "evolve"}, other.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines_of(r.err),
              (std::vector<std::string>{"Warning: evolve would overwrite statS1.fit", "--overwrite replaces it"}));
    EXPECT_EQ(other.read("statS1.fit"), "old\n");

    // --overwrite before or after the action
    for (auto args : {std::vector<std::string>{"tarsimel-run", "--overwrite", "evolve"},
                      std::vector<std::string>{"tarsimel-run", "evolve", "--overwrite"}}) {
        r = run_program(args, dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(dir.read("statS1.fit"), stats);
    }
    EXPECT_EQ(other.read("statS2.fit"), "other seed\n");
}

TEST(runner_cli, continuing_a_run_is_not_an_overwrite)
{
    model_experiment_dir dir(small_avoid_cf(3, 20));
    ASSERT_EQ(run_program({"tarsimel-run", "evolve"}, dir.path()).status, 0);
    // from the last generation saved, two more
    std::string cf = dir.read("robot.cf");
    // G is the number of generations in all and g the one to start from, so "G5 g2" runs
    // generations 2, 3 and 4. The genomes come from G2P0S1.gen, which the first run saved as its
    // last generation. Rows 0 and 1 stay and three are added, which makes the five rows expected
    // below.
    cf.replace(cf.find("G3 g0"), 5, "G5 g2");
    write_file(dir.file("robot.cf"), cf);
    run_result r = run_program({"tarsimel-run", "evolve"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // generation 2 anew in place of the first run's, then 3 and 4
    EXPECT_EQ(line_count(dir.read("statS1.fit")), 5u);
    // G0P0S1.gen, left by the first run, must not be listed. The closing newline in the pattern
    // makes sure that no other name follows.
    EXPECT_NE(r.err.find("files written: B1P0S1.gen FitP0S1.txt G4P0S1.gen ckptS1.txt statS1.fit\n"), std::string::npos)
        << r.err;

    // a later generation of an earlier continuation is in the way
    r = run_program({"tarsimel-run", "evolve"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Warning: evolve would overwrite G4P0S1.gen\n"), std::string::npos) << r.err;
}

TEST(runner_cli, files_written_names_exactly_this_runs_files)
{
    model_experiment_dir dir(small_avoid_cf(40, 400, 2));
    int err_fd = open(dir.file("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = spawn_program({"tarsimel-run", "evolve"}, dir.path(), err_fd);
    close(err_fd);
    // files written beside the run are not its files
    ASSERT_TRUE(wait_for([&] { return fs::exists(dir.file("statS1.fit")); }));
    write_file(dir.file("notes.txt"), "written during the run\n");
    // The name has the form of a result file but belongs to a seed that this run does not have, so
    // picking files by the pattern of their names would also give a wrong list.
    write_file(dir.file("statS9.fit"), "another run's seed\n");
    ASSERT_EQ(wait_status(pid), 0);
    std::string err = read_file(dir.file("err.txt"));
    // The names are in sorted order, and the text is matched from the heading to the newline, so
    // notes.txt after ckptS2.txt or statS9.fit after statS2.fit would break the match. stat.fit
    // appears here with two seeds; the list of the single-seed run above does not have it.
    EXPECT_NE(err.find("files written: B1P0S1.gen B1P0S2.gen FitP0S1.txt FitP0S2.txt G0P0S1.gen G0P0S2.gen "
                       "G39P0S1.gen G39P0S2.gen ckptS1.txt ckptS2.txt stat.fit statS1.fit statS2.fit\n"),
              std::string::npos)
        << err;
}

TEST(runner_cli, tests_print_the_fitness_of_each_epoch)
{
    model_experiment_dir dir(small_avoid_cf(3, 50));
    ASSERT_EQ(run_program({"tarsimel-run", "evolve"}, dir.path()).status, 0);
    // The actions run from left to right in one process, so both loads must come before test-best:
    // the statistics tell it which generation to choose, and B1P0S1.gen holds the best
    // individuals. Without that file it would play individual 0 of its genome store.
    run_result r =
        run_program({"tarsimel-run", "test", "load", "statS1.fit", "load", "B1P0S1.gen", "test-best"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = lines_of(r.out);
    // One line comes from test and one from test-best; the two loads must print nothing on stdout.
    ASSERT_EQ(lines.size(), 2u) << r.out;
    // test names the individual, test-best the generation whose best it was
    const std::regex report(
        "population 0 (individual|best of generation) ([0-9]+): epochs ([0-9.]+) ([0-9.]+) total "
        "([0-9.]+)");
    for (const std::string& line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, report)) << line;
        // fitness function 1 counts the mean over the epochs
        EXPECT_NEAR((std::stod(m[3]) + std::stod(m[4])) / 2, std::stod(m[5]), 0.0011) << line;
    }
    // rfind with position 0 can match only at the start of the line, so this asks whether the line
    // begins with the text. The colon keeps a longer number from passing as individual 0.
    EXPECT_EQ(lines[0].rfind("population 0 individual 0:", 0), 0u);
    EXPECT_EQ(lines[1].rfind("population 0 best of generation ", 0), 0u);
}

// The counterpart of status_case for check, whose report goes to stdout. out is compared in full
// in each case; an empty list here would demand an empty report.
struct check_case {
    const char* what;
    std::function<void(const model_experiment_dir&)> prepare;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> out;
};

TEST(runner_cli, check_prints_every_problem_without_running)
{
    const std::string cf = small_avoid_cf(2, 20);
    auto nothing = [](const model_experiment_dir&) {};
    // The notes on test-best depend on result files being there, so these cases need a real
    // evolution first. Lines that begin with "note:" are not problems: the report still ends in
    // "ok" and the status stays 0.
    auto evolved = [](const model_experiment_dir& d) {
        ASSERT_EQ(run_program({"tarsimel-run", "evolve"}, d.path()).status, 0);
    };
    // clang-format off
    const check_case cases[] = {
        // A note about test-best only where it tells something: statistics
        // there to be loaded, a best-individual file not loaded.
        {"a sound experiment", nothing, {"check"}, 0, {"ok"}},
        {"after its evolution", evolved, {"check"}, 0,
         {"note: test-best chooses from the statistics loaded last: statS1.fit is there, load it before check to "
          "check test-best",
          "ok"}},
        {"after its evolution, with the statistics and the best individuals loaded", evolved,
         {"load", "statS1.fit", "load", "B1P0S1.gen", "check"}, 0, {"ok"}},
        {"after its evolution, with the statistics loaded", evolved, {"load", "statS1.fit", "check"}, 0,
         {"note: test-best: no best-individual file of population 0 is loaded: test-best plays individual 0 of its "
          "genome store, which is not the best of generation 0 (load B1P0S1.gen first)",
          "ok"}},
        {"faults of the configuration and the worlds, once for every run they refuse",
         [](const model_experiment_dir& d) {
             // Three faults at once: the missing world gives two of them, and B0 makes the
             // population 0 x 4 = 0. Each refuses both evolve and test, yet must be printed once,
             // with the two actions named together.
             fs::remove(d.file("world1.env"));
             std::string text = d.read("robot.cf");
             text.replace(text.find("B5"), 2, "B0");
             write_file(d.file("robot.cf"), text);
         },
         {"check"}, 1,
         {"robot.cf:1: population size 0 (nreprod B0 x noffspring C4): a run needs at least one individual "
          "(refuses evolve, test)",
          "world1.env: cannot open the environment file world1.env: No such file or directory (refuses evolve, test)",
          "world1.env: the environment has not been properly set; world1.env: world 1 has no size (0 x 0) "
          "(refuses evolve, test)",
          "3 problems"}},
        {"an error in start-up, and the files it did not reach",
         [](const model_experiment_dir& d) {
             // The third line has too few values, so start-up ends at round.sam:3 before it gets
             // to the world. The world file is removed as well to show that check still reports a
             // file which start-up did not reach.
             write_file(d.file("round.sam"), "8 180 2 5 2 \nTURN 0\n1 2 3\n");
             fs::remove(d.file("world1.env"));
         },
         {"check", "evolve"}, 1,
         {"round.sam:3: loading file round.sam: file might be inconsistent",
          "world1.env: the world file cannot be read (No such file or directory)", "2 problems"}},
        {"a faulty line", [](const model_experiment_dir& d) { write_file(d.file("robot.cf"), "N1 Z\n"); },
         {"check"}, 1, {"robot.cf:1: general:unknown key <Z> in robot.cf", "1 problem"}},
        {"starting positions where the robot would start in a crash, and a sound one",
         [](const model_experiment_dir& d) {
             // The robot's radius is 27.5, half the diameter of 55 named in the next case.
             // Position 1 is 10 from the centre of the round obstacle, less than the two radii
             // together, 55. Position 2 is about 141 from that centre and 250 from the edges, so
             // it is sound. Position 3 is clear of the obstacle, at about 172, but only 10 from
             // the left edge.
             write_file(d.file("world1.env"), "walls 4\n0 0 500 0\n0 0 0 500\n500 0 500 500\n0 500 500 500\n"
                                              "rounds 1 radius 27.5\n150 150\nsrounds 0 radius 0\nfoodzones 0\n"
                                              "lights 0\nstarts 3\n160 150 0\n250 250 90\n10 250 0\n"
                                              "landmarks 0\nEND\n");
         },
         {"check"}, 1,
         {"world1.env: starting position 1 (160, 150): the robot would start on a round obstacle",
          "world1.env: starting position 3 (10, 250): the robot would start nearer than the robot's radius to the "
          "arena's edge, or outside it",
          "2 problems"}},
        {"an arena smaller than the robot",
         [](const model_experiment_dir& d) {
             // The single wall runs from (0, 0) to (40, 40), and its extent gives the arena of 40
             // x 40. There are no starting positions, so the size of the arena is the only problem
             // to report.
             write_file(d.file("world1.env"), "walls 1\n0 0 40 40\nrounds 0 radius 0\nsrounds 0 radius 0\n"
                                              "foodzones 0\nlights 0\nstarts 0\nlandmarks 0\nEND\n");
         },
         {"check"}, 1,
         {"world1.env: the arena of 40 x 40 is smaller than the robot (diameter 55)",
          "1 problem"}},
    };
    // clang-format on
    for (const check_case& c : cases) {
        SCOPED_TRACE(c.what);
        model_experiment_dir dir(cf);
        c.prepare(dir);
        // Taken after prepare, so that the files it made or removed, and those of an evolution it
        // ran, do not count as changes made by check.
        const std::vector<std::string> before = entry_names(dir.path());
        std::vector<std::string> argv = {"tarsimel-run"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        run_result r = run_program(argv, dir.path());
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_EQ(lines_of(r.out), c.out) << r.out;
        // Everything goes to the report; nothing ran, nothing was written.
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(entry_names(dir.path()), before);
    }
}

} // namespace
