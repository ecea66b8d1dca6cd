/*
 * Installs the build into a prefix inside a temporary directory and works from there, comparing
 * some results with the source tree. The first test checks the installed files, then makes one
 * experiment that evolve, load and plot use in turn, and a second one for the cluster script. The
 * other test, built where TARSIMEL_PYTHON_EXE is defined, makes its own prefix and has the
 * installed Python module recompute fitnesses the installed runner wrote. Steps that later ones
 * build on use ASSERT, so a failed install ends the test there.
 */
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/support.h"

namespace fs = std::filesystem;

namespace {

// cmake --install into a fresh prefix gives programs that find their
// examples there and run an experiment from them.
TEST(install_cli, an_installed_prefix_makes_and_evolves_an_experiment)
{
    scoped_temp_dir tmp;
    const std::string prefix = tmp.path() + "/prefix";
    run_result inst = run_program({TARSIMEL_CMAKE, "--install", TARSIMEL_BUILD_DIR, "--prefix", prefix});
    ASSERT_EQ(inst.status, 0) << inst.out << inst.err;

    for (const char* f :
         {"bin/tarsimel-run", "bin/tarsimel-tables", "bin/tarsimel-robot", "lib/tarsimel/tarsimel-pictures.so",
          "share/doc/tarsimel/README.md", "share/doc/tarsimel/docs/configuration.md",
          "share/doc/tarsimel/docs/cluster.md", "share/doc/tarsimel/docs/plots.md",
          "share/tarsimel/scripts/parallel-replications", "share/tarsimel/scripts/slurm-replications",
          "share/tarsimel/scripts/slurm/replication.sbatch", "share/tarsimel/scripts/slurm/merge-stats.sbatch",
          "share/tarsimel/examples/avoid/robot.cf", "share/tarsimel/examples/pursuit/world1.env"}) {
        SCOPED_TRACE(f);
        EXPECT_TRUE(fs::is_regular_file(prefix + "/" + f));
    }
    // is_regular_file follows links, so the checks above would also pass on examples linked into
    // another tree; this one rules that out.
    EXPECT_FALSE(fs::is_symlink(prefix + "/share/tarsimel/examples"));
    EXPECT_EQ(read_file(prefix + "/share/doc/tarsimel/docs/configuration.md"),
              read_file(TARSIMEL_EXAMPLES "/../docs/configuration.md"));

    // Every document the installed README links to is installed beside it.
    const std::string readme = read_file(prefix + "/share/doc/tarsimel/README.md");
    for (size_t at = readme.find("](docs/"); at != std::string::npos; at = readme.find("](docs/", at + 1)) {
        // at stands on the bracket that closes the link text, so +2 skips to the target. For
        // "](docs/plots.md)" at position 0 the parenthesis is at 15, and substr(2, 13) gives
        // docs/plots.md. A link with a # part would be looked up with it and fail.
        const std::string link = readme.substr(at + 2, readme.find(')', at) - at - 2);
        SCOPED_TRACE(link);
        EXPECT_TRUE(fs::is_regular_file(prefix + "/share/doc/tarsimel/" + link));
    }

    const std::string run = prefix + "/bin/tarsimel-run";
    run_result list = run_program({run, "new", "--list"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find("pursuit"), std::string::npos);

    const std::string exp = tmp.path() + "/exp";
    run_result made = run_program({run, "new", exp, "--from", "avoid"});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_TRUE(file_exists(exp + "/wall.sam"));
    EXPECT_EQ(read_file(exp + "/robot.cf"), read_file(TARSIMEL_EXAMPLES "/avoid/robot.cf"));

    run_result evolved = run_program({run, "-C", exp, "--set", "ngenerations=2", "evolve"});
    ASSERT_EQ(evolved.status, 0) << evolved.err;
    EXPECT_EQ(lines_of(read_file(exp + "/statS1.fit")).size(), 2u);

    // The installed runner draws, with the picture module of the prefix.
    run_result drawn = run_program({run, "-C", exp, "load", "statS1.fit", "png", "fitness", "fitness.png"});
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    EXPECT_TRUE(fs::is_regular_file(exp + "/fitness.png"));
    // And plots, with the charts of the same module.
    run_result plotted = run_program({run, "-C", exp, "plot", "fitness", "--out", "fitness.svg"});
    ASSERT_EQ(plotted.status, 0) << plotted.err;
    // rfind with start 0 can match only at the beginning, so this is a prefix test.
    EXPECT_EQ(read_file(exp + "/fitness.svg").rfind("<?xml", 0), 0u);

    // The installed cluster script runs the replications with the installed
    // runner on the PATH.
    const std::string parallel = tmp.path() + "/parallel";
    ASSERT_EQ(run_program({run, "new", parallel, "--from", "avoid"}).status, 0);
    // getenv gives null when PATH is unset, and no string can be built from that, hence the
    // fallback. The prefix goes first in the new PATH so that its runner is found before another
    // one.
    const char* path = std::getenv("PATH");
    run_result spread = run_program({"/usr/bin/env", "PATH=" + prefix + "/bin:" + (path ? path : "/usr/bin:/bin"),
                                     prefix + "/share/tarsimel/scripts/parallel-replications", "--jobs", "2", "--set",
                                     "ngenerations=2", "--set", "nreplications=2", parallel});
    ASSERT_EQ(spread.status, 0) << spread.out << spread.err;
    EXPECT_EQ(lines_of(read_file(parallel + "/stat.fit")).size(), 2u);
    // The second replication has seed 2, so this file shows that the script went past the first.
    EXPECT_TRUE(fs::is_regular_file(parallel + "/statS2.fit"));
}

#ifdef TARSIMEL_PYTHON_EXE
// The Python module of an installed prefix: imported from the prefix's
// site-packages (not the build tree's), it evaluates a run's generation 0
// as the installed runner did; the installed example runs with it.
TEST(install_cli, the_installed_python_module_evaluates_genomes)
{
    scoped_temp_dir tmp;
    const std::string prefix = tmp.path() + "/prefix";
    run_result inst = run_program({TARSIMEL_CMAKE, "--install", TARSIMEL_BUILD_DIR, "--prefix", prefix});
    ASSERT_EQ(inst.status, 0) << inst.out << inst.err;
    const std::string site = prefix + "/" TARSIMEL_PYTHON_DIR;
    EXPECT_TRUE(fs::is_regular_file(site + "/tarsimel/__init__.py"));

    const std::string run = prefix + "/bin/tarsimel-run";
    const std::string exp = tmp.path() + "/exp";
    ASSERT_EQ(run_program({run, "new", exp, "--from", "avoid"}).status, 0);
    // One generation only, so the genomes in G0P0S1.gen and the first row of FitP0S1.txt belong
    // together.
    run_result evolved = run_program({run, "-C", exp, "--set", "ngenerations=1", "evolve"});
    ASSERT_EQ(evolved.status, 0) << evolved.err;

    // The script gets the site directory and the experiment as its two arguments. It first asserts
    // where the module was loaded from, since a copy from elsewhere would make the rest
    // meaningless. The fitnesses are rounded to two decimals before the exact comparison with the
    // file's row.
    write_file("check.py",
               "import sys, numpy as np, tarsimel\n"
               "assert tarsimel.__file__.startswith(sys.argv[1]), tarsimel.__file__\n"
               "exp = tarsimel.Experiment(sys.argv[2])\n"
               "g = tarsimel.read_genomes(sys.argv[2] + '/G0P0S1.gen', exp)\n"
               "f = exp.evaluate(g)\n"
               "fitp = tarsimel.read_fitness(sys.argv[2] + '/FitP0S1.txt')\n"
               "assert (np.round(f, 2) == fitp[0]).all(), (f, fitp[0])\n"
               "print('evaluated', len(f))\n");
    // Outside the build tree, with only the prefix on the path.
    run_result checked = run_program({"/usr/bin/env", "-u", "PYTHONPATH", "PYTHONPATH=" + site,
                                      "PYTHONDONTWRITEBYTECODE=1", TARSIMEL_PYTHON_EXE, "check.py", site, exp});
    ASSERT_EQ(checked.status, 0) << checked.out << checked.err;
    EXPECT_EQ(checked.out, "evaluated 100\n");

    // PYTHONDONTWRITEBYTECODE keeps Python from adding __pycache__ directories to the prefix.
    run_result example =
        run_program({"/usr/bin/env", "PYTHONPATH=" + site, "PYTHONDONTWRITEBYTECODE=1", TARSIMEL_PYTHON_EXE,
                     prefix + "/share/tarsimel/examples/python/ga_numpy.py", exp, "--generations", "2"});
    ASSERT_EQ(example.status, 0) << example.err;
    // Generations count from 0, so the second of the two is generation 1.
    EXPECT_NE(example.out.find("generation 1 best "), std::string::npos) << example.out;
    EXPECT_TRUE(fs::is_regular_file(exp + "/ga.png"));
}
#endif

} // namespace
