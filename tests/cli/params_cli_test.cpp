/*
 * Runs tarsimel-run on copies of the avoid example to pin how --set overrides act beside the
 * values in robot.cf. An accepted override must give the results an edited file gives, byte for
 * byte, while the file stays as it was until save-params writes it. A rejected one must end with
 * the right exit status and message, naming the override at fault instead of a line of the file.
 * The tests share no state: those that need an experiment make their own copy of it.
 */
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
    // Each replace relies on its marker being in the file: a missing one makes find return npos,
    // and replace then throws std::out_of_range, which fails the test.
    edited.replace(edited.find("G40"), 3, "G2");
    edited.replace(edited.find("R1 "), 3, "R40 ");
    edited.replace(edited.find("H4"), 2, "H6");
    write_file(by_file.file("robot.cf"), edited);

    run_result a =
        run_program({"tarsimel-run", "--set", "seed=40", "--set", "ngenerations=2", "--set", "nhiddens=6", "evolve"},
                    by_set.path());
    run_result b = run_program({"tarsimel-run", "evolve"}, by_file.path());
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    // The seed is part of the file names, so S40 already shows that seed=40 replaced the R1 of the
    // file. Generations count from 0, so G1 is the last of two.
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
        // The first line of stderr is compared whole, its newline included. Without a newline find
        // gives npos, npos + 1 wraps to 0, and the empty string fails the comparison.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.message);
        EXPECT_EQ(r.out, "");
    }
    example_dir no_cf("avoid");
    std::remove(no_cf.file("robot.cf").c_str());
    run_result r = run_program({"tarsimel-run", "--set", "seed=3", "info"}, no_cf.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--set: cannot read the configuration file robot.cf"), std::string::npos);
}

TEST(params_cli, an_override_beyond_a_limit_ends_as_the_file_would_naming_the_override)
{
    example_dir dir("avoid");
    // The message gives the resulting population, five times nreprod: 300 gives 1500, above the
    // limit of 1000.
    run_result r = run_program({"tarsimel-run", "--set", "nreprod=300", "info"}, dir.path());
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "Error: general:population size <1500> above 1000 in robot.cf\n--set nreprod=300\n");

    // check reports what the same value in the file gives, at the override
    // instead of the line, and a value the file holds at its line.
    struct check_case {
        std::vector<std::string> args;
        std::vector<std::string> out;
    };
    // Overrides that play no part in a problem are not named, and two are named together when both
    // contribute. In the last case nreprod=200 gives 1000 individuals, just within the limit, so
    // the check goes on to the genome store: 55011 genes times 1000 is 55011000, above 16777216.
    const check_case cases[] = {
        {{"--set", "nreprod=1000", "check"},
         {"--set nreprod=1000: general:population size <5000> above 1000 in robot.cf", "1 problem"}},
        {{"--set", "npops=2", "check"}, {"--set npops=2: pop:unexpected par. in flag <G> in robot.cf", "1 problem"}},
        {{"--set", "npops=1", "--set", "nepochs=0", "check"},
         {"--set nepochs=0: number of epochs (e) 0: an individual needs at least one epoch to live (refuses evolve, "
          "test)",
          "1 problem"}},
        {{"--set", "real_robot=1", "check"},
         {"/nonexistent/tty: unable to open the serial port (No such file or directory)", "1 problem"}},
        {{"--set", "seed=3", "--set", "pop0.nhiddens=5000", "--set", "nreprod=200", "check"},
         {"--set pop0.nhiddens=5000 --set nreprod=200: general:genome store of <55011000> genes above 16777216 for "
          "population 0 in robot.cf",
          "1 problem"}},
    };
    // The runner inherits this variable; a device that does not exist makes opening the port fail
    // in the real_robot case.
    setenv("TARSIMEL_COM2", "/nonexistent/tty", 1);
    for (const check_case& c : cases) {
        SCOPED_TRACE(c.out.front());
        example_dir d("avoid");
        std::vector<std::string> argv = {"tarsimel-run"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        run_result checked = run_program(argv, d.path());
        EXPECT_EQ(checked.status, 1) << checked.err;
        EXPECT_EQ(lines_of(checked.out), c.out) << checked.out;
        EXPECT_EQ(checked.err, "");
    }
    unsetenv("TARSIMEL_COM2");

    // The same faults in the file are at their lines.
    example_dir file("avoid");
    // N2 in the file is the same fault as npops=2 above, so only the place named in the report
    // differs: robot.cf:3.
    std::string cf = file.read("robot.cf");
    cf.replace(cf.find("N1"), 2, "N2");
    write_file(file.file("robot.cf"), cf);
    run_result in_file = run_program({"tarsimel-run", "check"}, file.path());
    EXPECT_EQ(lines_of(in_file.out),
              (std::vector<std::string>{"robot.cf:3: pop:unexpected par. in flag <G> in robot.cf", "1 problem"}));
}

TEST(params_cli, help_lists_set_and_points_to_the_reference)
{
    run_result r = run_program({"tarsimel-run", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("--set NAME=VALUE"), std::string::npos);
    EXPECT_NE(r.out.find("docs/configuration.md"), std::string::npos);
}

} // namespace
