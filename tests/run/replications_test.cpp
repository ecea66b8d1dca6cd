/*
 * Runs the replications of one small evolution in sequence and on three threads, and requires the
 * same files, statistics and random state from both. Each test prepares an experiment with
 * setup_experiment and passes it to run_replications with a plan whose jobs sets how many run side
 * by side. Two further tests stop a run from another thread and log through a hook which seed each
 * generation ran with.
 */
#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "evo/experiment.h"
#include "evo/hooks.h"
#include "run/replications.h"
#include "support/support.h"

namespace {

// Seeds 5 to 8, from R5 and N4, with three generations of 2 times 3 individuals.
const char small_run[] = "N1 B2 C3\n8 M L2 F1\nG3 R5 N4\ne2 s120\n\n";

std::map<std::string, std::string> result_files(const std::vector<std::string>& names)
{
    std::map<std::string, std::string> files;
    // A missing file is left out and not an error, so callers must compare the number of files.
    for (const std::string& n : names)
        if (file_exists(n))
            files[n] = read_file(n);
    return files;
}

std::vector<std::string> names_of_a_run()
{
    std::vector<std::string> names = {"stat.fit"};
    // Five files for each of the four seeds, with stat.fit, make 21 names. The seeds must match
    // those of small_run.
    for (int s = 5; s < 9; ++s)
        for (const char* pattern : {"statS%d.fit", "FitP0S%d.txt", "B1P0S%d.gen", "G0P0S%d.gen", "G2P0S%d.gen"}) {
            char name[64];
            std::snprintf(name, sizeof name, pattern, s);
            names.push_back(name);
        }
    return names;
}

class replications_test : public message_test {
protected:
    scoped_temp_dir dir;
};

// Threads each on a record of their own, in the same process: the files and
// the record left behind are those of the run in sequence.
TEST_F(replications_test, threads_give_the_sequential_files_and_end_state)
{
    auto seq = make_experiment();
    setup_experiment(*seq, small_run);
    ASSERT_TRUE(run_replications(*seq, replication_plan{}));
    const auto expected = result_files(names_of_a_run());
    ASSERT_EQ(expected.size(), names_of_a_run().size());
    // The first run's files are removed so that the second cannot pass on leftovers.
    for (const auto& f : expected)
        std::remove(f.first.c_str());

    auto par = make_experiment();
    setup_experiment(*par, small_run);
    replication_plan plan;
    plan.jobs = 3;
    ASSERT_TRUE(run_replications(*par, plan));
    EXPECT_TRUE(result_files(names_of_a_run()) == expected);
    EXPECT_FALSE(file_exists("statS5.exact")) << "only a replication run alone leaves its exact statistics";
    EXPECT_EQ(par->par.seed, 5);
    EXPECT_EQ(par->gs.genome[0], seq->gs.genome[0]);
    // Exact equality: the state left behind must not depend on which thread finished last.
    EXPECT_EQ(par->ar.rand_state, seq->ar.rand_state);
    for (int g = 0; g < 3; ++g)
        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(par->stats.statsum[g][c], seq->stats.statsum[g][c]);
            EXPECT_EQ(par->stats.statcurve[g][c], seq->stats.statcurve[g][c]);
        }
}

TEST_F(replications_test, a_stop_from_another_thread_ends_them_all)
{
    auto ex = make_experiment();
    setup_experiment(*ex, "N1 B2 C3\n8 M L2 F1\nG100000 R1 N6\ne2 s120\n\n");
    std::thread stopper([&] {
        // With three jobs, statS3.fit shows that the third replication has begun; 100000
        // generations keep it from ending by itself before the stop.
        while (!file_exists("statS3.fit"))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ex->run.stop_requested = 1;
    });
    replication_plan plan;
    plan.jobs = 3;
    ASSERT_TRUE(run_replications(*ex, plan));
    stopper.join();
    // The run clears the request on its way out, so the record is ready for another run.
    EXPECT_EQ(ex->run.stop_requested.load(), 0);
    EXPECT_FALSE(file_exists("stat.fit"));
    EXPECT_FALSE(file_exists("statS4.fit")) << "no replication starts after the stop";
}

// The seed each generation reports, and what the parameters said then.
struct seed_log : run_hooks {
    std::vector<std::pair<int, int>> seen; // (now.seed, par.seed)
    void generation_done(const experiment& ex, int) override { seen.push_back({ex.now.seed, ex.par.seed}); }
};

// The replications run their seeds from the run record: the parameters keep
// the first seed throughout, in sequence and on threads.
TEST_F(replications_test, the_seed_now_running_is_the_runs_not_the_parameters)
{
    for (int jobs : {1, 3}) {
        SCOPED_TRACE(jobs);
        auto ex = make_experiment();
        setup_experiment(*ex, small_run);
        ex->par.allepochs = 1;
        seed_log log;
        ex->hooks = &log;
        replication_plan plan;
        plan.jobs = jobs;
        ASSERT_TRUE(run_replications(*ex, plan));
        // Threads report in no fixed order, so the pairs are compared as multisets: 4 seeds times
        // 3 generations, 12 pairs, each with 5 as the parameter's seed.
        std::multiset<std::pair<int, int>> seen(log.seen.begin(), log.seen.end());
        std::multiset<std::pair<int, int>> want;
        for (int s = 5; s < 9; ++s)
            for (int g = 0; g < 3; ++g)
                want.insert({s, 5});
        EXPECT_EQ(seen, want);
        EXPECT_EQ(ex->par.seed, 5);
        EXPECT_EQ(ex->par.allepochs, 1);
        EXPECT_EQ(ex->now.allepochs, 0) << "an evolution shows no epochs side by side";
    }
}

} // namespace
