/*
 * Runs single lifetimes through evaluate and checks their cycles, crashes, worlds, stops, hooks
 * and memory use. A test first calls setup with a configuration text, which prepares the
 * experiment and attaches the recorder, and only then adds start positions or genes, since these
 * go into the prepared worlds and stores. During evaluate the hook stores a record after each
 * robot's cycle; the tests read those records along with the state left in the arena and the
 * fitness store.
 */
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "evo/lifetime.h"
#include "net/individual.h"
#include "sim/motion.h"
#include "support/counting_alloc.h"
#include "support/support.h"

namespace {

// Values are copied out because the arena goes on changing with the next cycle; cycle comes from
// the arena's sweep and world from its cworld.
struct cycle_record {
    int epoch, cycle, pop, world;
    float x, y;
    double fitness;
};

struct recorder : run_hooks {
    std::vector<cycle_record> cycles;
    // stop once this (epoch, cycle) is reached, when set
    int stop_epoch = -1, stop_cycle = -1;
    // Not owned; while it is null the recorder only records and the two stop numbers have no
    // effect.
    std::atomic<int>* stop = nullptr;
    void cycle_done(const experiment& ex, int p) override
    {
        const individual& ind = ex.ar.pind[p];
        // The record is stored before the stop is raised, so the stopping cycle is itself the last
        // one recorded.
        cycles.push_back({ex.ar.epoch, ex.ar.sweep, p, ex.ar.cworld, ind.x, ind.y, ind.fitness});
        if (stop && ex.ar.epoch == stop_epoch && ex.ar.sweep == stop_cycle)
            stop->store(1);
    }
};

class lifetime_test : public message_test {
protected:
    // The experiment is made only after the base fixture has been set up. The lower-case setup
    // below is a separate step that each test calls with its own configuration.
    void SetUp() override
    {
        message_test::SetUp();
        ex = make_experiment();
    }
    void setup(const std::string& cf, float width = 500, float height = 500)
    {
        setup_experiment(*ex, cf, width, height);
        ex->hooks = &rec;
    }
    // A start position of world k facing a direction.
    void add_start(int k, float x, float y, float dir)
    {
        // Appends to the world's start list, so calls add up and nstarts stays the number of
        // entries in use.
        world& w = ex->ar.worlds[k];
        w.starts[w.nstarts++] = {x, y, dir, {0, 0}};
    }
    // Genes 0 give the largest weights: every output near 1, full speed ahead.
    void full_speed_genome(int p, int slot)
    {
        int* genes = ex->gs.slot(p, slot);
        for (int k = 0; k < ex->ar.pind[p].ngenes; ++k)
            genes[k] = 0;
    }
    scoped_temp_dir dir;
    std::unique_ptr<experiment> ex;
    recorder rec;
};

TEST_F(lifetime_test, no_cycles_no_fitness)
{
    // There are 2 epochs of 0 cycles, so the epochs x cycles divisor seen in the stop test would
    // be 0; the stored fitness must still come out as 0.0.
    setup("N1 B1 C2\n8 M L2 F1\nG1 R1\ne2 s0\n\n");
    evaluate(*ex, 0, 0, 1, auto_opponent);
    EXPECT_TRUE(rec.cycles.empty());
    EXPECT_EQ(ex->gs.popfit[0][1], 0.0);
}

TEST_F(lifetime_test, timelap_moves_several_steps_per_cycle_with_the_same_outputs)
{
    // In a box 5000 wide, three steps from the middle reach no wall, so the plain replay below
    // needs no crash handling.
    setup("N1 B1 C1\n8 M L2 F1\nG1 R1\ne1 s1 L3 T\n\n", 5000, 5000);
    add_start(0, 2500, 2500, 30);
    evaluate(*ex, 0, 0, 0, auto_opponent);
    ASSERT_EQ(rec.cycles.size(), 1u);

    // replay three steps from the start with the outputs of that cycle
    const individual& lived = ex->ar.pind[0];
    // The replay moves a copy in an arena of its own, leaving the lived robot intact for
    // comparison. The copy carries the final pose, so the start pose has to be put back.
    auto replay = std::make_unique<arena>();
    replay->pind[0] = lived;
    replay->pind[0].x = 2500;
    replay->pind[0].y = 2500;
    replay->pind[0].dir = 30;
    // The outputs are read once, outside the loop: the three moves of a cycle share them, and the
    // network is not run in between.
    float left = effective_output(lived, 0), right = effective_output(lived, 1);
    for (int t = 0; t < 3; ++t)
        move_robot(*replay, 0, left, right, ex->tables.motor);
    EXPECT_EQ(lived.x, replay->pind[0].x);
    EXPECT_EQ(lived.y, replay->pind[0].y);
    EXPECT_EQ(lived.dir, replay->pind[0].dir);
}

TEST_F(lifetime_test, a_crash_puts_the_robot_back_and_scores_nothing)
{
    setup("N1 B1 C1\n8 M L2 F1\nG1 R1\ne2 s5 T\n\n");
    // 6.5 from the wall, heading into it at full speed
    add_start(0, 34.0f, 250, 180);
    full_speed_genome(0, 0);
    evaluate(*ex, 0, 0, 0, auto_opponent);
    // All 2 x 5 cycles run: without the stop option a crash does not shorten the epoch. The robot
    // is put back at x = 34 each time and hits the wall again in the next cycle.
    ASSERT_EQ(rec.cycles.size(), 10u);
    for (const cycle_record& c : rec.cycles) {
        EXPECT_EQ(c.x, 34.0f);
        EXPECT_EQ(c.y, 250.0f);
        EXPECT_EQ(c.fitness, 0.0);
    }
    EXPECT_EQ(ex->ar.pind[0].speed_left, 0.0f);
}

TEST_F(lifetime_test, a_crash_with_stopcrash_ends_the_epoch)
{
    // The added c ends an epoch at its first crash. The crashing cycle still counts and is
    // reported, so two epochs give 2 cycles instead of 10.
    setup("N1 B1 C1\n8 M L2 F1\nG1 R1\ne2 s5 T c\n\n");
    add_start(0, 34.0f, 250, 180);
    full_speed_genome(0, 0);
    evaluate(*ex, 0, 0, 0, auto_opponent);
    ASSERT_EQ(rec.cycles.size(), 2u);
    EXPECT_EQ(rec.cycles[0].epoch, 0);
    EXPECT_EQ(rec.cycles[1].epoch, 1);
    EXPECT_EQ(ex->ar.pind[0].lifecycles, 2);
}

TEST_F(lifetime_test, worlds_cycle_over_epochs_and_evaluations)
{
    setup("N1 B1 C2\n8 M L2 F1\nG1 R1\ne3 s1 T w2\n\n");
    // World 1 gets a box of its own size and a start of its own, as the second epoch takes place
    // there.
    make_walled_box(ex->ar.worlds[1], 600, 600);
    add_start(0, 250, 250, 0);
    add_start(1, 300, 300, 0);
    evaluate(*ex, 0, 0, 0, auto_opponent);
    ASSERT_EQ(rec.cycles.size(), 3u);
    EXPECT_EQ(rec.cycles[0].world, 0);
    EXPECT_EQ(rec.cycles[1].world, 1);
    EXPECT_EQ(rec.cycles[2].world, 0);
    // The epochs used worlds 0, 1 and 0, and the index has already moved on, so the next
    // evaluation would begin in world 1 instead of starting over at 0.
    EXPECT_EQ(ex->ar.cworld, 1);
}

TEST_F(lifetime_test, a_stop_ends_the_epoch_after_its_cycle_and_no_further_epoch_runs)
{
    setup("N1 B1 C2\n8 M L2 F1\nG1 R1\ne5 s10\n\n", 2000, 2000);
    // The hook raises the run's own stop flag from inside the lifetime, at cycle 3 of epoch 2.
    rec.stop = &ex->run.stop_requested;
    rec.stop_epoch = 2;
    rec.stop_cycle = 3;
    evaluate(*ex, 0, 0, 0, auto_opponent);
    // Two full epochs of 10 cycles plus cycles 0 to 3 of the third make 24.
    EXPECT_EQ(ex->ar.pind[0].lifecycles, 24);
    EXPECT_EQ(rec.cycles.back().epoch, 2);
    EXPECT_EQ(rec.cycles.back().cycle, 3);
    // The divisor remains the configured 5 x 10 = 50 and not the 24 cycles lived, so a stopped
    // lifetime is scored on the same scale as a full one.
    EXPECT_DOUBLE_EQ(ex->gs.popfit[0][0], ex->ar.pind[0].fitness / 50.0);
}

TEST_F(lifetime_test, population_zero_completes_its_cycle_before_population_one)
{
    setup("N2 B1 C2\n8 M L2 F1\n8 M L2 F1\nG1 R1\ne1 s3\n\n", 1000, 1000);
    evaluate(*ex, 0, 0, 0, auto_opponent);
    ASSERT_EQ(rec.cycles.size(), 6u);
    // Three cycles of two robots give the order 0, 1, 0, 1, 0, 1; records grouped by population
    // would fail here.
    for (size_t k = 0; k < rec.cycles.size(); ++k)
        EXPECT_EQ(rec.cycles[k].pop, static_cast<int>(k % 2));
}

TEST_F(lifetime_test, same_seed_same_lifetime)
{
    const char* cf = "N1 B2 C2\n8 M L3 H3 F1\nG1 R1\ne3 s50 n0.05 A\n\n";
    setup(cf);
    ex->ar.worlds[0].nrounds = 2;
    ex->ar.worlds[0].round_radius = 20;
    ex->ar.worlds[0].rounds[0] = {150, 150};
    ex->ar.worlds[0].rounds[1] = {350, 300};
    auto run = [&](experiment& e) {
        // The configuration includes noise, so the random state must be the same at the start of
        // both runs. The second run reuses the same experiment, so anything the first left in the
        // arena that influenced a lifetime would show as a difference.
        e.ar.rand_state = 7;
        for (int i = 0; i < e.par.popsize; ++i)
            evaluate(e, 0, 0, i, auto_opponent);
    };
    run(*ex);
    std::vector<cycle_record> first = rec.cycles;
    rec.cycles.clear();
    run(*ex);
    // Must stop the test on a mismatch, because the loop below indexes both lists by the length of
    // the first.
    ASSERT_EQ(first.size(), rec.cycles.size());
    for (size_t k = 0; k < first.size(); ++k) {
        EXPECT_EQ(first[k].x, rec.cycles[k].x);
        EXPECT_EQ(first[k].y, rec.cycles[k].y);
        EXPECT_EQ(first[k].fitness, rec.cycles[k].fitness);
    }
}

// Checks after every cycle that network 2's activations are those of a
// fresh pass on the cycle's inputs, and counts the cycles whose inputs were
// the previous cycle's.
struct teacher_check : run_hooks {
    // The hook sees the experiment as const, so the fresh pass runs on this copy and leaves the
    // robot alone.
    individual fresh;
    std::vector<float> last;
    // The first two count cycles, whereas wrong counts differing layers and can grow by more than
    // one per cycle. The first cycle counts as changed, since last is still empty.
    int repeated = 0, changed = 0, wrong = 0;
    void cycle_done(const experiment& ex, int p) override
    {
        const individual& ind = ex.ar.pind[p];
        const int n = ind.layer_descp[0];
        std::vector<float> inputs(ex.ar.inputs, ex.ar.inputs + n);
        (inputs == last ? repeated : changed) += 1;
        last = inputs;
        // The whole record is copied first, then layer 0 of network 2 gets this cycle's inputs; in
        // the other order the copy would overwrite them.
        fresh = ind;
        std::copy(inputs.begin(), inputs.end(), fresh.layerp2[0].begin());
        forward_net2(fresh);
        // Starts at layer 1 because layer 0 holds the inputs just copied in. The comparison is by
        // bytes, so even a difference between 0.0 and -0.0 counts.
        for (int l = 1; l < ind.nlayers; ++l)
            if (std::memcmp(fresh.layerp2[l].data(), ind.layerp2[l].data(), ind.layerp2[l].size() * sizeof(float)))
                ++wrong;
    }
};

// Under auto-teaching network 1 learns every cycle, network 2 never: its
// pass is left out while the inputs stay the same, and its activations are
// still a fresh pass's, in a robot far from the walls and near them.
TEST_F(lifetime_test, the_teacher_network_is_kept_while_the_inputs_stay_the_same)
{
    setup("N1 B3 C2\n8 M L3 H4 A F1\nG1 R1\ne2 s300\n\n", 300, 300);
    teacher_check check;
    ex->hooks = &check;
    for (int i = 0; i < 3; ++i)
        evaluate(*ex, 0, 0, i, auto_opponent);
    // The checker is local to this test, so it is detached before the experiment could call it
    // again.
    ex->hooks = nullptr;
    EXPECT_EQ(check.wrong, 0);
    // Both counts must be above 0, or the run would have exercised only one of the two paths,
    // keeping the activations or computing them anew.
    EXPECT_GT(check.repeated, 0);
    EXPECT_GT(check.changed, 0);
}

TEST_F(lifetime_test, a_lifetime_allocates_nothing)
{
    setup("N2 B2 C2\n8 l b n m M G h L3 H6 W F6\n8 l o e M L3 H4 A F1\nG1 R1\ne2 s100 n0.05 A C\n\n");
    // The recorder grows a vector in every cycle, and those allocations would be counted as the
    // lifetime's own.
    ex->hooks = nullptr;
    world& w = ex->ar.worlds[0];
    w.nsrounds = 3;
    w.sround_radius = 12.5f;
    w.nrounds = 1;
    w.round_radius = 20;
    w.nlights = 1;
    w.lights[0] = {250, 250};
    w.nfoodzones = 1;
    w.foodzones[0] = {100, 100, 40};
    evaluate(*ex, 0, 0, 0, auto_opponent); // first use: any lazy set-up happens here
    allocations = 0;
    counting = true;
    evaluate(*ex, 0, 0, 1, auto_opponent);
    evaluate(*ex, 0, 1, 2, auto_opponent);
    // Counting ends before the check, so that nothing the test framework allocates is included.
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
}

} // namespace

namespace {

// Counts the per-cycle events.
struct cycle_counter : chained_hooks {
    // The overrides only count and pass nothing on, which suits a hook at the end of the chain.
    int done = 0, moved = 0, views = 0;
    void cycle_done(const experiment&, int) override { ++done; }
    void robots_moved(experiment&) override { ++moved; }
    void cycle_views(experiment&, int) override { ++views; }
};

} // namespace

TEST_F(lifetime_test, hooks_that_follow_no_cycle_hear_of_none_unless_a_hook_before_them_does)
{
    setup("N1 B1 C1\n8 M L2 F1\nG1 R1\ne2 s5\n\n");
    for (bool front_per_cycle : {false, true}) {
        SCOPED_TRACE(front_per_cycle);
        cycle_counter counter;
        // The counter itself asks for no cycle events, so what it receives depends entirely on the
        // hook in front of it.
        counter.per_cycle = false;
        // the progress line behind the views, as in pictures of a run
        chained_hooks front;
        front.per_cycle = front_per_cycle;
        front.next = &counter;
        ex->hooks = &front;
        evaluate(*ex, 0, 0, 0, auto_opponent);
        // If neither hook follows cycles, the events are not sent at all. If the front one does,
        // it hands each on to the counter: 2 epochs x 5 cycles = 10 of each kind.
        const int cycles = front_per_cycle ? 10 : 0;
        EXPECT_EQ(counter.done, cycles);
        EXPECT_EQ(counter.moved, cycles);
        EXPECT_EQ(counter.views, cycles);
    }
}
