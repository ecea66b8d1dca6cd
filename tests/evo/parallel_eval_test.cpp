// The commit pass of the individuals evaluated on threads: it takes the
// evaluations whose guessed start was right and evaluates again those whose
// start was guessed wrong; either way the run ends as the sequential one.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "evo/evolve.h"
#include "evo/experiment.h"
#include "evo/genomes.h"
#include "evo/parallel_eval.h"
#include "run/startup.h"
#include "support/support.h"

namespace {

struct variant {
    const char* example;
    void (*change)(params&);
    bool guesses_wrong; // the re-run path must be taken
};

struct outcome {
    thread_counts counts;
    uint32_t rand_state = 0;
    std::string fitness;
    std::vector<int> genomes;
};

outcome run(const variant& v, int threads)
{
    scoped_temp_dir dir;
    copy_example(v.example, dir.path());
    auto ex = std::make_unique<experiment>();
    startup(*ex);
    ex->par.ngenerations = 2;
    ex->par.nsweeps = 100;
    v.change(ex->par);
    ex->threads = threads;
    ex->ar.rand_state = static_cast<uint32_t>(ex->par.seed);
    randomize_genomes(*ex);
    evolve(*ex);
    outcome o;
    o.counts = ex->thread_work;
    o.rand_state = ex->ar.rand_state;
    o.fitness = read_file("FitP0S" + std::to_string(ex->par.seed) + ".txt");
    // Both populations' genomes, the second one's empty without co-evolution.
    o.genomes = ex->gs.genome[0];
    o.genomes.insert(o.genomes.end(), ex->gs.genome[1].begin(), ex->gs.genome[1].end());
    return o;
}

class parallel_eval : public testing::TestWithParam<variant> {};

TEST_P(parallel_eval, takes_right_guesses_and_evaluates_wrong_ones_again)
{
    const variant& v = GetParam();
    const outcome seq = run(v, 1);
    EXPECT_EQ(seq.counts.taken + seq.counts.rerun, 0);
    const outcome par = run(v, 4);
    EXPECT_EQ(par.fitness, seq.fitness);
    EXPECT_EQ(par.rand_state, seq.rand_state);
    EXPECT_TRUE(par.genomes == seq.genomes);
    EXPECT_GT(par.counts.taken, 0);
    if (v.guesses_wrong)
        EXPECT_GT(par.counts.rerun, 2);
    else
        EXPECT_LE(par.counts.rerun, 2); // the first individuals set fitnorm
}

INSTANTIATE_TEST_SUITE_P(variants, parallel_eval,
                         testing::Values(variant{"avoid", [](params&) {}, false},
                                         variant{"cleaning", [](params&) {}, false},
                                         variant{"avoid", [](params& p) { p.noise = 0.05f; }, false},
                                         // Without noise a stop on crash draws nothing: the guesses hold.
                                         variant{"avoid", [](params& p) { p.stopcrash = 1; }, false},
                                         variant{"avoid",
                                                 [](params& p) {
                                                     p.stopcrash = 1;
                                                     p.noise = 0.05f;
                                                 },
                                                 true},
                                         variant{"cleaning", [](params& p) { p.targetreappears = 1; }, true},
                                         // Two robots: a start pose is drawn again where it meets
                                         // the other robot as the lifetime before left it.
                                         variant{"pursuit", [](params& p) { p.nepochs = 4; }, true},
                                         variant{"cleaning", [](params& p) { p.randsround = 0; }, true}));

// Co-evolution: a set-up after the first that comes out otherwise than
// guessed (a start pose drawn again where it meets the other robot) is
// reported while the individual is evaluated, and the individuals after it
// are guessed again from it: few are evaluated again in sequence, those
// whose first set-up came out otherwise.
TEST(parallel_eval, guesses_again_from_a_set_up_drawn_otherwise)
{
    const variant v{"pursuit", [](params& p) { p.ngenerations = 4; }, true};
    const outcome seq = run(v, 1);
    for (int threads : {2, 5}) {
        const outcome par = run(v, threads);
        EXPECT_EQ(par.fitness, seq.fitness);
        EXPECT_EQ(par.rand_state, seq.rand_state);
        EXPECT_TRUE(par.genomes == seq.genomes);
        const long all = par.counts.taken + par.counts.rerun;
        EXPECT_GT(par.counts.rerun, 0);
        EXPECT_LT(par.counts.rerun * 10, all) << par.counts.rerun << " of " << all << " on " << threads << " threads";
    }
}

// The workers keep their copy of the sample tables from one population to
// the next: tables changed in between (an object sampled, a model loaded)
// must reach them.
TEST(parallel_eval, tables_changed_between_populations_reach_the_workers)
{
    auto second_generation = [](int threads, bool change) {
        scoped_temp_dir dir;
        copy_example("avoid", dir.path());
        auto ex = std::make_unique<experiment>();
        startup(*ex);
        ex->par.ngenerations = 1;
        ex->par.nsweeps = 100;
        ex->threads = threads;
        ex->ar.rand_state = static_cast<uint32_t>(ex->par.seed);
        randomize_genomes(*ex);
        evolve(*ex);
        if (change)
            for (int& v : ex->tables.wall.rows)
                v /= 4;
        evolve(*ex);
        return ex->gs.popfit[0];
    };
    const std::vector<double> seq = second_generation(1, true);
    EXPECT_TRUE(second_generation(3, true) == seq);
    EXPECT_FALSE(second_generation(3, false) == seq);
}

// What the threads cannot follow is evaluated in sequence.
TEST(parallel_eval, stays_in_sequence_for_one_thread_a_tournament_or_the_real_robot)
{
    auto ex = make_experiment();
    ex->par.popsize = 10;
    ex->par.npops = 1;
    ex->par.timelap = 1;
    ex->threads = 4;
    EXPECT_TRUE(threads_usable(*ex));
    ex->threads = 1;
    EXPECT_FALSE(threads_usable(*ex));
    ex->threads = 4;
    ex->run.mastermode = 1;
    EXPECT_FALSE(threads_usable(*ex));
    ex->run.mastermode = 0;
    ex->par.real_robot = 1;
    EXPECT_FALSE(threads_usable(*ex));
    ex->par.real_robot = 0;
    ex->ar.pind[0].autoteach = 1;
    ex->par.saveerror = 100;
    EXPECT_FALSE(threads_usable(*ex));
    ex->par.saveerror = 0;
    EXPECT_TRUE(threads_usable(*ex));
    run_hooks follows; // follows cycles
    ex->hooks = &follows;
    EXPECT_FALSE(threads_usable(*ex));
}

} // namespace
