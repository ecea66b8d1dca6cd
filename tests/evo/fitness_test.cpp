/*
 * Checks the scoring of single cycles and the final normalisation on an arena filled in by hand,
 * without running a simulation. The individual's ffunction number picks the rule; a step adds to
 * fitness, may set the arena's fitnorm mode, and returns true when the epoch should end.
 * normalize_fitness then divides according to that mode. Fitness accumulates over calls, so tests
 * that reuse an individual reset it or count on the earlier sum.
 */
#include "evo/fitness.h"

#include <limits>

#include "support/support.h"

namespace {

class fitness_test : public message_test {
protected:
    void SetUp() override
    {
        message_test::SetUp();
        a = std::make_unique<arena>();
        par.npops = 1;
        // Two epochs of 500 cycles make a lifetime of 1000, from which the divisors in the tests
        // below follow.
        par.nepochs = 2;
        par.nsweeps = 500;
        ind().x = 100;
        ind().y = 100;
    }
    individual& ind(int p = 0) { return a->pind[p]; }
    void add_target_area_under_robot()
    {
        world& w = a->current_world();
        w.nfoodzones = 1;
        // The area is centred on the position SetUp gives the robot, so the robot is on it.
        w.foodzones[0] = {100, 100, 50};
    }
    std::unique_ptr<arena> a;
    params par;
};

TEST_F(fitness_test, obstacle_avoidance_rewards_straight_fast_motion_either_way)
{
    struct speed_case {
        float left, right, largest_ir;
        double increment;
    };
    // Equal speeds of 10 score 1 in either direction, opposite speeds score 0, and a largest
    // reading of 0.5 halves the score.
    const speed_case cases[] = {
        {10, 10, 0.0f, 1.0}, {-10, -10, 0.0f, 1.0}, {10, -10, 0.0f, 0.0}, {10, 10, 0.5f, 0.5}, {0, 0, 0.0f, 0.0},
    };
    ind().ffunction = 1;
    for (const speed_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << " " << c.right << " " << c.largest_ir);
        ind().fitness = 0;
        ind().speed_left = c.left;
        ind().speed_right = c.right;
        // Readings of the previous case are cleared so that ir[3] is the largest one.
        for (float& v : ind().ir)
            v = 0.0f;
        ind().ir[3] = c.largest_ir;
        EXPECT_FALSE(fitness_step(*a, 0, 0.0f, par));
        EXPECT_NEAR(ind().fitness, c.increment, 1e-12);
        EXPECT_EQ(a->fitnorm, 1);
    }
}

TEST_F(fitness_test, avoidance_takes_the_largest_reading_above_zero_wherever_it_is)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct readings_case {
        float ir[8];
        float largest;
    };
    const readings_case cases[] = {
        {{0.9f, 0.1f, 0, 0, 0, 0, 0, 0}, 0.9f},
        {{0, 0, 0, 0, 0, 0, 0.1f, 0.7f}, 0.7f},
        {{0.2f, 0.3f, 0.25f, 0.3f, 0.1f, 0.05f, 0.3f, 0.29f}, 0.3f},
        {{-0.5f, -0.1f, -0.0f, -1, -2, -3, -4, -5}, 0.0f},   // none above 0: 0
        {{nan, 0.4f, nan, 0.6f, nan, 0.2f, nan, nan}, 0.6f}, // a NaN is never the largest
        {{nan, nan, nan, nan, nan, nan, nan, nan}, 0.0f},
    };
    ind().ffunction = 1;
    ind().speed_left = ind().speed_right = 10; // (1 - largest) x 1 x 1
    for (const readings_case& c : cases) {
        ind().fitness = 0;
        for (int k = 0; k < 8; ++k)
            ind().ir[k] = c.ir[k];
        fitness_step(*a, 0, 0.0f, par);
        // Exact comparison needs the float widened to double first: 0.9f as a double is not the
        // double 0.9.
        EXPECT_EQ(ind().fitness, 1.0 - static_cast<double>(c.largest)) << c.largest;
    }
}

TEST_F(fitness_test, battery_runs_out_on_the_101st_cycle_outside_the_area)
{
    ind().ffunction = 7;
    ind().energy = 1.0f;
    ind().speed_left = ind().speed_right = 10;
    for (int c = 1; c <= 100; ++c)
        ASSERT_FALSE(fitness_step(*a, 0, 0.0f, par)) << "cycle " << c;
    // A small remainder is still left after 100 cycles, which is why one more cycle is needed.
    EXPECT_GT(ind().energy, 0.0f);
    EXPECT_TRUE(fitness_step(*a, 0, 0.0f, par));
    EXPECT_EQ(ind().energy, 0.0f);
    // The cycle that empties the battery is scored as well, so 101 cycles at 1 each.
    EXPECT_NEAR(ind().fitness, 101.0, 1e-9);

    // on the area the battery is recharged and nothing is scored
    add_target_area_under_robot();
    ind().fitness = 0;
    EXPECT_FALSE(fitness_step(*a, 0, 0.0f, par));
    EXPECT_EQ(ind().energy, 1.0f);
    EXPECT_EQ(ind().fitness, 0.0);
}

TEST_F(fitness_test, reaching_the_target_in_the_first_cycle_scores_the_whole_epoch)
{
    ind().ffunction = 8;
    add_target_area_under_robot();
    // Arriving at cycle 0 leaves all 500 cycles as the score, and dividing by the two epochs gives
    // 250.
    a->sweep = 0;
    EXPECT_TRUE(fitness_step(*a, 0, 0.0f, par));
    EXPECT_EQ(ind().fitness, 500.0);
    EXPECT_EQ(normalize_fitness(*a, 0, par), 250.0);
}

TEST_F(fitness_test, target_area_functions)
{
    add_target_area_under_robot();
    ind().ffunction = 2;
    EXPECT_FALSE(fitness_step(*a, 0, 0.0f, par));
    EXPECT_EQ(ind().fitness, 1.0);

    ind().ffunction = 3;
    ind().fitness = 0;
    // Function 3 scores at the last cycle alone: nothing at 10, but 1 at 499, which is nsweeps -
    // 1.
    a->sweep = 10;
    fitness_step(*a, 0, 0.0f, par);
    EXPECT_EQ(ind().fitness, 0.0);
    a->sweep = 499;
    fitness_step(*a, 0, 0.0f, par);
    EXPECT_EQ(ind().fitness, 1.0);
    EXPECT_EQ(a->fitnorm, 2);

    ind().ffunction = 9;
    ind().fitness = 0;
    // Set beforehand to show that function 9 leaves the mode as it finds it.
    a->fitnorm = 1;
    EXPECT_TRUE(fitness_step(*a, 0, 0.0f, par));
    EXPECT_EQ(ind().fitness, 1.0);
    EXPECT_EQ(a->fitnorm, 1); // keeps the mode set by another function
}

TEST_F(fitness_test, gripper_function_adds_the_result_and_ends_on_a_release_outside)
{
    ind().ffunction = 6;
    EXPECT_FALSE(fitness_step(*a, 0, 2.0f, par));
    EXPECT_TRUE(fitness_step(*a, 0, 10001.0f, par));
    // Both results are summed, 2 + 10001, including the one that ends the epoch.
    EXPECT_EQ(ind().fitness, 10003.0);
    EXPECT_EQ(a->fitnorm, 0);
    // With nobreak the same result no longer ends the epoch.
    par.nobreak = 1;
    EXPECT_FALSE(fitness_step(*a, 0, 10001.0f, par));
}

TEST_F(fitness_test, pursuit_and_evasion)
{
    par.npops = 2;
    par.nsweeps = 100;
    // Population 0 is the pursuer and population 1 the evader.
    ind(0).ffunction = 10;
    ind(1).ffunction = 11;
    pursuit_flags flags;

    a->sweep = 5;
    a->touched = 1;
    EXPECT_TRUE(pursuit_step(*a, 0, par, flags));
    EXPECT_TRUE(pursuit_step(*a, 1, par, flags));
    // A touch scores for the pursuer, gives the evader nothing and ends the epoch for both.
    EXPECT_EQ(ind(0).fitness, 1.0);
    EXPECT_EQ(ind(1).fitness, 0.0);

    a->touched = 0;
    // Cycle 99 is the last of 100, so an evader not touched by then scores 1.
    a->sweep = 99;
    EXPECT_FALSE(pursuit_step(*a, 1, par, flags));
    EXPECT_EQ(ind(1).fitness, 1.0);
    EXPECT_EQ(a->fitnorm, 2);

    // with stopcrash, a crash of one side scores for the other
    par.stopcrash = 1;
    a->sweep = 10;
    note_pursuit_crash(*a, 1, flags);
    EXPECT_TRUE(flags.evader_crash);
    pursuit_step(*a, 0, par, flags);
    // The point from the touch plus one for the evader's crash.
    EXPECT_EQ(ind(0).fitness, 2.0);
    // a crash while touching is not a crash of either side
    pursuit_flags touching;
    a->touched = 1;
    note_pursuit_crash(*a, 0, touching);
    EXPECT_FALSE(touching.pursuer_crash);
}

TEST_F(fitness_test, normalisation_modes)
{
    ind().fitness = 100.0;
    a->fitnorm = 0;
    EXPECT_EQ(normalize_fitness(*a, 0, par), 100.0);
    a->fitnorm = 1;
    // Mode 1 divides by epochs times cycles: 100 / (2 x 500) = 0.1.
    EXPECT_EQ(normalize_fitness(*a, 0, par), 0.1);
    a->fitnorm = 2;
    // Mode 2 divides by the epochs alone: 100 / 2 = 50.
    EXPECT_EQ(normalize_fitness(*a, 0, par), 50.0);
    // a lifetime without cycles keeps its fitness instead of 0 / 0
    par.nsweeps = 0;
    ind().fitness = 0.0;
    a->fitnorm = 1;
    EXPECT_EQ(normalize_fitness(*a, 0, par), 0.0);
}

} // namespace
