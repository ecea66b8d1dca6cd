/*
 * Runs tarsimel-run as a child process and checks what a user would meet: exit status, the text on
 * stdout and stderr, and the files left behind. The tests that need an experiment build an
 * example_dir, damage or shorten its files with plain writes, then run the program there. The
 * expected statuses form one scheme: 0 for success, 1 when an action is refused with a warning, 2
 * for a mistake on the command line and 255 for a fatal error. Many messages are compared whole,
 * so a change of wording or of an added "file:line" breaks these tests.
 */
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

TEST(run_cli, usage_errors_exit_with_status_2)
{
    run_result none = run_program({"tarsimel-run"});
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("usage: tarsimel-run"), std::string::npos);
    run_result unknown = run_program({"tarsimel-run", "fly"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("unknown action 'fly'"), std::string::npos);
    // After a mistake: the mistake, the synopsis and where to look, not the
    // whole text that would scroll the mistake away.
    EXPECT_EQ(unknown.err.find("tarsimel-run: unknown action 'fly'\nusage: tarsimel-run"), 0u);
    EXPECT_NE(unknown.err.find("--help"), std::string::npos);
    EXPECT_EQ(unknown.err.find("Exit status"), std::string::npos);
    // With no arguments there is no mistake to keep in view, so the full text is expected on
    // stderr; "Exit status" is the marker that tells it from the short form.
    EXPECT_NE(none.err.find("Exit status"), std::string::npos);
    run_result help = run_program({"tarsimel-run", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("test-best"), std::string::npos);
    // Both lines must fail as usage errors: a load that got as far as its file would end with 1 or
    // 255, not 2.
    EXPECT_EQ(run_program({"tarsimel-run", "load"}).status, 2);
    EXPECT_EQ(run_program({"tarsimel-run", "load", "x.sam", "--as", "door"}).status, 2);
}

TEST(run_cli, a_bad_configuration_line_ends_the_program_with_its_message)
{
    struct bad_line {
        const char* file;
        const char* message;
        int line; // the line the message is about
    };
    const bad_line cases[] = {
        {"N1 Z\n", "general:unknown key <Z> in robot.cf\n", 1},
        {"N1 C2 d1 O\n", "general:expected par. in flag <O> in robot.cf\n", 1},
        {"N1 B1 C1\nL2 M 8 F1 j\n", "pop:unknown key <j> in robot.cf\n", 2},
        {"N1 B1 C1\nL2 M 8 H\n", "pop:expected par. in flag <H> in robot.cf\n", 2},
        {"N1 B1 C1\nL2 M 8 b1\n", "pop:unexpected par. in flag <b> in robot.cf\n", 2},
        {"N1 B1 C1\nL2 M 8\nG10 Q\n", "ev:unknown key <Q> in robot.cf\n", 3},
        {"N1 B1 C1\nL2 M 8\nG10 X2\n", "ev:unexpected par. in flag <X> in robot.cf\n", 3},
        {"N1 B1 C1\nL2 M 8\nR\n", "ev:expected par. in flag <R> in robot.cf\n", 3},
        {"N1 B1 C1\nL2 M 8\nG1\ne1 z\n", "life:unknown key <z> in robot.cf\n", 4},
        {"N1 B1 C1\nL2 M 8\nG1\ne1 cc\n", "life:unexpected par. in flag <c> in robot.cf\n", 4},
        {"N1 B1 C1\nL2 M 8\nG1\ns\n", "life:expected par. in flag <s> in robot.cf\n", 4},
        {"N1 B1 C1\nL2 M 8\nG1\ne1\nk\n", "display:unknown key <k> in robot.cf\n", 5},
        {"N1 B1 C1\nL2 M 8\nG1\ne1\nw0\n", "display:unexpected par. in flag <w> in robot.cf\n", 5},
        {"N1 B1 C1\nL2 M 8\nG1\ne1\nu\n", "display:expected par. in flag <u> in robot.cf\n", 5},
        {"N3\n", "general:too many populations <3> in robot.cf\n", 1},
        {"N1 B1 C1\nL2 M P200 8\n", "pop:too many inputs <208>, at most 200 in population 0 in robot.cf\n", 2},
    };
    for (const bad_line& c : cases) {
        SCOPED_TRACE(c.file);
        example_dir dir("avoid");
        write_file(dir.file("robot.cf"), c.file);
        // The info action is enough to reach these errors, since the configuration is read before
        // any action does its work.
        run_result r = run_program({"tarsimel-run", "info"}, dir.path());
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, std::string("Error: ") + c.message + "robot.cf:" + std::to_string(c.line) + "\n");
        // Nothing on stdout shows that the program ended before info printed a first line.
        EXPECT_EQ(r.out, "");
    }
}

TEST(run_cli, info_shows_every_example)
{
    for (const auto& entry : fs::directory_iterator(TARSIMEL_EXAMPLES)) {
        if (!entry.is_directory() || !fs::exists(entry.path() / "robot.cf"))
            continue;
        SCOPED_TRACE(entry.path().string());
        example_dir dir(entry.path().filename().string());
        // real-robot examples need a robot; show them without the link
        std::string cf = read_file(dir.file("robot.cf"));
        // The pattern takes in the line end and the e of the next line, so only an X closing its
        // line matches. Three characters, the X and its two spaces, become one space; the line
        // break stays, as the sections depend on it.
        size_t x = cf.find(" X \ne");
        if (x != std::string::npos)
            cf.replace(x, 3, " ");
        write_file(dir.file("robot.cf"), cf);
        run_result r = run_program({"tarsimel-run", "info"}, dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        // One line each from the network, the world and a table shows that all three were loaded.
        EXPECT_NE(r.out.find("layer_descp"), std::string::npos);
        EXPECT_NE(r.out.find("world 1: dimx"), std::string::npos);
        EXPECT_NE(r.out.find("table light: nvalues 8 nrows 180"), std::string::npos);
    }
}

TEST(run_cli, missing_tables_and_configuration)
{
    // A missing table tells how tables are made; one in a directory's
    // place, why it cannot be read.
    const std::string hint = "; make the tables with tarsimel-tables DIR or start from tarsimel-run new\n";
    struct table_case {
        const char* file;
        bool directory;
        std::string err;
    };
    // The hint about making tables follows only when the file does not exist. In the directory
    // rows the message ends after the system's reason, because making tables would not be the
    // cure.
    const table_case tables[] = {
        {"motor.sam", false, "Error: cannot open file motor.cam\nmotor.sam: No such file or directory" + hint},
        {"wall.sam", false, "Error: I cannot open file wall.sam\nwall.sam: No such file or directory" + hint},
        {"motor.sam", true, "Error: cannot open file motor.cam\nmotor.sam: Is a directory\n"},
        {"light.sam", true, "Error: I cannot open file light.sam\nlight.sam: Is a directory\n"},
    };
    for (const table_case& c : tables) {
        SCOPED_TRACE(c.err);
        example_dir dir("avoid");
        // The file has to go first in both cases: a directory cannot be created under a name that
        // a regular file still holds.
        fs::remove(dir.file(c.file));
        if (c.directory)
            fs::create_directory(dir.file(c.file));
        run_result r = run_program({"tarsimel-run", "info"}, dir.path());
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, c.err);
    }

    // A fresh example with its tables intact, so that robot.cf is the only thing absent.
    example_dir other("avoid");
    fs::remove(other.file("robot.cf"));
    run_result r = run_program({"tarsimel-run", "evolve"}, other.path());
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err,
              "Error: cannot read the configuration file robot.cf: nothing to run\n"
              "robot.cf: No such file or directory\n");
}

TEST(run_cli, load_dispatches_by_extension)
{
    example_dir dir("avoid");
    // Several actions on one command line run in order, and --as supplies the kind of table, which
    // the .sam extension alone does not tell.
    run_result r = run_program({"tarsimel-run", "load", "world1.env", "load", "wall.sam", "--as", "wall"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    // refused loads: every one is tried, and the status tells
    r = run_program({"tarsimel-run", "load", "wall.sam", "load", "notes.txt", "load", "robot.cf", "load", "x.GeN"},
                    dir.path());
    EXPECT_EQ(r.status, 1);
    // x.GeN is refused for its name, as extensions are matched by case: a missing .gen file would
    // add a second line with the system's reason.
    EXPECT_EQ(r.err,
              "Warning: unable to load the file: wall.sam\n"
              "Warning: unable to load the file: notes.txt\n"
              "Warning: you should exit and re-enter the program to load new parameters\n"
              "Warning: unable to load the file: x.GeN\n");

    r = run_program({"tarsimel-run", "load", "nothere.env"}, dir.path());
    EXPECT_EQ(r.status, 1);
    // The character before the extension gives way to 1, so nothere.env is looked for as
    // nother1.env, and the message names the file that was tried.
    EXPECT_EQ(r.err,
              "Warning: unable to open environmental files\n"
              "nother1.env: No such file or directory\n");
}

TEST(run_cli, save_params_rewrites_the_configuration)
{
    example_dir dir("avoid");
    std::string before = read_file(dir.file("robot.cf"));
    run_result r = run_program({"tarsimel-run", "save-params"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    // The comparison is byte for byte, so the example's robot.cf has to be kept in exactly the
    // layout the program writes.
    EXPECT_EQ(read_file(dir.file("robot.cf")), before);
}

TEST(run_cli, evolve_then_replay_the_best_with_a_trace)
{
    example_dir dir("avoid");
    std::string cf = read_file(dir.file("robot.cf"));
    // Three generations keep the test short; the counts and file names below follow from this
    // number.
    cf.replace(cf.find("G40"), 3, "G3");
    write_file(dir.file("robot.cf"), cf);
    run_result r = run_program({"tarsimel-run", "evolve"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines_of(read_file(dir.file("statS1.fit"))).size(), 3u);
    EXPECT_NE(r.err.find("gen 3/3"), std::string::npos);
    // Progress counts generations from 1 but the summary and the genome files count from 0, so
    // "gen 3/3" and "generation 2" are the same one. Genomes are listed for G0 and G2, the first
    // and the last.
    EXPECT_NE(r.err.find("done after generation 2 (seed 1): best"), std::string::npos);
    EXPECT_NE(r.err.find("files written: B1P0S1.gen FitP0S1.txt G0P0S1.gen G2P0S1.gen ckptS1.txt statS1.fit"),
              std::string::npos);

    // The loads must come before test-best: this is a new process that knows nothing of the
    // evolution above.
    r = run_program({"tarsimel-run", "load", "statS1.fit", "load", "B1P0S1.gen", "test-best", "--trace", "t.csv"},
                    dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> rows = lines_of(read_file(dir.file("t.csv")));
    // One header, then a row per cycle: 2 epochs of 400 cycles give 801 lines. Both counters start
    // at 0, so the last row begins with 1,399.
    ASSERT_EQ(rows.size(), 1u + 2 * 400);
    EXPECT_EQ(rows[0],
              "epoch,cycle,pop,x,y,dir,speed_left,speed_right,ir0,ir1,ir2,ir3,ir4,ir5,ir6,ir7,"
              "light0,light1,light2,light3,light4,light5,light6,light7,out0,out1,fitness");
    EXPECT_EQ(rows[1].rfind("0,0,0,", 0), 0u);
    EXPECT_EQ(rows.back().rfind("1,399,0,", 0), 0u);
}

TEST(run_cli, a_first_interrupt_stops_cleanly)
{
    example_dir dir("avoid");
    std::string cf = read_file(dir.file("robot.cf"));
    // The search includes P2 because N1 alone could match the first line, where N is the number of
    // populations and 3 is refused.
    cf.replace(cf.find("N1 P2"), 2, "N3");
    // Far more generations than can finish before the signal, so the run can only end by being
    // stopped.
    cf.replace(cf.find("G40"), 3, "G100000");
    write_file(dir.file("robot.cf"), cf);

    pid_t pid = spawn_program({"tarsimel-run", "evolve"}, dir.path());
    // wait for the first generations to be written
    for (int k = 0; k < 600 && lines_of(read_file(dir.file("statS1.fit"))).size() < 2; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    // A process killed by the signal itself would fail here; the program has to catch it and exit
    // normally.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(fs::exists(dir.file("stat.fit")));
    // A second statistics file would mean that the stop ended only the first run and the evolution
    // went on to the next.
    EXPECT_FALSE(fs::exists(dir.file("statS2.fit")));
    std::string stats = read_file(dir.file("statS1.fit"));
    ASSERT_FALSE(stats.empty());
    EXPECT_EQ(stats.back(), '\n');
    // the generation in which the stop came leaves no row, only its genomes
    EXPECT_NE(lines_of(stats).back(), "");
    EXPECT_EQ(lines_of(read_file(dir.file("FitP0S1.txt"))).size(), lines_of(stats).size());
    // With n rows, generations 0 to n - 1 are complete and the interrupted one is number n: after
    // 2 rows, G2P0S1.gen must exist.
    EXPECT_TRUE(fs::exists(dir.file("G" + std::to_string(lines_of(stats).size()) + "P0S1.gen")));
}

} // namespace

namespace {

// Bad files handed to the program: the readers' messages and statuses.
TEST(run_cli, bad_files_get_their_messages)
{
    // One file to write and the actions to run on it. Rows with info rely on tables being read at
    // start-up; the others load the file by name, and the G5P0S7.gen row asks for a file other
    // than the one written.
    struct bad_file {
        const char* name;
        const char* text;
        std::vector<std::string> actions;
        // A warning need not mean failure: the world closed by "end" instead of "END" is still
        // loaded with status 0.
        int status;
        // Null where the exact text is not fixed; then only the prefix is checked, "Error: " for
        // status 255 and "Warning: " otherwise.
        const char* err;
    };
    // clang-format off
    const bad_file cases[] = {
        {"wall.sam", "8 180 2 5 2 \nTURN 0\n1 2 3\n", {"info"}, 255,
         "Error: loading file wall.sam: file might be inconsistent\nwall.sam:3\n"},
        {"round.sam", "8 180 31 5 2 \nEND\n", {"info"}, 255,
         "Error: loading file round.sam: file might be inconsistent\nround.sam:1\n"},
        {"small.sam", "8 180 1 5 0 \nTURN 0\nEND\n", {"info"}, 255,
         "Error: loading file small.sam: file might be inconsistent\nsmall.sam:1\n"},
        {"extra.sam", "8 180 0 5 2 \nEND\n", {"load", "extra.sam", "--as", "light"}, 0, ""},
        {"extra.sam", "8 180 0 5 2 \nEOF\n", {"load", "extra.sam", "--as", "light"}, 255,
         "Error: loading file extra.sam: file might be inconsistent\nextra.sam:2\n"},
        {"motor.sam", "0.5\t1.5\tx\n", {"info"}, 255, nullptr},
        {"arena1.env", "walls 0\nrounds 0 radius 0\nsrounds 0 radius 0\nfoodzones 0\nlights 0\nstarts 0\nlandmarks 0\nend",
         {"load", "arena1.env"}, 0,
         "Warning: unable to find END in the world's file\narena1.env: reading stopped at line 8: \"end\"\n"},
        {"arena1.env", "walls 21\n", {"load", "arena1.env"}, 1, nullptr},
        {"G0P0S9.gen", "**NET : 0_0_0.wts\nNETWORK CONFIGURED BY HAND\n", {"load", "G0P0S9.gen"}, 255,
         "Error: loading weight's file: network not found\nG0P0S9.gen:2\n"},
        {"G0P0S9.gen", "**NET : 0_0_0.wts\nNETWORK CONFIGURED BY RULE\n# weights after 0 (fit = 0.000000) runs\n"
                       "# WEIGHTS\n# from layer 0\n12\nseven\n",
         {"load", "G0P0S9.gen"}, 255,
         "Error: loading weight file: neural architecture may be inconsistent\nG0P0S9.gen:7\n"},
        {"G0P0S9.gen", "", {"load", "G5P0S7.gen"}, 1,
         "Warning: unable to load the file: G5P0S7.gen\nG5P0S7.gen: No such file or directory\n"},
        {"G0X0S9.gen", "", {"load", "G0X0S9.gen"}, 255,
         "Error: unable to extract pop. number from G0X0S9.gen filename\n"},
    };
    // clang-format on
    for (const bad_file& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.text);
        example_dir dir("avoid");
        // For names such as wall.sam this replaces the example's own table, so the rest of the
        // experiment stays valid and only this file can cause the message.
        write_file(dir.file(c.name), c.text);
        std::vector<std::string> argv = {"tarsimel-run"};
        argv.insert(argv.end(), c.actions.begin(), c.actions.end());
        run_result r = run_program(argv, dir.path());
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.err)
            EXPECT_EQ(r.err, c.err);
        else
            EXPECT_NE(r.err.find(c.status == 255 ? "Error: " : "Warning: "), std::string::npos) << r.err;
    }
}

} // namespace
