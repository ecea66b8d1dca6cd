// evolve --resume: a run stopped (SIGTERM) or killed (SIGKILL) at a moment
// drawn from a fixed seed, then resumed, leaves every file of the run that
// was never stopped, byte for byte: in sequence, four at a time, and as
// replications run alone and merged. And what it refuses.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cli/run_record.h"
#include "support/support.h"

namespace fs = std::filesystem;

namespace {

struct resume_case {
    const char* example;
    std::vector<std::string> sets;
    bool master;     // a tournament follows the evolution
    bool two_worlds; // world2.env beside world1.env, nworlds 2
};

void PrintTo(const resume_case& c, std::ostream* os) { *os << c.example << (c.two_worlds ? ", two worlds" : ""); }

std::vector<std::string> with_sets(const resume_case& c, std::vector<std::string> actions)
{
    std::vector<std::string> argv{"tarsimel-run"};
    for (const std::string& s : c.sets)
        argv.insert(argv.end(), {"--set", s});
    argv.insert(argv.end(), actions.begin(), actions.end());
    return argv;
}

// The files of a run but its records, which every run writes anew with its
// times and command line.
std::map<std::string, std::string> files_of(const std::string& dir)
{
    std::map<std::string, std::string> files;
    for (const std::string& name : entry_names(dir))
        if (!is_record_name(name))
            files[name] = read_file(dir + "/" + name);
    return files;
}

void expect_same_files(const std::string& reference, const std::string& dir)
{
    const auto want = files_of(reference);
    const auto got = files_of(dir);
    for (const auto& [name, bytes] : want) {
        auto it = got.find(name);
        if (it == got.end())
            ADD_FAILURE() << name << " is missing";
        else
            EXPECT_TRUE(it->second == bytes) << name << " differs";
    }
    for (const auto& entry : got)
        EXPECT_TRUE(want.count(entry.first)) << entry.first << " should not be there";
}

size_t lines_in(const std::string& path) { return file_exists(path) ? line_count(read_file(path)) : 0; }

// Starts argv and stops it with sig once the fitness file of seed holds
// rows whole generations, then a little later. Returns the exit status.
int interrupted(const std::vector<std::string>& argv, const std::string& dir, int sig, int seed, size_t rows,
                int delay_us)
{
    const int pid = spawn_program(argv, dir);
    const std::string fit = dir + "/FitP0S" + std::to_string(seed) + ".txt";
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (lines_in(fit) < rows && std::chrono::steady_clock::now() < limit && kill(pid, 0) == 0)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
    kill(pid, sig);
    return wait_status(pid);
}

class resume_run : public ::testing::TestWithParam<resume_case> {};

// A small run of two replications of avoid in dir with more actions.
run_result run_small(std::vector<std::string> more, const std::string& dir)
{
    std::vector<std::string> argv{"tarsimel-run", "--set", "ngenerations=4", "--set", "nreprod=3",      "--set",
                                  "noffspring=2", "--set", "nsweeps=50",     "--set", "nreplications=2"};
    argv.insert(argv.end(), more.begin(), more.end());
    return run_program(argv, dir);
}

TEST_P(resume_run, a_stopped_or_killed_run_resumed_gives_every_file_of_one_never_stopped)
{
    const resume_case& c = GetParam();
    example_dir base(c.example);
    if (c.two_worlds)
        fs::copy_file(base.file("world1.env"), base.file("world2.env"));
    const int ngenerations = 8;
    // The kill points, from a fixed seed: the test is the same every time.
    std::mt19937 draw(std::hash<std::string>{}(c.example) + (c.two_worlds ? 1 : 0));
    const int seed0 = 1;
    const int nreplications = std::find(c.sets.begin(), c.sets.end(), "nreplications=1") != c.sets.end() ? 1 : 2;

    struct mode {
        const char* name;
        std::vector<std::string> evolve; // the action and its options
        bool alone;                      // replications one by one, then merge-stats
    };
    const mode modes[] = {
        {"sequence", {"evolve"}, false},
        {"four at a time", {"evolve", "--jobs", "4"}, false},
        {"replications alone", {}, true},
    };
    for (const mode& m : modes) {
        SCOPED_TRACE(m.name);
        // the run never stopped
        temp_experiment_dir reference("tarsimel-resume-ref");
        fs::copy(base.path(), reference.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        auto finish = [&](const std::string& dir) {
            if (m.alone && nreplications > 1) {
                run_result r = run_program(with_sets(c, {"merge-stats"}), dir);
                ASSERT_EQ(r.status, 0) << r.err;
            }
            if (c.master) {
                run_result r = run_program(with_sets(c, {"master"}), dir);
                ASSERT_EQ(r.status, 0) << r.err;
            }
        };
        if (m.alone) {
            for (int k = 0; k < nreplications; ++k) {
                run_result r =
                    run_program(with_sets(c, {"evolve", "--replication", std::to_string(k)}), reference.path());
                ASSERT_EQ(r.status, 0) << r.err;
            }
        } else {
            run_result r = run_program(with_sets(c, m.evolve), reference.path());
            ASSERT_EQ(r.status, 0) << r.err;
        }
        finish(reference.path());

        for (int sig : {SIGTERM, SIGKILL}) {
            SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGKILL");
            temp_experiment_dir dir("tarsimel-resume");
            fs::copy(base.path(), dir.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
            auto point = [&] { return static_cast<size_t>(1 + draw() % (ngenerations - 1)); };
            auto delay = [&] { return static_cast<int>(draw() % 3000); };
            // A stop is status 0; a SIGTERM before the handlers are in
            // place ends the program as SIGKILL does.
            auto expected = [sig](int status) { return status == 0 || status == 128 + sig; };
            if (m.alone) {
                // Each task stopped at its own moment, and each resumed.
                for (int k = 0; k < nreplications; ++k) {
                    const auto task = with_sets(c, {"evolve", "--replication", std::to_string(k)});
                    const int status = interrupted(task, dir.path(), sig, seed0 + k, point(), delay());
                    EXPECT_TRUE(expected(status)) << status;
                }
                for (int k = 0; k < nreplications; ++k) {
                    run_result r = run_program(with_sets(c, {"evolve", "--replication", std::to_string(k), "--resume"}),
                                               dir.path());
                    ASSERT_EQ(r.status, 0) << r.err;
                }
            } else {
                // Stopped in a drawn seed: in sequence the first leaves the
                // second unstarted, the second leaves the first finished
                // (its rows go into stat.fit from its checkpoint); four at
                // a time both are on their way.
                const int seed = seed0 + static_cast<int>(draw() % static_cast<unsigned>(nreplications));
                const int status = interrupted(with_sets(c, m.evolve), dir.path(), sig, seed, point(), delay());
                EXPECT_TRUE(expected(status)) << status;
                std::vector<std::string> resume = m.evolve;
                resume.push_back("--resume");
                run_result r = run_program(with_sets(c, resume), dir.path());
                ASSERT_EQ(r.status, 0) << r.err;
                EXPECT_NE(r.err.find("done"), std::string::npos) << r.err;
            }
            finish(dir.path());
            expect_same_files(reference.path(), dir.path());
        }
    }
}

// Short runs: a few generations of a small population.
std::vector<std::string> small(std::vector<std::string> more, const char* popsize_sets = "nreprod=3")
{
    std::vector<std::string> sets{"ngenerations=8", popsize_sets, "noffspring=2", "nsweeps=120"};
    sets.insert(sets.end(), more.begin(), more.end());
    return sets;
}

INSTANTIATE_TEST_SUITE_P(
    examples, resume_run,
    ::testing::Values(resume_case{"avoid", small({"nreplications=2"}), false, false},
                      resume_case{"avoid", small({"nreplications=2", "nworlds=2"}), false, true},
                      resume_case{"hebbian", small({"nreplications=2"}), false, false},
                      // its teaching error goes to one file for all seeds
                      resume_case{"autoteach", small({"nreplications=1", "saveerror=20"}), false, false},
                      resume_case{"pursuit", small({"nreplications=2", "nepochs=4", "oppgens=4"}, "nreprod=2"), true,
                                  false},
                      resume_case{"cleaning", small({"nreplications=2"}), false, false},
                      resume_case{"homing", small({"nreplications=2"}), false, false}),
    [](const ::testing::TestParamInfo<resume_case>& info) {
        return std::string(info.param.example) + (info.param.two_worlds ? "_two_worlds" : "");
    });

// What a resume refuses, with status 1 and nothing written: no checkpoint,
// one of another seed or configuration, and a file it knows gone short.
TEST(resume_cli, a_checkpoint_that_is_not_this_runs_is_refused_naming_the_file_and_the_difference)
{
    example_dir base("avoid");

    // no checkpoint at all
    {
        run_result r = run_small({"evolve", "--resume"}, base.path());
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("Warning: there is no checkpoint to resume from"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("ckptS1.txt: No such file or directory"), std::string::npos) << r.err;
        r = run_small({"evolve", "--replication", "1", "--resume"}, base.path());
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("no checkpoint to resume replication 1 (seed 2) from"), std::string::npos) << r.err;
        EXPECT_FALSE(file_exists(base.file("statS1.fit")));
        EXPECT_FALSE(file_exists(base.file("statS2.fit")));
    }
    ASSERT_EQ(run_small({"evolve"}, base.path()).status, 0);

    struct refusal {
        const char* name;
        std::vector<std::string> argv;
        void (*spoil)(const temp_experiment_dir&);
        const char* detail;
    };
    const refusal cases[] = {
        {"another seed's checkpoint",
         {"evolve", "--replication", "1", "--resume"},
         [](const temp_experiment_dir& d) {
             fs::copy_file(d.file("ckptS1.txt"), d.file("ckptS2.txt"), fs::copy_options::overwrite_existing);
         },
         "ckptS2.txt: the checkpoint of seed 1, not of seed 2"},
        {"another population size",
         {"--set", "noffspring=3", "evolve", "--resume"},
         nullptr,
         "ckptS1.txt: made with a population of 6, this run's is 9"},
        {"another network",
         {"--set", "nhiddens=5", "evolve", "--resume"},
         nullptr,
         "ckptS1.txt: made with a network of"},
        // robot.cf edited, or another --set
        {"another parameter", {"--set", "mutation=7", "evolve", "--resume"}, nullptr, nullptr},
        {"a checkpoint cut short",
         {"evolve", "--resume"},
         [](const temp_experiment_dir& d) {
             const std::string ck = read_file(d.file("ckptS1.txt"));
             write_file(d.file("ckptS1.txt"), ck.substr(0, ck.size() / 2));
         },
         "ckptS1.txt: "},
        {"a file gone short",
         {"evolve", "--replication", "0", "--resume"},
         [](const temp_experiment_dir& d) {
             // an unfinished checkpoint of seed 1 that knows a longer file
             std::string ck = read_file(d.file("ckptS1.txt"));
             const std::string from = "finished 1";
             ck.replace(ck.find(from), from.size(), "finished 0");
             write_file(d.file("ckptS1.txt"), ck);
             write_file(d.file("statS1.fit"), "1\n");
         },
         "statS1.fit: 2 bytes, shorter than the"},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.name);
        temp_experiment_dir dir("tarsimel-resume-refused");
        fs::copy(base.path(), dir.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        if (c.spoil)
            c.spoil(dir);
        const auto before = files_of(dir.path());
        run_result r = run_small(c.argv, dir.path());
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("Warning: cannot resume replication"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
        if (c.detail)
            EXPECT_NE(r.err.find(c.detail), std::string::npos) << r.err;
        else
            EXPECT_NE(r.err.find("made with other parameters than this run's"), std::string::npos) << r.err;
        EXPECT_TRUE(files_of(dir.path()) == before);
    }

    // A finished run resumed writes nothing.
    {
        const auto before = files_of(base.path());
        std::vector<fs::file_time_type> times;
        for (const auto& f : before)
            times.push_back(fs::last_write_time(base.file(f.first)));
        run_result r = run_small({"evolve", "--resume"}, base.path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("files written"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("done after generation 3 (seed 2)"), std::string::npos) << r.err;
        EXPECT_TRUE(files_of(base.path()) == before);
        size_t k = 0;
        for (const auto& f : before)
            EXPECT_TRUE(fs::last_write_time(base.file(f.first)) == times[k++]) << f.first;
    }
    // --resume goes on with the files, --overwrite replaces them
    EXPECT_EQ(run_small({"--overwrite", "evolve", "--resume"}, base.path()).status, 2);
}

} // namespace

// A seed killed while it wrote its first checkpoint has none to resume
// from and starts again; what the kill left under temporary names goes,
// and only the seed's own.
TEST(resume_cli, a_seed_killed_before_its_first_checkpoint_leaves_no_temporary)
{
    example_dir base("avoid");
    temp_experiment_dir reference("tarsimel-resume-ref");
    fs::copy(base.path(), reference.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    ASSERT_EQ(run_small({"evolve"}, reference.path()).status, 0);

    ASSERT_EQ(run_small({"evolve"}, base.path()).status, 0);
    for (const std::string& name : entry_names(base.path()))
        if (name.find("S2.") != std::string::npos || name == "stat.fit")
            fs::remove(base.file(name));
    for (const char* left : {".ckptS2.txt.AbC123", ".G0P0S2.gen.XyZ789", ".statS2.exact.Q1w2E3"})
        write_file(base.file(left), "half written");
    write_file(base.file(".world1.env.KeEp01"), "not a seed's");

    run_result r = run_small({"evolve", "--resume"}, base.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(file_exists(base.file(".world1.env.KeEp01")));
    fs::remove(base.file(".world1.env.KeEp01"));
    expect_same_files(reference.path(), base.path());
}
