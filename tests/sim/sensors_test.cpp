/*
 * Checks compute_sensors, with smaller checks of in_foodzone and input_writer, by building tiny
 * worlds and comparing the results with numbers worked out by hand. The fixture owns an arena, a
 * params and a set of sample tables; a test changes these, positions the robots, runs a sensing
 * pass and reads back the input vector, the per-robot activations and the last_* and near_*
 * diagnostics. The tables hold coded cells, so an activation reveals which row and distance index
 * the lookup used. State persists between passes within a test, and several tests rely on that,
 * for instance to show that opp_angle is kept. camera_test builds on the same fixture with
 * infrared switched off, so that camera inputs start at index 0.
 */
#include "sim/sensors.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/individual.h"
#include "sim/inputs.h"
#include "core/random.h"
#include "support/support.h"

namespace {

// Marks an input slot as not written. It lies far outside the 0 to 1 range that clamped
// activations have, so a slot still holding it was not touched by the pass.
constexpr float sentinel = -12345.0f;

// Fills the header and zeroes the cells. Storage covers table_distances distances whatever nturns
// says, so an index past the sampled distances still reads allocated cells. nturns, initdist and
// interdist together set the range: 20, 5 and 2 reach 5 + 20 * 2 + 27.5 = 72.5 for the infrared
// tables.
void make_table(sample_table& t, int nturns, int initdist, int interdist)
{
    t.header[0] = 8;
    t.header[1] = 180;
    t.header[2] = nturns;
    t.header[3] = initdist;
    t.header[4] = interdist;
    t.rows.assign(static_cast<size_t>(table_distances) * table_cells, 0);
}

// Every cell of all 30 distances tells where it is: sensor 0 reads the
// orientation row + 1, sensor 1 the distance index + 1, the others 0.
void fill_coded(sample_table& t)
{
    // Runs past nturns on purpose: the light table declares 10 distances, yet one test looks up
    // index 12 and expects 13 from it.
    for (int d = 0; d < table_distances; ++d)
        for (int r = 0; r < 180; ++r) {
            // The + 1 keeps row 0 and distance 0 apart from a sensor that received nothing and
            // reads 0.
            t.row(d)[r * 8 + 0] = r + 1;
            t.row(d)[r * 8 + 1] = d + 1;
        }
}

// Turns an activation back into table units, as a cell of 136 is sensed as 136 / 1024. Rounding
// absorbs float error. Sums above 1024 can't be recovered, because activations are clamped to 1.
int raw(float act) { return static_cast<int>(std::lround(act * 1024.0f)); }

// Base fixture: one robot with eight infrared sensors, and coded tables in place. Objects, lights
// and further sensors are added by the individual tests.
class sensors_test : public message_test {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, before this one allocates and configures its own
        // state.
        message_test::SetUp();
        a = std::make_unique<arena>();
        alloc_individuals(a->pind);
        par.npops = 1;
        // The three infrared tables share one geometry, so the same distance arithmetic holds for
        // walls, round obstacles and small round obstacles.
        for (sample_table* t : {&tables.wall, &tables.obst, &tables.sobst}) {
            make_table(*t, 20, 5, 2); // range 5 + 40 + 27.5 = 72.5
            fill_coded(*t);
        }
        make_table(tables.light, 10, 20, 10); // in range up to 20 + 100 + 27 = 147
        fill_coded(tables.light);
        // With eight sensors the activations go unaveraged to inputs 0 to 7, and whatever is
        // enabled after them starts at input 8.
        robot().ninfrared = 8;
    }

    individual& robot(int p = 0) { return a->pind[p]; }
    world& w() { return a->worlds[0]; }
    void place(int p, float x, float y, double dir)
    {
        robot(p).x = x;
        robot(p).y = y;
        robot(p).dir = dir;
    }
    // Runs one complete pass for robot p with the current world, params and tables, so edits made
    // between two calls show up in the second.
    void sense(int p = 0) { compute_sensors(*a, p, par, tables); }

    std::unique_ptr<arena> a;
    params par;
    sample_tables tables;
};

// ---------------------------------------------------------------- walls

TEST_F(sensors_test, wall_seen_from_the_point_level_with_the_robot)
{
    w().nwalls = 1;
    w().walls[0] = {0, 0, 500, 0};
    place(0, 100, 30, 0);
    sense();
    // reference (100, 0), d 30: below initdist + 27.5, so distance 0;
    // the wall lies at 270 degrees: row 135
    EXPECT_EQ(a->near_walls, 1);
    // The kind tells which lookup came last: 1 for a wall, 2 for a round obstacle or the other
    // robot, 3 for a small round obstacle, and 0 when nothing was in infrared range.
    EXPECT_EQ(a->last_kind, 1);
    // A row spans two degrees of bearing relative to the heading: 270 / 2 = 135. Sensor 0 then
    // reads the coded 135 + 1.
    EXPECT_EQ(a->last_row, 135);
    EXPECT_EQ(a->last_turn, 0);
    EXPECT_EQ(raw(robot().ir[0]), 136);
    EXPECT_EQ(raw(robot().ir[1]), 1);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(a->inputs[k], robot().ir[k]) << k;
}

TEST_F(sensors_test, wall_beyond_its_end_is_measured_from_x1)
{
    w().nwalls = 1;
    w().walls[0] = {0, 0, 500, 0};
    // x = 600 is past the wall's end at 500, so no point of the wall is level with the robot. The
    // distance then runs to (0, 0): sqrt(600² + 30²) is about 600.7, far over the 72.5 range.
    place(0, 600, 30, 0);
    sense();
    EXPECT_EQ(a->near_walls, 0); // about 600.7 away
    EXPECT_EQ(a->last_kind, 0);

    // A table reaching 657.5 sees it at distance index trunc(573.25) / 21 = 27
    // and bearing 180; the nearer end (500, 0) would have given index 3.
    make_table(tables.wall, 30, 0, 21);
    fill_coded(tables.wall);
    sense();
    EXPECT_EQ(a->near_walls, 1);
    EXPECT_EQ(a->last_turn, 27);
    EXPECT_EQ(a->last_row, 90);
}

TEST_F(sensors_test, wall_bearings_of_the_four_sides_of_a_box)
{
    make_walled_box(w(), 120, 120);
    place(0, 60, 60, 0); // every wall 60 away: all in range
    sense();
    EXPECT_EQ(a->near_walls, 2);
    // last_row is overwritten by each wall looked up, so after the pass it describes the last one
    // in range.
    EXPECT_EQ(a->last_row, 45); // the last wall, above: 90 degrees

    struct side {
        wall_segment wall;
        // Expected row, or -1 when the wall must be out of range. With heading 0 it is half the
        // bearing: 270 gives 135, 180 gives 90, 90 gives 45.
        int row;
    } sides[] = {
        {{0, 0, 120, 0}, 135},                                          // below
        {{0, 0, 0, 120}, 90},                                           // left
        {{120, 0, 120, 120}, 0},                                        // right
        {{0, 120, 120, 120}, 45},                                       // above
        {{0, 60, 120, 60}, 45},                                         // through the robot: seen as above
        {{0, 132.4f, 120, 132.4f}, 45}, {{0, 132.5f, 120, 132.5f}, -1}, // exactly at the range: out
    };
    for (const side& s : sides) {
        // Replaces the box by a single wall, so near_walls and last_row can come from no other
        // wall.
        w().nwalls = 1;
        w().walls[0] = s.wall;
        sense();
        EXPECT_EQ(a->near_walls, s.row < 0 ? 0 : 1) << s.wall.x1 << "," << s.wall.y1;
        // The row is compared just for walls in range, since one out of range causes no lookup.
        if (s.row >= 0) {
            EXPECT_EQ(a->last_row, s.row) << s.wall.x1 << "," << s.wall.y1;
        }
    }
}

// ---------------------------------------------------- ranges and indices

TEST_F(sensors_test, infrared_range_is_strict_and_index_starts_at_initdist)
{
    // round obstacle of radius 10 at (10 + d, 0): edge distance d
    struct distance_case {
        float d;
        // Expected distance index, or -1 for out of range. With dd = d - 27.5 the index is
        // trunc((dd - 5) / 2), and 0 for anything nearer. At 72.4 that is trunc(39.9 / 2) = 19,
        // the last of the 20 sampled distances.
        int turn;
    } cases[] = {
        {5.0f, 0},   // nearer than initdist + 27.5
        {34.4f, 0},  // dd 6.9: trunc(1.9) / 2
        {35.0f, 1},  // dd 7.5: trunc(2.5) / 2
        {72.4f, 19}, // the last distance
        {72.5f, -1}, // exactly at the range: out
    };
    w().nrounds = 1;
    w().round_radius = 10;
    place(0, 0, 0, 0);
    for (const distance_case& c : cases) {
        // The centre sits one radius further out than the edge, since infrared distances to round
        // obstacles are taken to the edge.
        w().rounds[0] = {10.0f + c.d, 0.0f};
        sense();
        if (c.turn < 0) {
            EXPECT_EQ(a->near_rounds, 0) << c.d;
            EXPECT_EQ(a->last_kind, 0) << c.d;
            EXPECT_EQ(robot().ir[1], 0.0f) << c.d;
        } else {
            EXPECT_EQ(a->near_rounds, 1) << c.d;
            EXPECT_EQ(a->last_kind, 2) << c.d;
            EXPECT_EQ(a->last_turn, c.turn) << c.d;
            EXPECT_EQ(raw(robot().ir[1]), c.turn + 1) << c.d;
        }
    }
}

TEST_F(sensors_test, light_range_is_inclusive_and_index_ignores_initdist)
{
    // light table: initdist 20, interdist 10, 10 distances; limit 147
    struct light_case {
        // Distance from the robot's centre to the lamp. Lights have no radius to subtract; 27 is
        // taken off, not the 27.5 used for infrared, so 77 gives dd 50.
        float c;
        int turn;
    } cases[] = {
        {30.0f, 2},   // dd 3 raised to 20: 20 / 10
        {77.0f, 5},   // dd 50: 5, not (50 - 20) / 10
        {147.0f, 12}, // exactly at the limit: in range, past the sampled rows
        {147.5f, -1}, // beyond
    };
    // Turns on the eight light inputs, which follow the eight infrared ones.
    robot().lightsens = 1;
    w().nlights = 1;
    place(0, 0, 0, 0);
    for (const light_case& c : cases) {
        w().lights[0] = {0.0f, c.c}; // bearing 90: row 45
        sense();
        if (c.turn < 0) {
            EXPECT_EQ(robot().light_act[0], 0.0f) << c.c;
        } else {
            EXPECT_EQ(raw(robot().light_act[0]), 46) << c.c;
            // The case at 147 expects 13: dd 120 / 10 = 12, beyond the 10 declared distances but
            // still inside the 30 stored and coded ones.
            EXPECT_EQ(raw(robot().light_act[1]), c.turn + 1) << c.c;
        }
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(a->inputs[8 + k], robot().light_act[k]);
    }
    EXPECT_EQ(a->last_kind, 0); // lights leave the infrared diagnostics alone
}

TEST_F(sensors_test, light_index_past_the_row_arrays_adds_nothing)
{
    // initdist 100: a light 400 away is in range (<= 427) but its index
    // trunc(373 / 10) = 37 has no row array
    make_table(tables.light, 30, 100, 10);
    fill_coded(tables.light);
    robot().lightsens = 1;
    w().nlights = 2;
    w().lights[0] = {400, 0};
    w().lights[1] = {0, 250}; // dd 223: index 22
    place(0, 0, 0, 0);
    sense();
    // Activations add up over lights, so reading exactly 22 + 1 here and 45 + 1 below shows that
    // the first lamp contributed nothing, although it was in range.
    EXPECT_EQ(raw(robot().light_act[1]), 23);
    EXPECT_EQ(raw(robot().light_act[0]), 46);
}

TEST_F(sensors_test, two_objects_sum_and_clamp)
{
    // two round obstacles at the same distance and row
    sample_table& t = tables.obst;
    // Clears the coded values, so the sums come from the two cells set below and nothing else.
    t.rows.assign(t.rows.size(), 0);
    // Cells are addressed as row * 8 + sensor; this is row 0, sensor 2.
    t.row(0)[0 * 8 + 2] = 600;
    t.row(0)[0 * 8 + 5] = 100;
    w().nrounds = 2;
    w().round_radius = 10;
    w().rounds[0] = {30, 0};
    // Its bearing is about 1.9 degrees, which still truncates to row 0, so both obstacles read the
    // same cells.
    w().rounds[1] = {30, 1}; // both nearer than initdist + 27.5 and in row 0
    place(0, 0, 0, 0);
    sense();
    EXPECT_EQ(a->near_rounds, 2);
    // 600 + 600 = 1200 exceeds 1024 and is clamped to 1, whereas sensor 5 stays below the limit
    // with 100 + 100 = 200.
    EXPECT_EQ(robot().ir[2], 1.0f);
    EXPECT_EQ(robot().ir[5], 200.0f / 1024.0f);
}

TEST_F(sensors_test, carried_small_obstacle_is_invisible)
{
    w().nsrounds = 1;
    w().sround_radius = 12.5f;
    // The third value is the carried flag. Clearing it later, with the position unchanged, shows
    // that the flag alone hid the obstacle.
    w().srounds[0] = {60, 0, 1.0f};
    place(0, 0, 0, 0);
    sense();
    EXPECT_EQ(a->near_srounds, 0);
    EXPECT_EQ(a->last_kind, 0);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(robot().ir[k], 0.0f);

    w().srounds[0].carried = 0.0f;
    sense();
    EXPECT_EQ(a->near_srounds, 1);
    EXPECT_EQ(a->last_kind, 3);
    EXPECT_EQ(a->last_turn, 7); // edge distance 47.5: trunc(20 - 5) / 2
}

// ------------------------------------------------------- the other robot

TEST_F(sensors_test, other_robot_is_a_round_obstacle_and_gives_opp_angle)
{
    par.npops = 2;
    place(0, 100, 100, 1);
    place(1, 100, 160, 0); // 60 away, edge distance 32.5, bearing 90
    sense(0);
    EXPECT_EQ(a->near_robots, 1);
    EXPECT_EQ(a->last_kind, 2);
    // The heading of 1 makes the relative bearing 90 - 1 = 89, which truncates to row 44.
    EXPECT_EQ(a->last_row, 44); // rel 89
    EXPECT_EQ(a->last_turn, 0);
    // opp_angle is the row turned back into degrees, 44 * 2, so it is even and can be up to two
    // degrees below the true bearing of 89.
    EXPECT_EQ(a->opp_angle, 88.0);

    // out of range: no lookup, but the bearing is still reported
    place(1, 100, 700, 0);
    sense(0);
    EXPECT_EQ(a->near_robots, 0);
    EXPECT_EQ(a->last_kind, 0);
    EXPECT_EQ(a->opp_angle, 88.0);

    // robot 1 sees robot 0 below it
    sense(1);
    EXPECT_EQ(a->opp_angle, 270.0);

    // with one population there is no other robot and opp_angle persists
    par.npops = 1;
    // An arbitrary mark: it must survive the pass, although robot 1 is placed close enough to be
    // seen if it took part.
    a->opp_angle = 42.0;
    place(1, 100, 130, 0);
    sense(0);
    EXPECT_EQ(a->near_robots, 0);
    EXPECT_EQ(a->opp_angle, 42.0);
}

// Two robots with equal coordinates have no bearing between them. The pass skips the other robot
// altogether, so neither near_robots nor opp_angle changes.
TEST_F(sensors_test, robot_at_the_same_place_is_not_seen)
{
    par.npops = 2;
    place(0, 100, 100, 0);
    place(1, 100, 100, 90);
    a->opp_angle = 7.0;
    sense(0);
    EXPECT_EQ(a->near_robots, 0);
    EXPECT_EQ(a->opp_angle, 7.0);
}

TEST_F(sensors_test, opponent_carries_a_light)
{
    par.npops = 2;
    robot().lightsens = 1;
    place(0, 0, 0, 0);
    // No lamps are set, so any light sensed below can come only from robot 1. Distance 77 and
    // bearing 90 match the lamp case checked earlier.
    place(1, 0, 77, 0); // dd 50: index 5, row 45
    sense(0);
    EXPECT_EQ(robot().light_act[0], 0.0f); // opponent flag off

    robot().opponent = 1;
    sense(0);
    EXPECT_EQ(raw(robot().light_act[0]), 46);
    EXPECT_EQ(raw(robot().light_act[1]), 6);
}

// ----------------------------------------------------------------- noise

TEST_F(sensors_test, noise_draws_eight_per_pass)
{
    w().nlights = 1;
    w().lights[0] = {0, 77};
    place(0, 0, 0, 0);
    struct noise_case {
        float noise;
        int lightsens, lightfb, draws;
    } cases[] = {
        {0.0f, 0, 0, 0}, {0.0f, 1, 0, 0}, {0.1f, 0, 0, 8}, {0.1f, 1, 0, 16}, {0.1f, 0, 1, 16},
    };
    for (const noise_case& c : cases) {
        par.noise = c.noise;
        robot().lightsens = c.lightsens;
        robot().lightfb = c.lightfb;
        // Reset for each case, so the expected state can be rebuilt from the same seed.
        a->rand_state = 12345;
        uint32_t expected = 12345;
        // Advances a private copy of the seed by the expected number of draws; equal states mean
        // the pass made the same number.
        for (int i = 0; i < c.draws; ++i)
            rand_draw(expected);
        sense();
        EXPECT_EQ(a->rand_state, expected) << c.noise << " " << c.lightsens << " " << c.lightfb;
    }
}

TEST_F(sensors_test, noise_is_added_in_sensor_order_and_clamped)
{
    par.noise = 0.5f;
    robot().lightsens = 1;
    w().nlights = 1;
    w().lights[0] = {0, 77};
    place(0, 0, 0, 0);
    a->rand_state = 99;
    sense();

    // Replays the pass's random stream. The eight infrared draws come first and the eight light
    // draws continue from the same state, so the two loops must keep this order.
    uint32_t rs = 99;
    for (int k = 0; k < 8; ++k) {
        // There are no obstacles, so the infrared base value is 0 and about half the draws end up
        // clamped to 0. The sum is narrowed to float before clamping; exact equality depends on
        // repeating that arithmetic.
        float v = static_cast<float>(0.0f + rand_sym(rs, 0.5f));
        v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
        EXPECT_EQ(robot().ir[k], v) << k;
    }
    // Readings before noise: the lamp at bearing 90 and dd 50 gives row 45 and index 5, coded as
    // 46 and 6.
    const float light[8] = {46.0f / 1024.0f, 6.0f / 1024.0f, 0, 0, 0, 0, 0, 0};
    for (int k = 0; k < 8; ++k) {
        float v = static_cast<float>(light[k] + rand_sym(rs, 0.5f));
        v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
        EXPECT_EQ(robot().light_act[k], v) << k;
    }
}

// ---------------------------------------------------------------- camera

class camera_test : public sensors_test {
protected:
    void SetUp() override
    {
        sensors_test::SetUp();
        robot().ninfrared = 0;
        robot().ncamera = 1;
        robot().camangle = 0;
        place(0, 0, 0, 0);
    }
    // Lists the pixels holding exactly this colour, in ascending order. A shape straddling degree
    // 0 therefore shows its low pixels first and those from the far end of the view after them.
    std::vector<int> painted(float colour) const
    {
        std::vector<int> px;
        for (int i = 0; i < 320; ++i)
            if (a->pind[0].view[i] == colour)
                px.push_back(i);
        return px;
    }
};

TEST_F(camera_test, no_landmarks_see_nothing)
{
    // Leaves stale colour in the view; the pass must clear it even when there is no landmark to
    // paint.
    for (float& v : robot().view)
        v = 0.5f;
    sense();
    EXPECT_TRUE(painted(0.5f).empty());
    EXPECT_EQ(a->inputs[0], 0.0f);
}

TEST_F(camera_test, shapes_paint_the_shorter_arc)
{
    // A disc of radius 10 at distance 100 spans about 5.7 degrees to either side, so it wraps
    // through 0. Painting from the smaller angle to the larger would fill the other 348 degrees.
    // 320 pixels cover 360 degrees, so neighbouring degrees can share a pixel: 12 degrees give 10
    // pixels here.
    const std::vector<int> ahead = {0, 1, 2, 3, 4, 314, 315, 316, 317, 318};
    struct shape_case {
        landmark lm;
        std::vector<int> pixels;
    } cases[] = {
        {{100, 0, 10, 0, 0.7f, 0}, ahead},                                        // disc: degrees 354..365
        {{100, 0, 10, 2, 0.7f, 0}, ahead},                                        // bar along y through (100, 0)
        {{0, 100, 10, 1, 0.7f, 0}, {74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84}}, // degrees 84..95
        {{100, 0, 10, 7, 0.7f, 0}, {}},                                           // unknown shape paints nothing
    };
    for (const shape_case& c : cases) {
        w().nlandmarks = 1;
        w().landmarks[0] = c.lm;
        sense();
        EXPECT_EQ(painted(0.7f), c.pixels) << "shape " << c.lm.shape;
    }
}

TEST_F(camera_test, farthest_is_painted_first)
{
    w().nlandmarks = 2;
    // The near disc is listed first, so painting in list order would let the far one cover it.
    // Painting by falling distance lets the nearer shape overwrite the farther.
    w().landmarks[0] = {100, 0, 10, 0, 0.3f, 0}; // near: degrees 354..365
    w().landmarks[1] = {200, 0, 30, 0, 0.9f, 0}; // far and wider: 351..368
    sense();
    EXPECT_EQ(robot().view[0], 0.3f);
    EXPECT_EQ(robot().view[312], 0.9f); // degree 352, outside the near disc
    EXPECT_EQ(robot().view[6], 0.9f);   // degree 7
    // Both landmarks started with ldist 0; the pass uses the field while ordering them and leaves
    // -1 behind.
    EXPECT_EQ(w().landmarks[0].ldist, -1.0f);
    EXPECT_EQ(w().landmarks[1].ldist, -1.0f);
}

TEST_F(camera_test, receptors_run_counter_clockwise_from_the_right)
{
    // the disc ahead covers pixels 314..318 and 0..4
    w().nlandmarks = 1;
    // Colour 2 is deliberately above 1, to tell the raw value kept in camera_act from the clamped
    // network input.
    w().landmarks[0] = {100, 0, 10, 0, 2.0f, 0};
    // clang-format off
    struct receptor_case { double dir; int camangle; float act[4]; } cases[] = {
        {0, 36, {0, 0, 2, 0}},  // 342, 351, 0 (360 wrapped), 9
        {50, 36, {0, 0, 0, 0}}, // 32, 41, 50, 59
        {14, 36, {2, 2, 0, 0}}, // 356, 5, 14, 23
        {359, 30, {0, 0, 2, 2}}, // step 30 / 4 = 7: 344, 351, 358, 5
    };
    // clang-format on
    robot().ncamera = 4;
    // Receptor r looks at heading - camangle / 2 + r * step, where step is the integer camangle /
    // ncamera. For heading 14 and angle 36 that is 14 - 18 = -4, wrapped to 356, then 5, 14 and
    // 23, of which the first two hit the disc.
    for (const receptor_case& c : cases) {
        robot().dir = c.dir;
        robot().camangle = c.camangle;
        sense();
        for (int r = 0; r < 4; ++r) {
            EXPECT_EQ(robot().camera_act[r], c.act[r]) << "heading " << c.dir << " receptor " << r;
            // the display keeps the raw colour, the input is clamped
            EXPECT_EQ(a->inputs[r], c.act[r] > 0 ? 1.0f : 0.0f) << "heading " << c.dir << " input " << r;
        }
    }
}

// ------------------------------------------------- five-sector cameras

TEST_F(sensors_test, five_sector_cameras)
{
    robot().ninfrared = 0;
    struct sector_case {
        // camera5 covers a narrow field, lit between 344 and 16 in these cases, and camera5b a
        // wide one, lit between 242 and 100. In both, input 2 looks ahead and the index falls as
        // the angle grows: for camera5, 344 lights 4, 350 lights 3, 4 lights 1 and 10 lights 0.
        int camera5, camera5b;
        double angle;
        // Index of the one input that must be 1, or -1 when the angle lies outside the field.
        int lit;
    } cases[] = {
        {1, 0, 4, 1},   {1, 0, 356, 3},  {1, 0, 180, -1}, {1, 0, 0, 2},   {1, 0, 2, 2},   {1, 0, 358, 2}, {1, 0, 10, 0},
        {1, 0, 16, 0},  {1, 0, 18, -1},  {1, 0, 342, -1}, {1, 0, 344, 4}, {1, 0, 350, 3}, {0, 1, 22, 2},  {0, 1, 24, 1},
        {0, 1, 100, 0}, {0, 1, 120, -1}, {0, 1, 240, -1}, {0, 1, 242, 4}, {0, 1, 300, 3}, {0, 1, 336, 2},
    };
    for (const sector_case& c : cases) {
        robot().camera5 = c.camera5;
        robot().camera5b = c.camera5b;
        // With a single population the pass doesn't compute opp_angle, so the value set here is
        // the one the sectors see.
        a->opp_angle = c.angle;
        sense();
        for (int i = 0; i < 5; ++i) {
            float want = i == c.lit ? 1.0f : 0.0f;
            EXPECT_EQ(a->inputs[i], want) << c.angle << " input " << i;
            EXPECT_EQ(robot().camera_act[i], want) << c.angle << " receptor " << i;
        }
        EXPECT_EQ(a->opp_angle, c.angle);
    }
}

// With ffunction 21, camera5b overwrites opp_angle before reading it: with the bearing of the
// target area in odd epochs, with 180 in even ones. camera5 is evaluated first and so sees the
// value left by the pass before.
TEST_F(sensors_test, second_camera_mode_follows_the_target_area_in_odd_epochs)
{
    robot().ninfrared = 0;
    robot().camera5 = 1;
    robot().camera5b = 1;
    robot().ffunction = 21;
    w().nfoodzones = 1;
    w().foodzones[0] = {0, 100, 30};
    place(0, 0, 0, 0);

    a->opp_angle = 4; // camera5 reads it before camera5b replaces it
    a->epoch = 3;
    sense();
    EXPECT_EQ(a->opp_angle, 90.0);
    EXPECT_EQ(a->inputs[1], 1.0f); // camera5, sector of 4
    EXPECT_EQ(a->inputs[5], 1.0f); // camera5b input 0, sector of 90
    // Both cameras report through camera_act. Sector 0 is the one camera5b lit, so its result is
    // the one that remains.
    EXPECT_EQ(robot().camera_act[0], 1.0f);

    a->epoch = 2;
    sense();
    // 180 lies outside the wide field, so camera5b lights nothing in even epochs.
    EXPECT_EQ(a->opp_angle, 180.0);
    // camera5 saw the 90 left from the odd epoch: no sector either
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(a->inputs[i], 0.0f) << i;
}

// ------------------------------------------------------- other inputs

TEST_F(sensors_test, head_inputs_in_order)
{
    // infrared from a wall in row 135, light from a lamp in row 45 at index 5
    w().nwalls = 1;
    w().walls[0] = {0, 0, 500, 0};
    w().nlights = 1;
    w().lights[0] = {100, 107};
    for (int k = 0; k < 8; ++k) {
        // Gives the eight sensors distinct values, so a swapped or shifted input shows. Infrared
        // reads 100 to 800 and light 10 to 80, in table units.
        tables.wall.row(0)[135 * 8 + k] = 100 * (k + 1);
        tables.light.row(5)[45 * 8 + k] = 10 * (k + 1);
    }
    place(0, 100, 30, 0);
    individual& ind = robot();
    // Four infrared inputs are condensed from eight sensors: (100 + 200) / 2 = 150, then 300 and
    // 400, then (500 + 600) / 2 = 550. Sensors 6 and 7 are not used.
    ind.ninfrared = 4;
    ind.lightfb = ind.lightsens = 1;
    ind.ncamera = 1;
    ind.camera5 = ind.camera5b = 1;
    ind.lightbarrier = 1;
    ind.carrying = 1;
    a->opp_angle = 4; // camera5 input 1; camera5b input 2
    sense();
    // Expected values in table units, so an input of 1 is written as 1024. The order of the groups
    // is the order in which the network receives them; evolved or saved weights would no longer
    // fit if it changed.
    const float want[] = {
        150,  300,  400, 550,                         // (ir0 + ir1) / 2, ir2, ir3, (ir4 + ir5) / 2
        30,   70,                                     // lightfb: light 2 and 6
        10,   20,   30,  40,  50, 60, 70, 80,         // lightsens
        0,                                            // camera receptor: no landmarks
        0,    1024, 0,   0,   0,  0,  0,  1024, 0, 0, // camera5, camera5b
        1024,                                         // light barrier
    };
    for (size_t i = 0; i < sizeof want / sizeof want[0]; ++i)
        EXPECT_EQ(a->inputs[i], want[i] / 1024.0f) << i;
}

TEST_F(sensors_test, tail_inputs_in_order)
{
    individual& ind = robot();
    // Drops the fixture's settings, including the eight infrared sensors, so the tail inputs start
    // at index 0.
    ind = individual{};
    ind.nlayers = 3;
    ind.nhiddens = 2;
    ind.wheels = 1;
    ind.gripper = 1;
    ind.ninout = 2;
    ind.lightbarrier = 1;
    ind.ground = 1;
    ind.battery = 1;
    ind.motmemory = 1;
    ind.elman = 1;
    char reason[128];
    // Layer sizes have to be computed before alloc_networks, and both must come before layer
    // values are written or read.
    ASSERT_EQ(compute_architecture(ind, reason, sizeof reason), 0) << reason;
    alloc_networks(ind);
    // One each for light barrier, ground and battery, two previous wheel outputs, two hidden units
    // and two ninout values: 3 + 2 + 2 + 2 = 9.
    ASSERT_EQ(ind.layer_descp[0], 9);
    // Outputs are laid out as two wheels, two for the gripper and two for ninout. Motor memory
    // copies the wheels, 0.1 and 0.2, and ninout the last pair, 0.5 and 0.6; the gripper's 0.3 and
    // 0.4 don't come back as inputs.
    const float outs[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    for (int i = 0; i < 6; ++i)
        ind.layerp[2][i] = outs[i];
    ind.layerp[1][0] = 0.25f;
    ind.layerp[1][1] = 0.75f;
    ind.carrying = 1;
    ind.energy = 0.625f;
    w().nfoodzones = 2;
    w().foodzones[0] = {500, 500, 50};
    w().foodzones[1] = {0, 0, 40};
    // About 14 from the centre of the second area, whose radius is 40, so the ground sensor reads
    // 1.
    place(0, 10, 10, 0);

    ind.cycle = 3;
    sense();
    const float want[9] = {1.0f, 1.0f, 0.625f, 0.1f, 0.2f, 0.25f, 0.75f, 0.5f, 0.6f};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(a->inputs[i], want[i]) << i;
    EXPECT_EQ(ind.ground_act, 1.0f);
    EXPECT_EQ(a->last_carrying, 1);

    // first cycle of an epoch: no hidden layer to copy yet; off the area
    ind.cycle = 0;
    ind.carrying = 0;
    place(0, 300, 10, 0);
    sense();
    EXPECT_EQ(a->inputs[0], 0.0f);
    EXPECT_EQ(a->inputs[1], 0.0f);
    EXPECT_EQ(ind.ground_act, 0.0f);
    EXPECT_EQ(a->inputs[5], 0.0f);
    EXPECT_EQ(a->inputs[6], 0.0f);
}

TEST_F(sensors_test, previous_outputs_go_through_the_module_selector)
{
    individual& ind = robot();
    ind = individual{};
    ind.nlayers = 2;
    ind.wheels = 1;
    ind.motmemory = 1;
    ind.emodularity = 2;
    char reason[128];
    ASSERT_EQ(compute_architecture(ind, reason, sizeof reason), 0) << reason;
    alloc_networks(ind);
    // module 1 chosen for the left wheel, module 0 (a tie) for the right
    ind.layerp[1] = {0.1f, 0.2f, 0.3f, 0.4f};
    // Selector values, stored module by module with left before right. The left wheel compares 0.2
    // with 0.8 and takes module 1, whose output is 0.3; the right compares 0.5 with 0.5 and the
    // tie goes to module 0, giving 0.2.
    ind.layerp2[1] = {0.2f, 0.5f, 0.8f, 0.5f};
    sense();
    EXPECT_EQ(a->inputs[0], 0.3f);
    EXPECT_EQ(a->inputs[1], 0.2f);
    // The left wheel chose module 1, so 0 is the choice made afterwards for the right wheel.
    EXPECT_EQ(a->selmodule, 0);
}

// put8 must behave as eight single puts, including where the vector ends. The starts cover a block
// that fits exactly (max_inputs - 8), blocks cut off part way, and writers already at or beyond
// the end.
TEST(input_writer, eight_at_once_as_eight_puts_up_to_the_end)
{
    const float v[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int start :
         {0, 100, max_inputs - 9, max_inputs - 8, max_inputs - 7, max_inputs - 1, max_inputs, max_inputs + 3}) {
        // The extra slot after the last input is a guard that catches a write one past the end.
        float block[max_inputs + 1], single[max_inputs + 1];
        for (int k = 0; k <= max_inputs; ++k)
            block[k] = single[k] = sentinel;
        input_writer a{block, start}, b{single, start};
        a.put8(v);
        for (float x : v)
            b.put(x);
        // The counters must agree even when values were dropped at the end.
        EXPECT_EQ(a.n, b.n) << start;
        for (int k = 0; k <= max_inputs; ++k)
            ASSERT_EQ(block[k], single[k]) << start << " at " << k;
        EXPECT_EQ(block[max_inputs], sentinel); // never past the vector
    }
}

// Returns the 1-based number of the first area containing the robot, or 0. At x = 5 the first and
// third areas both match and the first wins; at x = 10 the robot is exactly on the first circle,
// which counts as outside, so the second is reported.
TEST(in_foodzone, first_area_strictly_inside)
{
    auto a = std::make_unique<arena>();
    params par;
    world& w = a->worlds[0];
    w.nfoodzones = 3;
    w.foodzones[0] = {0, 0, 10};
    w.foodzones[1] = {20, 0, 15};
    w.foodzones[2] = {20, 0, 30};
    struct zone_case {
        float x;
        int zone;
    } cases[] = {{5, 1}, {10, 2}, {-10, 0}, {45, 3}, {50, 0}};
    for (const zone_case& c : cases) {
        a->pind[0].x = c.x;
        EXPECT_EQ(in_foodzone(*a, 0, par), c.zone) << c.x;
    }
    // On a real robot the ground sensor decides in place of the position: x = 5 is inside the
    // first area, yet the result stays 0 until ground_act exceeds 0.5.
    par.real_robot = 1;
    a->pind[0].x = 5;
    a->pind[0].ground_act = 0.5f;
    EXPECT_EQ(in_foodzone(*a, 0, par), 0);
    a->pind[0].ground_act = 0.6f;
    EXPECT_EQ(in_foodzone(*a, 0, par), 1);
}

// ------------------------------------------------ count of inputs written

struct flags_case {
    const char* name;
    std::function<void(individual&)> set;
};

// compute_architecture counts the inputs and compute_sensors writes them, in separate code that
// has to agree for any mix of flags. A new sensor needs both sides changed and a case added here.
TEST_F(sensors_test, writes_exactly_the_input_layer)
{
    // clang-format off
    const flags_case cases[] = {
        {"nothing", [](individual&) {}},
        {"ir4", [](individual& i) { i.ninfrared = 4; }},
        {"ir6", [](individual& i) { i.ninfrared = 6; }},
        {"ir8", [](individual& i) { i.ninfrared = 8; }},
        {"ir5 is no infrared", [](individual& i) { i.ninfrared = 5; }},
        {"lightfb", [](individual& i) { i.lightfb = 1; }},
        {"lightsens", [](individual& i) { i.lightsens = 1; }},
        {"lightsens opponent", [](individual& i) { i.lightsens = 1; i.opponent = 1; }},
        {"ncamera 1", [](individual& i) { i.ncamera = 1; }},
        {"ncamera 5", [](individual& i) { i.ncamera = 5; i.camangle = 90; }},
        {"ncamera 32", [](individual& i) { i.ncamera = 32; i.camangle = 360; }},
        {"camera5", [](individual& i) { i.camera5 = 1; }},
        {"camera5b", [](individual& i) { i.camera5b = 1; }},
        {"camera5b ff21", [](individual& i) { i.camera5b = 1; i.ffunction = 21; }},
        {"lightbarrier", [](individual& i) { i.lightbarrier = 1; i.gripper = 1; }},
        {"ground", [](individual& i) { i.ground = 1; }},
        {"battery", [](individual& i) { i.battery = 1; }},
        {"motmemory", [](individual& i) { i.motmemory = 1; }},
        {"elman", [](individual& i) { i.elman = 1; i.nlayers = 3; i.nhiddens = 4; }},
        {"ninout", [](individual& i) { i.ninout = 3; }},
        {"ninout gripper", [](individual& i) { i.ninout = 2; i.gripper = 1; }},
        {"flags of 2 count as off",
         [](individual& i) {
             // Only the value 1 switches these on; a test for nonzero on one side would make the
             // two counts differ.
             i.camera5 = i.camera5b = i.lightbarrier = i.ground = i.battery = i.motmemory = 2;
             i.lightsens = i.lightfb = i.elman = 2;
             i.nlayers = 3;
             i.nhiddens = 2;
         }},
        {"camera5 and camera5b", [](individual& i) { i.camera5 = 1; i.camera5b = 1; i.ffunction = 21; }},
        {"everything",
         [](individual& i) {
             i.ninfrared = 8;
             i.lightfb = i.lightsens = i.opponent = 1;
             i.ncamera = 8;
             i.camangle = 120;
             i.camera5 = i.camera5b = 1;
             i.lightbarrier = i.ground = i.battery = i.motmemory = 1;
             i.elman = 1;
             i.nlayers = 3;
             i.nhiddens = 5;
             i.gripper = 1;
             i.ninout = 2;
             i.emodularity = 2;
         }},
        {"ir4 lightfb camera5b motmemory elman 4 layers",
         [](individual& i) {
             i.ninfrared = 4;
             i.lightfb = 1;
             i.camera5b = 1;
             i.motmemory = 1;
             i.elman = 1;
             i.nlayers = 4;
             i.nhiddens = 3;
         }},
        {"ir6 camera ground battery ninout autoteach",
         [](individual& i) {
             i.ninfrared = 6;
             i.ncamera = 3;
             i.camangle = 60;
             i.ground = 1;
             i.battery = 1;
             i.ninout = 1;
             i.autoteach = 1;
         }},
    };
    // clang-format on

    // a scene with something for every sensor
    make_walled_box(w(), 300, 300);
    w().nrounds = 1;
    w().round_radius = 15;
    w().rounds[0] = {80, 60};
    w().nsrounds = 1;
    w().sround_radius = 12.5f;
    w().srounds[0] = {40, 90, 0};
    w().nlights = 1;
    w().lights[0] = {60, 100};
    w().nfoodzones = 1;
    w().foodzones[0] = {50, 50, 40};
    w().nlandmarks = 2;
    w().landmarks[0] = {150, 50, 10, 0, 0.5f, 0};
    w().landmarks[1] = {50, 200, 20, 1, 0.8f, 0};
    par.npops = 2;
    // Noise is on, so the noisy paths are run too. It can't disturb the check, which looks only
    // for the sentinel.
    par.noise = 0.05f;

    for (const flags_case& c : cases) {
        // Cycle 0 and a later cycle take different branches for the hidden-layer copy, and both
        // must write the same number of inputs.
        for (int cycle : {0, 4}) {
            individual& ind = robot(0);
            // The order matters: reset, apply the case, size the layers, allocate them, and place
            // the robot last, because the reset also wipes its position.
            ind = individual{};
            ind.nlayers = 2;
            ind.wheels = 1;
            c.set(ind);
            char reason[128];
            ASSERT_EQ(compute_architecture(ind, reason, sizeof reason), 0) << c.name << ": " << reason;
            alloc_networks(ind);
            ind.cycle = cycle;
            ind.energy = 1.0f;
            a->epoch = cycle == 0 ? 1 : 4; // both parities for camera5b
            place(0, 50, 60, 30);
            place(1, 100, 120, 200);
            // Refilled before each pass, as values left from the previous configuration would pass
            // for written inputs.
            for (float& v : a->inputs)
                v = sentinel;
            sense(0);
            const int n = ind.layer_descp[0];
            for (int i = 0; i < max_inputs; ++i) {
                if (i < n)
                    EXPECT_NE(a->inputs[i], sentinel) << c.name << ": input " << i << " of " << n << " not written";
                else
                    ASSERT_EQ(a->inputs[i], sentinel)
                        << c.name << ": input " << i << " written, only " << n << " wanted";
            }
        }
    }
}

TEST_F(sensors_test, elman_without_hidden_layer_reads_zero)
{
    // counted in the input layer but there is no hidden layer to copy
    individual& ind = robot();
    ind = individual{};
    ind.nlayers = 2;
    ind.nhiddens = 3;
    ind.wheels = 1;
    ind.ninfrared = 4;
    ind.elman = 1;
    char reason[128];
    ASSERT_EQ(compute_architecture(ind, reason, sizeof reason), 0) << reason;
    alloc_networks(ind);
    // Four infrared inputs plus the three hidden units that are counted although two layers leave
    // no room for them.
    ASSERT_EQ(ind.layer_descp[0], 7);
    for (float& v : a->inputs)
        v = sentinel;
    sense();
    EXPECT_NE(a->inputs[3], sentinel);
    // the inputs nothing fills read 0, not what the other robot left there
    for (int k = 4; k < 7; ++k)
        EXPECT_EQ(a->inputs[k], 0.0f) << k;
    // The zero fill stops at the end of the input layer.
    EXPECT_EQ(a->inputs[7], sentinel);
}

// ------------------------------------------------- headings out of range

TEST_F(sensors_test, headings_outside_the_circle_keep_rows_in_the_table)
{
    make_walled_box(w(), 120, 120);
    w().nlandmarks = 1;
    w().landmarks[0] = {100, 60, 10, 0, 0.5f, 0};
    // The cameras are on so that their angle arithmetic also runs with these headings, though
    // their output isn't compared.
    robot().ncamera = 8;
    robot().camangle = 360;
    robot().camera5 = 1;
    par.npops = 2;
    // 140 away, so its edge is 112.5 off and beyond 72.5. In range it would be looked up too and
    // could replace the wall's last_row.
    place(1, 60, 200, 0); // out of infrared range: only opp_angle
    struct wall_dir {
        wall_segment wall;
        double bearing;
    } walls[] = {{{0, 0, 120, 0}, 270}, {{0, 0, 0, 120}, 180}, {{120, 0, 120, 120}, 0}, {{0, 120, 120, 120}, 90}};
    for (double dir : {365.0, -5.0, 725.0, -450.0, 360.0, -0.5}) {
        for (const wall_dir& wd : walls) {
            w().nwalls = 1;
            w().walls[0] = wd.wall;
            place(0, 60, 60, dir);
            sense();
            // The inner fmod keeps the sign of its argument, so 360 is added and the result folded
            // again to land in 0 up to but not including 360. For bearing 270 and heading 725:
            // -455, -95, 265, hence row 132.
            double rel = std::fmod(std::fmod(wd.bearing - dir, 360.0) + 360.0, 360.0);
            EXPECT_EQ(a->last_row, static_cast<int>(rel / 2)) << "dir " << dir << " bearing " << wd.bearing;
            EXPECT_GE(a->opp_angle, 0.0) << dir;
            // The highest row is 179, so the largest angle that can be reported is 179 * 2 = 358.
            EXPECT_LE(a->opp_angle, 358.0) << dir;
        }
    }
}

} // namespace
