/*
 * Checks where robots and objects stand when an epoch begins by replaying the expected random
 * draws on a copy of the generator state. A typical test copies rand_state, repeats the draws by
 * hand, calls place_robot for one robot or prepare_epoch for the whole scene, and compares the
 * results exactly. Comparing the final rand_state as well catches an extra or missing draw even
 * when the positions agree, so the order and number of draws are part of what is tested.
 * Scattering tests often choose the frontal start because it costs one draw with one population,
 * which keeps retries easy to count.
 */
#include "sim/placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/random.h"
#include "sim/geometry.h"
#include "support/support.h"

namespace {

// The documented draws, replayed by hand.
float coord(uint32_t& rs, double range, double margin)
{
    // Folding the symmetric draw with fabs gives 0 to range, so the result lies between margin and
    // margin + range. The sum is formed in double and narrowed once; narrowing earlier could
    // change the last bit and break the exact comparisons.
    return static_cast<float>(std::fabs(rand_sym(rs, range)) + margin);
}

struct pose {
    float x, y;
    double dir;
};

// Takes three draws in the fixed order x, y, heading. The 40 margin on both sides gives 40 to 460
// in a 500 box, which is more than the 27.5 at which a robot collides with a wall, so the outer
// walls alone rule out no pose.
pose robot_pose(uint32_t& rs, int dimx, int dimy)
{
    pose p;
    p.x = coord(rs, dimx - 80.0, 40.0);
    p.y = coord(rs, dimy - 80.0, 40.0);
    p.dir = std::fabs(rand_sym(rs, 360.0));
    return p;
}

// Advances the state past attempts whose values do not matter. The counts passed in rely on one
// raw draw per coordinate, heading or turn: 2 for an object, 3 for a robot pose.
void skip_draws(uint32_t& rs, int n)
{
    for (int k = 0; k < n; ++k)
        rand_draw(rs);
}

struct placement_scene : ::testing::Test {
    std::unique_ptr<arena> a;
    params par;

    void SetUp() override { reset(500, 500); }

    // Replaces the arena and the parameters together, so flags, objects and seeds must be set
    // after this call, and references into the old arena must not be kept across it.
    void reset(float width, float height)
    {
        a = std::make_unique<arena>();
        par = params{};
        par.npops = 1;
        a->pind[0].popn = 0;
        a->pind[1].popn = 1;
        make_walled_box(a->worlds[0], width, height);
        a->worlds[0].round_radius = 30.0f;
        a->worlds[0].sround_radius = 15.0f;
        // Tests that expect no draw at all compare against this seed directly.
        a->rand_state = 12345;
    }

    world& w() { return a->worlds[0]; }
    individual& robot(int p = 0) { return a->pind[p]; }
    void add_sround(float x, float y, float carried = 0.0f) { w().srounds[w().nsrounds++] = {x, y, carried}; }
    void add_round(float x, float y) { w().rounds[w().nrounds++] = {x, y}; }
    void add_tarea(float x, float y, float r) { w().foodzones[w().nfoodzones++] = {x, y, r}; }
    void add_start(float x, float y, float dir) { w().starts[w().nstarts++] = {x, y, dir, {0, 0}}; }
};

// --------------------------------------------------------- starting poses

TEST_F(placement_scene, stored_starts_take_turns_by_epoch_without_a_draw_when_fixed)
{
    add_start(100, 110, 10);
    add_start(200, 210, 20);
    add_start(300, 310, 355);
    par.fixedstart = 1;
    par.startonfood = 1; // stored starts come first
    add_tarea(400, 400, 30);
    const int expected[] = {0, 1, 2, 0};
    for (int e = 0; e < 4; ++e) {
        a->epoch = e;
        place_robot(*a, 0, par);
        const start_position& s = w().starts[expected[e]];
        EXPECT_EQ(robot().x, s.x) << "epoch " << e;
        EXPECT_EQ(robot().y, s.y) << "epoch " << e;
        EXPECT_EQ(robot().dir, s.dir) << "epoch " << e;
    }
    EXPECT_EQ(a->rand_state, 12345u);
}

// The sum is compared without reduction to 0..360: 355 plus a turn of nearly 10 stays near 365.
TEST_F(placement_scene, stored_start_turns_randomly_and_is_not_wrapped)
{
    add_start(100, 110, 355);
    a->rand_state = 0; // first draw 38: a turn of almost +10
    uint32_t rs = 0;
    double turn = rand_sym(rs, 10.0);
    place_robot(*a, 0, par);
    EXPECT_EQ(robot().dir, 355.0 + turn);
    EXPECT_GT(robot().dir, 360.0);
    EXPECT_EQ(a->rand_state, rs);
}

// Only the heading is random here, one draw in whole degrees from 0 to 359; the position is the
// centre of area 0 and the second area is ignored.
TEST_F(placement_scene, start_on_food_uses_the_first_target_area)
{
    add_tarea(120, 130, 40);
    add_tarea(300, 300, 40);
    par.startonfood = 1;
    uint32_t rs = a->rand_state;
    double dir = rand_int(rs, 360);
    place_robot(*a, 0, par);
    EXPECT_EQ(robot().x, 120.0f);
    EXPECT_EQ(robot().y, 130.0f);
    EXPECT_EQ(robot().dir, dir);
    EXPECT_EQ(a->rand_state, rs);
}

// The robots stand at a quarter and three quarters of the width, at half the height: 150 and 450
// by 200 in a 600 x 400 box. Population 1 on the left faces 0 and population 0 on the right faces
// 180, so they look at each other.
TEST_F(placement_scene, frontal_start_puts_the_robots_face_to_face)
{
    reset(600, 400);
    par.npops = 2;
    par.startfrontal = 1;
    par.fixedstart = 1;
    prepare_epoch(*a, par);
    EXPECT_EQ(robot(1).x, 150.0f);
    EXPECT_EQ(robot(1).dir, 0.0);
    EXPECT_EQ(robot(0).x, 450.0f);
    EXPECT_EQ(robot(0).dir, 180.0);
    EXPECT_EQ(robot(0).y, 200.0f);
    EXPECT_EQ(robot(1).y, 200.0f);
    EXPECT_EQ(a->rand_state, 12345u);

    // Not fixed: a turn of 0..9 degrees each, population 0 drawn first.
    par.fixedstart = 0;
    uint32_t rs = a->rand_state;
    int turn0 = rand_int(rs, 10);
    int turn1 = rand_int(rs, 10);
    prepare_epoch(*a, par);
    EXPECT_EQ(robot(0).dir, 180.0 + turn0);
    EXPECT_EQ(robot(1).dir, 0.0 + turn1);
    EXPECT_EQ(a->rand_state, rs);
}

// The first three draws are spent without being used, even in an empty arena, so the accepted pose
// is the second one and six draws are consumed.
TEST_F(placement_scene, far_start_discards_the_first_pose)
{
    reset(1000, 1000);
    par.startfar = 1;
    uint32_t rs = a->rand_state;
    robot_pose(rs, 1000, 1000);
    pose p = robot_pose(rs, 1000, 1000);
    place_robot(*a, 0, par);
    EXPECT_EQ(robot().x, p.x);
    EXPECT_EQ(robot().y, p.y);
    EXPECT_EQ(robot().dir, p.dir);
    EXPECT_EQ(a->rand_state, rs);
}

// The 150 is measured to the centre of each object, whatever its radius. Twenty seeds give the
// rule a chance to fail, since a single pose could be far enough away by luck.
TEST_F(placement_scene, far_start_keeps_away_from_every_kind_of_object)
{
    reset(1000, 1000);
    par.startfar = 1;
    add_sround(500, 500, 1.0f); // carried objects count too
    add_round(250, 250);
    add_tarea(750, 250, 20);
    for (int seed = 1; seed <= 20; ++seed) {
        a->rand_state = seed;
        place_robot(*a, 0, par);
        EXPECT_GE(dist(robot().x, robot().y, 500, 500), 150.0) << seed;
        EXPECT_GE(dist(robot().x, robot().y, 250, 250), 150.0) << seed;
        EXPECT_GE(dist(robot().x, robot().y, 750, 250), 150.0) << seed;
    }
}

// Coordinates here run from 40 to 160, so even a corner is only about 85 from the object at (100,
// 100).
TEST_F(placement_scene, far_start_gives_up_at_the_five_hundredth_pose)
{
    // Every pose in this box is within 150 of the object in its middle.
    reset(200, 200);
    par.startfar = 1;
    add_sround(100, 100);
    uint32_t rs = a->rand_state;
    // Three draws for the discarded pose and 499 rejected poses; the next one is the five
    // hundredth and is kept although it is too near.
    skip_draws(rs, 3 + 3 * 499);
    pose p = robot_pose(rs, 200, 200);
    place_robot(*a, 0, par);
    EXPECT_EQ(robot().x, p.x);
    EXPECT_EQ(robot().y, p.y);
    EXPECT_EQ(a->rand_state, rs);
}

TEST_F(placement_scene, anywhere_takes_the_first_free_pose_or_the_thousandth)
{
    uint32_t rs = a->rand_state;
    pose p = robot_pose(rs, 500, 500);
    place_robot(*a, 0, par);
    EXPECT_EQ(robot().x, p.x);
    EXPECT_EQ(robot().y, p.y);
    EXPECT_EQ(robot().dir, p.dir);
    EXPECT_EQ(a->rand_state, rs);

    // An obstacle covering the whole arena: no pose is free.
    w().round_radius = 1000.0f;
    add_round(250, 250);
    // The state continues from the first placement. After 999 rejected poses the thousandth is
    // taken even though it collides.
    skip_draws(rs, 3 * 999);
    p = robot_pose(rs, 500, 500);
    place_robot(*a, 0, par);
    EXPECT_EQ(robot().x, p.x);
    EXPECT_EQ(robot().y, p.y);
    EXPECT_EQ(robot().dir, p.dir);
    EXPECT_EQ(a->rand_state, rs);
}

// ------------------------------------------------------------- scattering

TEST_F(placement_scene, small_obstacles_stay_within_the_margin)
{
    par.randsround = 1;
    for (int k = 0; k < 6; ++k)
        add_sround(0, 0, 1.0f);
    for (int seed = 1; seed <= 10; ++seed) {
        a->rand_state = seed;
        prepare_epoch(*a, par);
        for (int k = 0; k < w().nsrounds; ++k) {
            const small_obstacle& s = w().srounds[k];
            EXPECT_GE(s.x, 125.0f);
            EXPECT_LE(s.x, 375.0f);
            EXPECT_GE(s.y, 125.0f);
            EXPECT_LE(s.y, 375.0f);
            EXPECT_EQ(s.carried, 0.0f);
        }
    }
}

// Functions 1 and 6 set the margin to 50 and 100, function 3 leaves the 77 it finds, and without
// randsround nothing changes. The second record always has function 6, so reading the wrong record
// would give 100 instead of 50 in the first case.
TEST_F(placement_scene, margin_follows_the_first_populations_fitness_function)
{
    struct {
        int ffunction, randsround, before, after;
    } cases[] = {{1, 1, 125, 50}, {6, 1, 125, 100}, {3, 1, 77, 77}, {1, 0, 125, 125}};
    for (const auto& c : cases) {
        SetUp();
        a->sround_margin = c.before;
        a->pind[0].ffunction = c.ffunction;
        a->pind[1].ffunction = 6;
        par.randsround = c.randsround;
        prepare_epoch(*a, par);
        EXPECT_EQ(a->sround_margin, c.after) << c.ffunction;
    }
}

TEST_F(placement_scene, spread_placement_replays_the_documented_draws)
{
    // Every step in order: small obstacles, round obstacles, target areas,
    // then the robot. Each object is accepted at its first draw here.
    reset(1000, 1000);
    par.randsround = 1;
    par.randround = 1;
    par.randtareas = 1;
    // A separation of 1 keeps small obstacles practically unconstrained, yet it must not be 0,
    // which would switch their scattering off.
    a->sround_sep = 1;
    add_sround(0, 0);
    add_sround(0, 0);
    add_round(0, 0);
    add_round(0, 0);
    add_tarea(0, 0, 33);
    add_tarea(0, 0, 44);
    a->rand_state = 1;

    uint32_t rs = a->rand_state;
    float sx[2], sy[2], rx[2], ry[2], tx[2], ty[2];
    for (int k = 0; k < 2; ++k) {
        sx[k] = coord(rs, 1000 - 250.0, 125.0);
        sy[k] = coord(rs, 1000 - 250.0, 125.0);
    }
    for (int k = 0; k < 2; ++k) {
        // Range 725 from 132 gives 132 to 857, so the span for round obstacles is not centred in
        // the arena.
        rx[k] = coord(rs, 1000 - 275.0, 132.0);
        ry[k] = coord(rs, 1000 - 275.0, 132.0);
    }
    for (int k = 0; k < 2; ++k) {
        tx[k] = coord(rs, 1000 - 55.0, 27.5);
        ty[k] = coord(rs, 1000 - 55.0, 27.5);
    }
    pose p = robot_pose(rs, 1000, 1000);
    // The replay holds only if no object needed a second draw.
    ASSERT_GE(dist(rx[1], ry[1], rx[0], ry[0]), 150.0);
    // Round obstacles must clear the small ones as well as each other, so each pair is checked
    // before the replay is trusted.
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            ASSERT_GE(dist(rx[k], ry[k], sx[j], sy[j]), 150.0);

    prepare_epoch(*a, par);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(w().srounds[k].x, sx[k]);
        EXPECT_EQ(w().srounds[k].y, sy[k]);
        EXPECT_EQ(w().rounds[k].x, rx[k]);
        EXPECT_EQ(w().rounds[k].y, ry[k]);
        EXPECT_EQ(w().foodzones[k].x, tx[k]);
        EXPECT_EQ(w().foodzones[k].y, ty[k]);
    }
    EXPECT_EQ(w().foodzones[0].radius, 33.0f);
    EXPECT_EQ(w().foodzones[1].radius, 44.0f);
    EXPECT_EQ(robot().x, p.x);
    EXPECT_EQ(robot().y, p.y);
    EXPECT_EQ(robot().dir, p.dir);
    EXPECT_EQ(a->rand_state, rs);
}

// Counts the tries through the draws used. The expected numbers fit a separation that loses one
// unit at try 200 and another every ten tries: 5 becomes 4 at 200 and 0 at 240. At 10000 even the
// first object, with no neighbour, needs 200 tries, so the distance assumed for an empty
// surrounding is finite and just below that. A thousand tries is the limit.
TEST_F(placement_scene, separation_shrinks_after_the_two_hundredth_try)
{
    // A box exactly twice the margin: every draw lands on (125, 125), so
    // the second object is accepted only once the separation reaches 0.
    // The frontal start takes one draw after the scattering.
    struct {
        int sep, tries0, tries1;
    } cases[] = {{1, 1, 200}, {5, 1, 240}, {10000, 200, 1000}, {20000, 1000, 1000}};
    for (const auto& c : cases) {
        reset(250, 250);
        par.randsround = 1;
        par.startfrontal = 1;
        a->sround_sep = c.sep;
        add_sround(0, 0);
        add_sround(0, 0);
        uint32_t rs = a->rand_state;
        // Two draws per try, even though the range is zero, plus one frontal turn: for separation
        // 1 that is 2 * (1 + 200) + 1 = 403.
        skip_draws(rs, 2 * (c.tries0 + c.tries1) + 1);
        prepare_epoch(*a, par);
        EXPECT_EQ(a->rand_state, rs) << c.sep;
        EXPECT_EQ(w().srounds[1].x, 125.0f) << c.sep;
        EXPECT_EQ(a->sround_sep, c.sep) << "the setting itself never shrinks";
    }
}

// No position can satisfy 20000, so 999 tries fail and the coordinates of the thousandth stay in
// place.
TEST_F(placement_scene, unsatisfiable_separation_keeps_the_last_draw)
{
    par.randsround = 1;
    par.startfrontal = 1;
    a->sround_sep = 20000;
    add_sround(0, 0);
    uint32_t rs = a->rand_state;
    skip_draws(rs, 2 * 999);
    float x = coord(rs, 250.0, 125.0);
    float y = coord(rs, 250.0, 125.0);
    prepare_epoch(*a, par);
    EXPECT_EQ(w().srounds[0].x, x);
    EXPECT_EQ(w().srounds[0].y, y);
}

// A separation of 0 disables the scattering despite randsround: position and carried flag both
// survive, and no draw is spent on the object.
TEST_F(placement_scene, no_separation_leaves_small_obstacles_alone)
{
    par.randsround = 1;
    par.startfrontal = 1;
    a->sround_sep = 0;
    add_sround(10, 20, 1.0f);
    prepare_epoch(*a, par);
    EXPECT_EQ(w().srounds[0].x, 10.0f);
    EXPECT_EQ(w().srounds[0].y, 20.0f);
    EXPECT_EQ(w().srounds[0].carried, 1.0f);
    uint32_t rs = 12345;
    skip_draws(rs, 1); // the frontal turns only
    EXPECT_EQ(a->rand_state, rs);
}

// Pairing is decided from the first centres and the counts before anything moves. The third area
// starts at (100, 100), away from its object at (400, 400), and still follows it. Since randtareas
// is off, unpaired areas stay put, and the radii are kept in every case.
TEST_F(placement_scene, paired_target_areas_follow_their_objects)
{
    struct {
        const char* what;
        float first_x; // first target area's x; the first object is at 200
        int nfoodzones;
        bool paired;
    } cases[] = {
        {"same first centre and count", 200.0f, 3, true},
        {"first centres differ", 200.5f, 3, false},
        {"counts differ", 200.0f, 2, false},
    };
    for (const auto& c : cases) {
        SetUp();
        par.randsround = 1;
        par.startfrontal = 1;
        a->sround_sep = 1;
        add_sround(200, 200);
        add_sround(300, 300);
        add_sround(400, 400);
        add_tarea(c.first_x, 200, 40);
        add_tarea(300, 300, 50);
        if (c.nfoodzones == 3)
            add_tarea(100, 100, 60);
        prepare_epoch(*a, par);
        for (int k = 0; k < c.nfoodzones; ++k) {
            const target_area& t = w().foodzones[k];
            if (c.paired) {
                EXPECT_EQ(t.x, w().srounds[k].x) << c.what << " " << k;
                EXPECT_EQ(t.y, w().srounds[k].y) << c.what << " " << k;
            } else {
                EXPECT_NE(t.x, w().srounds[k].x) << c.what << " " << k;
            }
        }
        EXPECT_EQ(w().foodzones[0].radius, 40.0f) << c.what;
        EXPECT_EQ(w().foodzones[1].radius, 50.0f) << c.what;
    }
}

// The range is zero, so retrying cannot help: an object on the same spot uses up all 1000 tries,
// while one at 2000 lets the first try through. The obstacle ends on (132, 132) either way.
TEST_F(placement_scene, round_obstacles_keep_clear_of_small_ones)
{
    // In a 275 box every round obstacle lands on (132, 132).
    for (int near = 0; near < 2; ++near) {
        reset(275, 275);
        par.randround = 1;
        par.startfrontal = 1;
        add_round(0, 0);
        add_sround(near ? 132.0f : 2000.0f, near ? 132.0f : 2000.0f);
        uint32_t rs = a->rand_state;
        skip_draws(rs, (near ? 2 * 1000 : 2) + 1);
        prepare_epoch(*a, par);
        EXPECT_EQ(w().rounds[0].x, 132.0f);
        EXPECT_EQ(a->rand_state, rs) << (near ? "near" : "far");
    }
}

// fixedstart overrides all three scattering flags, so even the carried flag is left alone, and the
// stored start is used without a random turn.
TEST_F(placement_scene, fixed_start_scatters_nothing)
{
    par.fixedstart = 1;
    par.randsround = 1;
    par.randround = 1;
    par.randtareas = 1;
    add_sround(10, 20, 1.0f);
    add_round(30, 40);
    add_tarea(50, 60, 20);
    add_start(100, 100, 90);
    prepare_epoch(*a, par);
    EXPECT_EQ(w().srounds[0].x, 10.0f);
    EXPECT_EQ(w().srounds[0].carried, 1.0f);
    EXPECT_EQ(w().rounds[0].x, 30.0f);
    EXPECT_EQ(w().foodzones[0].x, 50.0f);
    EXPECT_EQ(robot().dir, 90.0);
    EXPECT_EQ(a->rand_state, 12345u);
}

// ----------------------------------------------------------- random arena

TEST_F(placement_scene, random_arena_width_by_fitness_function)
{
    // Function 4: exactly twice the height. Function 5: 1.1 to 2.0 heights,
    // one more draw.
    for (int ff : {4, 5}) {
        SetUp();
        w().nwalls = 5;
        // A fifth wall far outside shows that only the first four are rewritten and the count is
        // kept.
        w().walls[4] = {5000, 5000, 5001, 5000};
        add_tarea(10, 10, 20);
        add_tarea(20, 20, 25);
        robot().ffunction = ff;

        uint32_t rs = a->rand_state;
        // The robot is first placed in the old 500 x 500 arena. That pose is overwritten later,
        // but its three draws come before the new height and must be replayed.
        robot_pose(rs, 500, 500);
        int h = 150 + rand_int(rs, 300);
        // The cast drops the fraction. A height of 200 gives a width of 400 under function 4 and
        // 220 to 400 under function 5.
        int width = ff == 4 ? 2 * h : static_cast<int>((std::fabs(rand_sym(rs, 0.9)) + 1.1) * h);
        pose p = robot_pose(rs, width, h);

        prepare_epoch(*a, par);
        EXPECT_EQ(w().dimy, h) << ff;
        EXPECT_EQ(w().dimx, width) << ff;
        EXPECT_GE(w().dimx, static_cast<int>(1.1 * h)) << ff;
        EXPECT_LE(w().dimx, 2 * h) << ff;
        float fw = static_cast<float>(width), fh = static_cast<float>(h);
        const wall_segment expected[4] = {{0, 0, fw, 0}, {fw, 0, fw, fh}, {0, 0, 0, fh}, {0, fh, fw, fh}};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(w().walls[k].x1, expected[k].x1) << ff << " wall " << k;
            EXPECT_EQ(w().walls[k].y1, expected[k].y1) << ff << " wall " << k;
            EXPECT_EQ(w().walls[k].x2, expected[k].x2) << ff << " wall " << k;
            EXPECT_EQ(w().walls[k].y2, expected[k].y2) << ff << " wall " << k;
        }
        EXPECT_EQ(w().nwalls, 5);
        // The second target area moves to a fixed offset from the far corner, 30 in x and 15 in y,
        // and keeps its radius; the first does not move.
        EXPECT_EQ(w().foodzones[1].x, fw - 30.0f);
        EXPECT_EQ(w().foodzones[1].y, fh - 15.0f);
        EXPECT_EQ(w().foodzones[1].radius, 25.0f);
        EXPECT_EQ(w().foodzones[0].x, 10.0f);
        EXPECT_EQ(robot().x, p.x) << "placed again in the new arena";
        EXPECT_EQ(robot().y, p.y);
        EXPECT_EQ(a->rand_state, rs);
    }
}

// With one population the arena is redrawn even though fixedstart is set; with two it keeps its
// width of 500.
TEST_F(placement_scene, random_arena_only_with_one_population)
{
    for (int npops : {1, 2}) {
        SetUp();
        par.npops = npops;
        par.startfrontal = 1;
        par.fixedstart = 1;
        robot().ffunction = 4;
        prepare_epoch(*a, par);
        EXPECT_EQ(w().dimx == 500, npops == 2) << npops;
    }
}

} // namespace
