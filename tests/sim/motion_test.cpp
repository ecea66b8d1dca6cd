#include "sim/motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "core/random.h"
#include "sim/geometry.h"
#include "support/support.h"

namespace {

// A robot in a 500 x 500 box with a network whose four outputs the test
// sets directly, and a motor table that does nothing unless a test fills it.
struct motion_scene : ::testing::Test {
    std::unique_ptr<arena> a = std::make_unique<arena>();
    std::unique_ptr<motor_table> motor = std::make_unique<motor_table>();
    params par;

    void SetUp() override
    {
        a = std::make_unique<arena>();
        *motor = motor_table{};
        par = params{};
        make_walled_box(a->worlds[0], 500, 500);
        a->worlds[0].sround_radius = 15.0f;
        a->worlds[0].round_radius = 30.0f;
        par.npops = 1;
        for (int p = 0; p < 2; ++p) {
            individual& ind = a->pind[p];
            ind.popn = p;
            ind.nlayers = 2;
            ind.layer_descp[0] = 1;
            ind.layer_descp[1] = 4;
            ind.noutputs = 4;
            ind.wheels = 1;
            ind.gripper = 1;
            ind.layerp[0].assign(1, 0.0f);
            ind.layerp[1].assign(4, 0.0f);
        }
        robot().x = 250.0f;
        robot().y = 250.0f;
        robot().dir = 0.0;
        // Keep the second record well away unless a test moves it.
        a->pind[1].x = 2000.0f;
        a->pind[1].y = 2000.0f;
    }

    individual& robot() { return a->pind[0]; }
    world& w() { return a->worlds[0]; }

    void set_outputs(float pick, float release)
    {
        robot().layerp[1][2] = pick;
        robot().layerp[1][3] = release;
    }

    // Reach point of the robot's current pose.
    float reach_x() { return xproj(robot().x, 72.5f, robot().dir); }
    float reach_y() { return yproj(robot().y, 72.5f, robot().dir); }

    void add_sround(float x, float y, float carried = 0.0f) { w().srounds[w().nsrounds++] = {x, y, carried}; }
};

// ---------------------------------------------------------------- motion

struct step_case {
    float out;
    int ffunction;
    int step;
};

TEST_F(motion_scene, speed_steps_round_half_down_and_clamp_to_the_table)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const step_case cases[] = {
        {0.5f, 0, 0},                                    // 10 exactly: no rounding up
        {0.53f, 0, 1},                                   // 10.6
        {0.625f, 0, 2},                                  // 12.5 exactly rounds down
        {1.0f, 0, 10},   {0.0f, 0, -10}, {0.56f, 10, 1}, // 5.6 under function 10
        {0.5f, 10, 0},   {0.75f, 10, 2},                 // 7.5 exactly rounds down
        {1.0f, 10, 5},   {0.0f, 10, -5}, {1.5f, 0, 12},  // beyond the table: clamped to its edge
        {-0.5f, 0, -12}, {inf, 0, 12},   {-inf, 0, -12}, {nan, 0, -12}, {4.0f, 10, 12},
    };
    for (const step_case& c : cases) {
        robot().ffunction = c.ffunction;
        move_robot(*a, 0, c.out, 0.5f, *motor);
        EXPECT_EQ(robot().speed_left, c.step) << "left " << c.out << " ff " << c.ffunction;
        move_robot(*a, 0, 0.5f, c.out, *motor);
        EXPECT_EQ(robot().speed_right, c.step) << "right " << c.out << " ff " << c.ffunction;
    }
}

TEST_F(motion_scene, steps_index_the_motor_table_and_move_with_the_old_heading)
{
    // left step 1, right step 10: entry [13][22]
    motor->entry[13][22][0] = 90.0f;
    motor->entry[13][22][1] = 1.0f;
    robot().dir = 0.0;
    move_robot(*a, 0, 0.53f, 1.0f, *motor);
    EXPECT_EQ(robot().x, static_cast<float>(250.0 + 10.0 + 0.000001));
    EXPECT_EQ(robot().y, static_cast<float>(250.0 + 0.000001));
    EXPECT_EQ(robot().dir, 90.0);
    EXPECT_EQ(robot().oldx, 250.0f);
    EXPECT_EQ(robot().oldy, 250.0f);
    EXPECT_EQ(robot().olddir, 0.0);

    // function 10: steps -5..5 at [7..17]
    robot().ffunction = 10;
    motor->entry[7][17][1] = 2.0f;
    robot().x = 100.0f;
    robot().y = 100.0f;
    robot().dir = 90.0;
    move_robot(*a, 0, 0.0f, 1.0f, *motor);
    EXPECT_NEAR(robot().y, 120.0f, 1e-4);
    EXPECT_NEAR(robot().x, 100.0f, 1e-4);
}

TEST_F(motion_scene, zero_entry_adds_only_the_projection_constant)
{
    robot().x = 1.0f;
    robot().y = 2.0f;
    robot().dir = 30.0;
    move_robot(*a, 0, 0.5f, 0.5f, *motor);
    EXPECT_EQ(robot().x, static_cast<float>(1.0 + 0.000001));
    EXPECT_EQ(robot().y, static_cast<float>(2.0 + 0.000001));
    EXPECT_NE(robot().x, 1.0f);
    EXPECT_EQ(robot().dir, 30.0);
}

TEST_F(motion_scene, heading_wraps_once_each_way)
{
    struct {
        double dir;
        float turn;
        double expected;
    } cases[] = {{350.0, 15.0f, 5.0}, {5.0, -10.0f, 355.0}, {359.0, 1.0f, 0.0}, {0.0, -0.5f, 359.5}};
    for (const auto& c : cases) {
        motor->entry[12][12][0] = c.turn;
        robot().dir = c.dir;
        move_robot(*a, 0, 0.5f, 0.5f, *motor);
        EXPECT_DOUBLE_EQ(robot().dir, c.expected) << c.dir << " + " << c.turn;
    }
}

TEST_F(motion_scene, undo_move_restores_the_pose_and_stops_the_wheels)
{
    motor->entry[22][22][0] = 10.0f;
    motor->entry[22][22][1] = 3.0f;
    robot().dir = 45.0;
    move_robot(*a, 0, 1.0f, 1.0f, *motor);
    ASSERT_NE(robot().x, 250.0f);
    undo_move(robot());
    EXPECT_EQ(robot().x, 250.0f);
    EXPECT_EQ(robot().y, 250.0f);
    EXPECT_EQ(robot().dir, 45.0);
    EXPECT_EQ(robot().speed_left, 0.0f);
    EXPECT_EQ(robot().speed_right, 0.0f);
}

// ------------------------------------------------------------ collisions

TEST_F(motion_scene, collides_below_the_robot_radius)
{
    w().rounds[w().nrounds++] = {250.0f, 100.0f};
    add_sround(250.0f, 400.0f);
    struct {
        float x, y;
        int hit;
    } cases[] = {
        {27.0f, 250.0f, 1},                       // left wall, reference point (0, y)
        {27.5f, 250.0f, 0},  {250.0f, 472.5f, 0}, // top wall
        {250.0f, 473.0f, 1}, {250.0f, 157.0f, 1}, // 57 from a round obstacle of radius 30
        {250.0f, 157.5f, 0}, {250.0f, 358.0f, 1}, // 42 from a small one of radius 15
        {250.0f, 357.5f, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(collides(*a, c.x, c.y, par), c.hit) << c.x << ", " << c.y;
    EXPECT_EQ(a->touched, 0);
}

TEST_F(motion_scene, wall_reference_point_is_the_first_end_outside_the_span)
{
    // Past the wall's far end the reference point is (x1, y1), not the
    // nearer end, so a robot close to the end at x2 does not collide.
    w() = world{};
    w().dimx = w().dimy = 500;
    w().nwalls = 1;
    w().walls[0] = {100.0f, 0.0f, 200.0f, 0.0f};
    EXPECT_EQ(collides(*a, 210.0f, 10.0f, par), 0);
    EXPECT_EQ(collides(*a, 90.0f, 10.0f, par), 1);
    EXPECT_EQ(collides(*a, 150.0f, 20.0f, par), 1);
}

TEST_F(motion_scene, carried_small_obstacles_do_not_collide)
{
    add_sround(250.0f, 260.0f, 1.0f);
    EXPECT_EQ(collides(*a, 250.0f, 250.0f, par), 0);
    w().srounds[0].carried = 0.0f;
    EXPECT_EQ(collides(*a, 250.0f, 250.0f, par), 1);
}

TEST_F(motion_scene, other_robot_counts_only_with_two_populations)
{
    a->pind[1].x = 300.0f;
    a->pind[1].y = 250.0f;

    // One population: the second record is ignored and touched never set.
    EXPECT_EQ(collides(*a, 250.0f, 250.0f, par), 0);
    EXPECT_EQ(a->touched, 0);

    par.npops = 2;
    EXPECT_EQ(collides(*a, 250.0f, 250.0f, par), 1);
    EXPECT_EQ(a->touched, 1);

    // The robot's own record (same x and y) is not an obstacle.
    a->touched = 0;
    a->pind[1].x = 2000.0f;
    EXPECT_EQ(collides(*a, 250.0f, 250.0f, par), 0);
    EXPECT_EQ(a->touched, 0);

    // 56 apart: in reach of neither.
    a->pind[1].x = 306.0f;
    EXPECT_EQ(collides(*a, 250.0f, 250.0f, par), 0);
    EXPECT_EQ(a->touched, 0);
}

TEST_F(motion_scene, touched_only_when_the_other_robot_is_the_nearest_obstacle)
{
    // A wall nearer than the touching robot decides the collision alone.
    par.npops = 2;
    robot().x = 20.0f;
    a->pind[1].x = 70.0f;
    a->pind[1].y = 250.0f;
    EXPECT_EQ(collides(*a, 20.0f, 250.0f, par), 1);
    EXPECT_EQ(a->touched, 0);
}

// --------------------------------------------------------------- gripper

TEST_F(motion_scene, finger_distances_of_an_object_at_the_reach_point)
{
    small_obstacle s = {322.5f, 250.0f, 0.0f};
    finger_gaps g = finger_distances(robot(), s);
    EXPECT_NEAR(g.front, 30.0, 1e-3);
    EXPECT_NEAR(g.left, 28.0, 1e-3);
    EXPECT_NEAR(g.right, 28.0, 1e-3);

    // Turned by 90 degrees: the left finger lies toward -x.
    robot().dir = 90.0;
    s = {240.0f, 322.5f, 0.0f};
    g = finger_distances(robot(), s);
    EXPECT_NEAR(g.front, 30.0, 1e-3);
    EXPECT_NEAR(g.left, 18.0, 1e-3);
    EXPECT_NEAR(g.right, 38.0, 1e-3);
}

TEST_F(motion_scene, rising_pick_up_backs_off_two_steps_even_with_nothing_near)
{
    motor->entry[2][2][1] = -1.0f; // both wheels at -10: 10 back
    set_outputs(0.9f, 0.0f);
    EXPECT_EQ(gripper_step(*a, 0, par, *motor), 0.0f);
    EXPECT_NEAR(robot().x, 230.0f, 1e-4);
    EXPECT_EQ(robot().speed_left, -10.0f);
    EXPECT_EQ(robot().old_pickup, 0.9f);

    // Held high: no further steps.
    EXPECT_EQ(gripper_step(*a, 0, par, *motor), 0.0f);
    EXPECT_NEAR(robot().x, 230.0f, 1e-4);

    // Under function 10 the lowest step is -5: entry [7][7].
    robot().ffunction = 10;
    robot().old_pickup = 0.0f;
    motor->entry[7][7][1] = -0.5f;
    gripper_step(*a, 0, par, *motor);
    EXPECT_NEAR(robot().x, 220.0f, 1e-4);
    EXPECT_EQ(robot().speed_left, -5.0f);
}

TEST_F(motion_scene, pick_up_takes_the_object_between_the_fingers)
{
    add_sround(reach_x(), reach_y() + 10.0f);
    set_outputs(0.9f, 0.9f); // a release in the same cycle is ignored
    EXPECT_EQ(gripper_step(*a, 0, par, *motor), 2.0f);
    EXPECT_EQ(robot().carrying, 1);
    EXPECT_EQ(w().srounds[0].carried, 1.0f);
    EXPECT_EQ(w().grip_event, 1.0f);
    EXPECT_EQ(w().grip_x, w().srounds[0].x);
    EXPECT_EQ(w().grip_y, w().srounds[0].y);
    EXPECT_EQ(robot().old_pickup, 0.9f);

    // Carrying on: only the carrying bonus.
    set_outputs(0.9f, 0.0f);
    EXPECT_EQ(gripper_step(*a, 0, par, *motor), 1.0f);
    EXPECT_EQ(robot().carrying, 1);
}

TEST_F(motion_scene, failed_grasps_crash_and_keep_the_old_pick_up)
{
    struct {
        const char* what;
        float dx, dy; // object from the reach point (robot heading 0)
        float old_pickup, pickup;
        float e;
    } cases[] = {
        {"touches the base line", -25.0f, 0.0f, 0.0f, 0.9f, -1.0f},
        {"touches a finger", 0.0f, 20.0f, 0.0f, 0.9f, -1.0f},
        {"outside the fingers", 0.0f, -45.0f, 0.0f, 0.9f, -1.0f},
        {"closing beside the object", 30.0f, 0.0f, 0.6f, 0.7f, -1.0f},
        {"closed on the object", 15.0f, 0.0f, 0.6f, 0.7f, 0.0f},
        {"beyond reach", 55.0f, 0.0f, 0.0f, 0.9f, 0.0f},
    };
    for (const auto& c : cases) {
        SetUp();
        add_sround(reach_x() + c.dx, reach_y() + c.dy);
        robot().old_pickup = c.old_pickup;
        set_outputs(c.pickup, 0.0f);
        EXPECT_EQ(gripper_step(*a, 0, par, *motor), c.e) << c.what;
        EXPECT_EQ(robot().carrying, 0) << c.what;
        EXPECT_EQ(w().srounds[0].carried, 0.0f) << c.what;
        EXPECT_EQ(robot().old_pickup, c.e < 0 ? c.old_pickup : c.pickup) << c.what;
    }
}

TEST_F(motion_scene, wall_near_the_reach_point_crashes_while_the_pick_up_is_high)
{
    robot().x = 420.0f; // reach point 7.5 from the right wall
    robot().old_pickup = 0.8f;
    robot().carrying = 1;
    add_sround(100.0f, 100.0f);
    set_outputs(0.75f, 0.0f);
    EXPECT_EQ(gripper_step(*a, 0, par, *motor), -1.0f);
    EXPECT_EQ(robot().old_pickup, 0.8f);

    // Below 0.75 the walls are not examined.
    set_outputs(0.7f, 0.0f);
    EXPECT_EQ(gripper_step(*a, 0, par, *motor), 1.0f);

    // Nor with no object on the ground.
    w().srounds[0].carried = 1.0f;
    set_outputs(0.9f, 0.0f);
    EXPECT_EQ(gripper_step(*a, 0, par, *motor), 1.0f);
}

TEST_F(motion_scene, without_a_grasp_the_objects_count_only_for_the_wall_test)
{
    struct {
        const char* what;
        int carrying;
        float pickup;
        bool near_wall;
        float carried_first; // the first object is in the gripper
        float e;
    } cases[] = {
        {"carrying, a second object at the reach point", 1, 0.9f, false, 1.0f, 1.0f},
        {"carrying, the reach near a wall", 1, 0.9f, true, 1.0f, -1.0f},
        {"carrying, near a wall, the first object on the ground", 1, 0.9f, true, 0.0f, -1.0f},
        {"carrying, near a wall, the pick-up below 0.75", 1, 0.7f, true, 1.0f, 1.0f},
        {"open gripper at the object, near a wall", 0, 0.4f, true, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SetUp();
        if (c.near_wall)
            robot().x = 420.0f; // reach point 7.5 from the right wall
        robot().carrying = c.carrying;
        robot().old_pickup = 0.8f;
        add_sround(100.0f, 100.0f, c.carried_first);
        add_sround(reach_x(), reach_y());
        set_outputs(c.pickup, 0.0f);
        EXPECT_EQ(gripper_step(*a, 0, par, *motor), c.e) << c.what;
        EXPECT_EQ(robot().carrying, c.carrying) << c.what;
        EXPECT_EQ(w().srounds[1].carried, 0.0f) << c.what;
        EXPECT_EQ(w().grip_event, 0.0f) << c.what;
    }
}

TEST_F(motion_scene, target_reappears_moves_the_object_away_by_documented_draws)
{
    par.targetreappears = 1;
    w().sround_radius = 40.0f; // most first jumps still block the robot
    a->rand_state = 1;
    float ox = reach_x(), oy = reach_y();
    add_sround(ox, oy);
    set_outputs(0.9f, 0.0f);

    // Replay: jumps of rand_int(100) - 50 in x then y until the robot at
    // its position no longer collides, at most 100 repeats.
    uint32_t rs = 1;
    float ex = ox, ey = oy;
    int moves = -1;
    do {
        ex += static_cast<float>(rand_int(rs, 100) - 50);
        ey += static_cast<float>(rand_int(rs, 100) - 50);
        ++moves;
    } while (dist(250.0f, 250.0f, ex, ey) - 40.0 < 27.5 && moves < 100);
    ASSERT_GT(moves, 0);
    ASSERT_LT(moves, 100);

    EXPECT_EQ(gripper_step(*a, 0, par, *motor), 2.0f);
    EXPECT_EQ(robot().carrying, 1);
    EXPECT_EQ(w().srounds[0].carried, 0.0f);
    EXPECT_EQ(w().grip_event, 2.0f);
    EXPECT_EQ(w().grip_x, ox);
    EXPECT_EQ(w().grip_y, oy);
    EXPECT_EQ(w().srounds[0].x, ex);
    EXPECT_EQ(w().srounds[0].y, ey);
    EXPECT_EQ(w().drop_x, ex);
    EXPECT_EQ(w().drop_y, ey);
    EXPECT_EQ(a->rand_state, rs);
}

TEST_F(motion_scene, target_reappears_gives_up_after_a_hundred_repeats)
{
    // A round obstacle on the robot: every position still collides.
    par.targetreappears = 1;
    w().rounds[w().nrounds++] = {250.0f, 250.0f};
    add_sround(reach_x(), reach_y());
    set_outputs(0.9f, 0.0f);
    a->rand_state = 3;
    uint32_t rs = 3;
    for (int k = 0; k < 2 * 101; ++k)
        rand_draw(rs);
    gripper_step(*a, 0, par, *motor);
    EXPECT_EQ(a->rand_state, rs);
}

TEST_F(motion_scene, release_outside_the_arena)
{
    robot().x = 452.5f; // reach point 25 beyond dimx
    robot().carrying = 1;
    robot().old_pickup = 0.0f;
    add_sround(100.0f, 100.0f, 1.0f);
    set_outputs(0.0f, 0.9f);
    EXPECT_EQ(gripper_step(*a, 0, par, *motor), 10001.0f);
    EXPECT_EQ(robot().carrying, 0);
    EXPECT_EQ(w().grip_event, 3.0f);
    EXPECT_EQ(w().drop_x, reach_x());
    EXPECT_EQ(w().drop_y, reach_y());
    EXPECT_EQ(w().srounds[0].carried, 1.0f);
}

TEST_F(motion_scene, reach_point_is_the_projection_whatever_the_heading_cache_holds)
{
    // Every release counts as outside, so the drop point is the reach point.
    w().dimx = -1000;
    w().dimy = -1000;
    uint32_t rs = 7;
    for (int i = 0; i < 2000; ++i) {
        SetUp();
        w().dimx = -1000;
        w().dimy = -1000;
        robot().x = static_cast<float>(rand_int(rs, 5000)) * 0.1f;
        robot().y = static_cast<float>(rand_int(rs, 5000)) * 0.1f;
        robot().dir = rand_int(rs, 4000) * 0.1 - 20.0 + rand_int(rs, 1000) * 1e-7;
        robot().carrying = 1;
        set_outputs(0.0f, 0.9f);
        // The cache holds nothing, another heading, or this one.
        const int held = i % 3;
        if (held == 1)
            a->trig[0] = {robot().dir + 1.0, std::cos(deg2rad(robot().dir + 1.0)),
                          std::sin(deg2rad(robot().dir + 1.0))};
        if (held == 2)
            a->trig[0] = {robot().dir, std::cos(deg2rad(robot().dir)), std::sin(deg2rad(robot().dir))};
        const heading_trig before = a->trig[0];
        par.timelap = i % 4 == 0 ? 0 : 1;
        const float rx = reach_x(), ry = reach_y();
        gripper_step(*a, 0, par, *motor);
        SCOPED_TRACE(testing::Message() << "dir " << robot().dir << " cache " << held << " timelap " << par.timelap);
        ASSERT_EQ(w().grip_event, 3.0f);
        EXPECT_EQ(w().drop_x, rx);
        EXPECT_EQ(w().drop_y, ry);
        if (par.timelap == 0) {
            // No step follows to use it: the cache is left as it was.
            EXPECT_TRUE(a->trig[0].dir == before.dir || (std::isnan(before.dir) && std::isnan(a->trig[0].dir)));
        } else {
            EXPECT_EQ(a->trig[0].dir, robot().dir);
            EXPECT_EQ(a->trig[0].c, std::cos(deg2rad(robot().dir)));
            EXPECT_EQ(a->trig[0].s, std::sin(deg2rad(robot().dir)));
        }
    }
}

TEST_F(motion_scene, release_inside_keeps_the_object_out_of_play)
{
    robot().carrying = 1;
    add_sround(100.0f, 100.0f, 1.0f);
    set_outputs(0.0f, 0.9f);
    EXPECT_EQ(gripper_step(*a, 0, par, *motor), 1.0f);
    EXPECT_EQ(robot().carrying, 0);
    EXPECT_EQ(w().srounds[0].carried, 1.0f);
    EXPECT_EQ(w().grip_event, 0.0f);
}

TEST_F(motion_scene, release_near_another_object_crashes_and_the_carried_one_returns)
{
    robot().carrying = 1;
    add_sround(100.0f, 100.0f, 1.0f);
    add_sround(reach_x() + 50.0f, reach_y()); // 50 from the reach point
    add_sround(400.0f, 100.0f, 1.0f);         // carried, highest index
    set_outputs(0.0f, 0.9f);
    EXPECT_EQ(gripper_step(*a, 0, par, *motor), -1.0f);
    EXPECT_EQ(robot().carrying, 0);
    EXPECT_EQ(w().srounds[2].carried, 0.0f);
    EXPECT_EQ(w().srounds[0].carried, 1.0f);
    EXPECT_EQ(w().grip_event, 3.0f);
    EXPECT_EQ(w().drop_x, 400.0f);
    EXPECT_EQ(w().drop_y, 100.0f);

    // With targetreappears nothing comes back.
    SetUp();
    par.targetreappears = 1;
    robot().carrying = 1;
    add_sround(100.0f, 100.0f, 1.0f);
    add_sround(reach_x() + 74.0f, reach_y());
    set_outputs(0.0f, 0.9f);
    EXPECT_EQ(gripper_step(*a, 0, par, *motor), -1.0f);
    EXPECT_EQ(w().srounds[0].carried, 1.0f);
    EXPECT_EQ(w().grip_event, 0.0f);
}

TEST_F(motion_scene, gripper_reads_the_selected_module)
{
    // E-modularity: module 1's pick-up wins when its selector is higher.
    robot().emodularity = 2;
    robot().layerp[1].assign(8, 0.0f);
    robot().layerp2[1].assign(8, 0.0f);
    robot().layerp[1][4 + 2] = 0.9f;
    robot().layerp2[1][4 + 2] = 1.0f;
    gripper_step(*a, 0, par, *motor);
    EXPECT_EQ(robot().old_pickup, 0.9f);
}

} // namespace
