// The robot sensor view, the input/output maps, map files and the picture of
// a sample table on the recording surface. The views draw at offsets 0 or
// 20 and scale 1, so world coordinates are pixels (plus 20).
#include "display/robot_views.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "draw_check.h"
#include "evo/experiment.h"
#include "sim/geometry.h"
#include "support/support.h"
#include "net/decode.h"
#include "world/table_model.h"

namespace {

struct robot_views_test : message_test {
    recording_surface rec;
    view_state v;

    void SetUp() override
    {
        message_test::SetUp();
        v.surface = &rec;
        v.view_xoff = v.view_yoff = 0;
        v.view_scale = 1.0f;
    }

    std::vector<drawn> with(draw_kind kind, int pen = any_pen) const { return calls_of(rec.calls, kind, pen); }
    bool has_text(const std::string& t) const
    {
        const std::vector<std::string> texts = texts_of(rec.calls);
        return std::find(texts.begin(), texts.end(), t) != texts.end();
    }
};

double length(const drawn& d) { return std::hypot(d.xy[2] - d.xy[0], d.xy[3] - d.xy[1]); }

TEST_F(robot_views_test, sensor_view_rays_wheels_and_repaint)
{
    individual ind;
    ind.cycle = 0;
    ind.ir[3] = 1.0f;
    ind.speed_left = 10;
    ind.speed_right = -5;
    draw_robot_sensors(v, ind, 0, 0, 12.5f);

    // Cycle 0 clears the whole client area, then the body.
    ASSERT_GE(rec.calls.size(), 2u);
    expect_calls({rec.calls[0]}, {rect_call(0, 0, rec.width, rec.height, 15, 15)});
    expect_calls({rec.calls[1]}, {arc_call(69, 69, 231, 231, 0)});

    // Sensor k's grey mark is 45 long; only sensor 3 has a red infrared ray,
    // 40 long, on the mark's line; the others are points.
    std::vector<drawn> marks = with(draw_kind::line, 7);
    std::vector<drawn> red = with(draw_kind::line, 5);
    ASSERT_GE(marks.size(), 16u);
    ASSERT_EQ(red.size(), 8u + 2u);
    for (int k = 0; k < 8; ++k) {
        EXPECT_NEAR(length(marks[k]), 45, 1.5) << k;
        EXPECT_NEAR(length(red[k]), k == 3 ? 40 : 0, 1.5) << k;
    }
    // Sensor 3 points at 286 degrees from the centre: its edge point.
    const float sx = xproj(150, 81, 286), sy = yproj(150, 81, 286);
    EXPECT_EQ(red[3].xy[2], static_cast<int>(sx));
    EXPECT_EQ(red[3].xy[3], static_cast<int>(sy));

    // The left wheel's bar 40 up from its middle, the right one's 20 down.
    const drawn& left = red[8];
    const drawn& right = red[9];
    EXPECT_EQ(left.xy[0], 234);
    EXPECT_NEAR(left.xy[1] - left.xy[3], 40, 1);
    EXPECT_EQ(left.xy[0], left.xy[2]);
    EXPECT_EQ(right.xy[0], 66);
    EXPECT_NEAR(right.xy[3] - right.xy[1], 20, 1);

    for (const char* t :
         {"if:", "al:", "bs:", "we:", "lb:", "mp:", "10 -5    ", "0.00 0.00 0.00 1.00 0.00 0.00 0.00 0.00"})
        EXPECT_TRUE(has_text(t)) << t;

    // Later cycles repaint the robot's square only.
    rec.calls.clear();
    ind.cycle = 1;
    draw_robot_sensors(v, ind, 0, 0, 12.5f);
    expect_calls({rec.calls[0]}, {rect_call(50, 50, 250, 250, 15, 15)});
}

TEST_F(robot_views_test, sensor_view_leaves_out_missing_modules)
{
    individual ind;
    ind.cycle = 1;
    draw_robot_sensors(v, ind, 1, 1, 12.5f);
    EXPECT_FALSE(has_text("lb:"));
    EXPECT_FALSE(has_text("mp:"));
    // Pen 1 draws the light rays only (8), no camera fan (32).
    EXPECT_EQ(with(draw_kind::line, 1).size(), 8u);
    for (const drawn& d : with(draw_kind::rectangle))
        EXPECT_NE(d.xy[1], 250) << "camera strip drawn";

    rec.calls.clear();
    draw_robot_sensors(v, ind, 0, 0, 12.5f);
    EXPECT_EQ(with(draw_kind::line, 1).size(), 8u + 32u);
    int strip = 0;
    for (const drawn& d : with(draw_kind::rectangle))
        strip += d.xy[1] == 250 && d.xy[3] == 275;
    EXPECT_EQ(strip, 32);
}

TEST_F(robot_views_test, map_file_values_frame_and_faults)
{
    scoped_temp_dir tmp;
    write_file("a.map", "2 1\n0.0 1.5 \n");
    v.view_scale = 2.0f;
    EXPECT_EQ(load_map_file(v, "a.map"), 1);
    EXPECT_FLOAT_EQ(v.view_scale, 2.0f);
    std::vector<drawn> frame = with(draw_kind::line, 2);
    ASSERT_EQ(frame.size(), 4u);
    expect_calls(frame, {line_call(-1, -1, -1, 3, 2), line_call(-1, -1, 5, -1, 2), line_call(5, -1, 5, 3, 2),
                         line_call(-1, 3, 5, 3, 2)});
    std::vector<drawn> points = with(draw_kind::point);
    ASSERT_EQ(points.size(), 8u);
    for (const drawn& p : points) {
        EXPECT_LT(p.xy[1], 2);
        EXPECT_EQ(p.brush, p.xy[0] < 2 ? grey_index(0) : 4) << p.xy[0];
    }

    // Below 0 is red, -0.0 black, inside 0..1 grey.
    rec.calls.clear();
    write_file("b.map", "4 1\n-0.5 -0.0 0.5 1.0 \n");
    load_map_file(v, "b.map");
    points = with(draw_kind::point);
    ASSERT_EQ(points.size(), 16u);
    const int colours[4] = {4, grey_index(0), grey_index(0.5f), grey_index(1)};
    for (const drawn& p : points)
        EXPECT_EQ(p.brush, colours[p.xy[0] / 2]);

    // A file that cannot be opened changes nothing; one cut short warns.
    rec.calls.clear();
    EXPECT_EQ(load_map_file(v, "missing.map"), -1);
    EXPECT_EQ(take_warnings(), std::vector<std::string>{"ERROR : I can't open the map file\n"});
    EXPECT_EQ(boxes.details.back(), "missing.map: No such file or directory");
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_FLOAT_EQ(v.view_scale, 2.0f);

    struct bad {
        const char* text;
        size_t points;
        const char* where; // the line that stopped the reading
    };
    const bad bads[] = {
        {"3 2\n0.1 0.2 0.3\n0.4 x\n", 4 * 4, "c.map:3"}, // a word that is not a number
        {"2 3\n0.1 0.2\n0.3 0.4\n", 4 * 4, "c.map:3"},   // a line missing
        {"x y\n", 0, "c.map:1"},                         // no size
        {"-1 2\n", 0, "c.map:1"},
        {"2000000000 2000000000\n", 0, "c.map:1"}, // its frame would overflow
    };
    for (const bad& b : bads) {
        SCOPED_TRACE(b.text);
        rec.calls.clear();
        write_file("c.map", b.text);
        EXPECT_EQ(load_map_file(v, "c.map"), b.points ? 0 : -1);
        const std::vector<std::string> w = take_warnings();
        ASSERT_EQ(w.size(), 1u);
        EXPECT_EQ(boxes.details.back(), b.where);
        EXPECT_EQ(with(draw_kind::point).size(), b.points);
        EXPECT_FLOAT_EQ(v.view_scale, 2.0f);
    }
}

TEST_F(robot_views_test, samples_blocks_frames_and_columns)
{
    auto tables = std::make_unique<sample_tables>();
    fill_model_tables(*tables);
    rec.width = 640;
    rec.height = 480;
    v.view_xoff = v.view_yoff = 20;
    show_samples(v, tables->wall);
    EXPECT_EQ(boxes.statuses.back(), "nturns 20 init dist. 5 inter dist. 2 ");

    // Frames around blocks 0, 2, 4 and 6: 70 apart; after block 5 a new
    // column 200 to the right.
    std::vector<drawn> frames = with(draw_kind::polyline);
    ASSERT_EQ(frames.size(), 4u);
    const int origin[4][2] = {{0, 0}, {0, 140}, {0, 280}, {200, 0}};
    for (int f = 0; f < 4; ++f) {
        const int X = 20 + origin[f][0], Y = 20 + origin[f][1];
        EXPECT_EQ(frames[f].xy,
                  (std::vector<int>{X - 1, Y + 2, X + 180, Y + 2, X + 180, Y + 63, X - 1, Y + 63, X - 1, Y + 2}));
    }
    // 180 x 20 stripes per sensor, 3 high; row 0 (straight ahead) in the
    // middle of its block; the nearest distance at the bottom.
    std::vector<drawn> stripes = with(draw_kind::line);
    ASSERT_EQ(stripes.size(), 8u * 180u * 20u);
    const drawn& first = stripes[0];
    EXPECT_EQ(first.xy, (std::vector<int>{20 + 90, 20 + 60, 20 + 90, 20 + 63}));
    EXPECT_EQ(first.pen, grey_index(tables->wall.row(0)[0] / 1024.0f));
    const drawn& sensor7 = stripes[7 * 3600];
    EXPECT_EQ(sensor7.xy[0], 20 + 200 + 90);
    EXPECT_EQ(sensor7.xy[1], 20 + 70 + 60);
}

// A one-layer network with no hidden units: its outputs over a wall, and
// over a small round obstacle when the world has some, with and without a
// gripper.
TEST_F(robot_views_test, io_maps_count_maps_and_blocks)
{
    struct row {
        const char* cf;
        int srounds;
        int maps;
        int outputs;
    };
    const row rows[] = {
        {"N1 B2 C2\n8 M L2 F1\nG1 R1\ne1 s10\n\n", 0, 1, 2},
        {"N1 B2 C2\n8 M L2 F1\nG1 R1\ne1 s10\n\n", 1, 2, 2},
        {"N1 B2 C2\n8 M G L2 F1\nG1 R1\ne1 s10\n\n", 0, 2, 4},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.cf);
        scoped_temp_dir tmp;
        auto ex = make_experiment();
        setup_experiment(*ex, c.cf);
        world& w = ex->ar.worlds[0];
        w.nsrounds = c.srounds;
        w.sround_radius = 12.5f;
        if (c.srounds)
            w.srounds[0] = {100, 100, 0};
        rec.calls.clear();
        draw_io_maps(v, *ex);
        EXPECT_EQ(v.view_xoff, 0);
        EXPECT_FLOAT_EQ(v.view_scale, 1.0f);

        // The five blocks' frames and names for every map drawn.
        EXPECT_EQ(with(draw_kind::polyline).size(), 5u * c.maps);
        int names = 0;
        for (const drawn& d : with(draw_kind::text))
            names += d.text == "mod. combination";
        EXPECT_EQ(names, c.maps);
        // One dot per orientation, distance and output; none in the unused
        // blocks.
        EXPECT_EQ(with(draw_kind::line).size(), 180u * 20u * c.outputs * c.maps);
        for (const drawn& d : with(draw_kind::line)) {
            const int y = d.xy[1] - 20;
            const int top = y >= 245 ? 245 : 10;
            const int block = (y - top - 1) / 45;
            ASSERT_LT(block, c.outputs) << y;
        }
    }
}

// A network where only the weight from sensor 0 to the left motor counts:
// each dot of the left-motor block shows that sensor's reading of the wall
// at the dot's orientation and distance, the right motor stays at 0.5.
TEST_F(robot_views_test, io_maps_show_the_network_over_each_orientation_and_distance)
{
    scoped_temp_dir tmp;
    auto ex = make_experiment();
    setup_experiment(*ex, "N1 B2 C2\n8 M L2 F1\nG1 R1\ne1 s10\n\n");
    const individual& ind = ex->ar.pind[0];
    ASSERT_EQ(ind.layer_descp[0], 8);
    ASSERT_EQ(ind.layer_descp[1], 2);
    ASSERT_GE(ex->gs.ngenes[0], 16 + 10);
    ex->par.curpop = 0;
    ex->ar.pind[0].current_ind = 1;
    int* genes = ex->gs.slot(0, 1);
    for (int k = 0; k < ex->gs.ngenes[0]; ++k)
        genes[k] = 127;  // weight 0
    genes[0] = 0;        // sensor 0 to output 0: +9.92
    genes[16 + 8] = 191; // bias of output 0: -5
    const double w = gene_weight(0, 10), b = gene_weight(191, 10);

    ASSERT_TRUE(draw_io_maps(v, *ex));
    const sample_table& wall = ex->tables.wall;
    int dots[2] = {}, strong = 0, weak = 0;
    for (const drawn& d : with(draw_kind::line)) {
        // Map 0 at (20, 10) plus the view's offsets of 20.
        const int c = d.xy[0] - 40, o = (d.xy[1] - 30) / 45;
        const int t = (30 + 45 * o + 40 - d.xy[1]) / 2;
        ASSERT_TRUE(c >= 0 && c < 180 && o >= 0 && o < 2 && t >= 0 && t < 20) << d.xy[0] << " " << d.xy[1];
        const int r = c < 90 ? c + 90 : c - 90;
        const double x = wall.row(t)[8 * r] / 1024.0;
        const double out = 1 / (1 + std::exp(-(w * x + b)));
        EXPECT_EQ(d.pen, o == 0 ? activation_colour(static_cast<float>(out)) : 3) << c << " " << t;
        ++dots[o];
        strong += o == 0 && d.pen == 4;
        weak += o == 0 && d.pen == 9;
    }
    EXPECT_EQ(dots[0], 3600);
    EXPECT_EQ(dots[1], 3600);
    // Near the wall on sensor 0's side the motor runs, elsewhere it does not.
    EXPECT_GT(strong, 0);
    EXPECT_GT(weak, 0);

    // An individual past the genome store (a genome file can leave one) is
    // refused, nothing drawn.
    rec.calls.clear();
    ex->ar.pind[0].current_ind = 100000;
    EXPECT_FALSE(draw_io_maps(v, *ex));
    EXPECT_EQ(take_warnings().size(), 1u);
    EXPECT_TRUE(rec.calls.empty());
}

} // namespace
