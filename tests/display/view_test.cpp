// The view state's mapping and the primitives, checked on the recording
// surface: which surface call, where, with which pen and brush.
#include "display/view.h"

#include <gtest/gtest.h>

#include "core/params.h"
#include "support/support.h"
#include "world/world.h"

namespace {

// Starts each test from a default view_state with only the surface set. The defaults are offset 50
// on both axes and scale 1, so a world point (x, y) lands at pixel (x + 50, y + 50) unless a test
// changes the view.
struct view_fixture : message_test {
    recording_surface rec;
    view_state v;
    void SetUp() override
    {
        message_test::SetUp();
        v.surface = &rec;
    }
    // Needs at least one recorded call: back() on an empty list is undefined.
    const drawn& last() const { return rec.calls.back(); }
};

using std::vector;

// Inputs first, then the expected pixel: scale times the world coordinate plus the offset, cut to
// an integer. With offset 32 and scale 0.64, x = 500 gives 320 + 32 = 352.
struct mapping_case {
    int xoff, yoff;
    float scale;
    float x, y;
    int px, py;
};

TEST_F(view_fixture, world_points_map_by_truncation_toward_zero)
{
    const mapping_case cases[] = {
        {50, 50, 1.0f, 0.0f, 0.0f, 50, 50},   {50, 50, 1.0f, 10.9f, 20.2f, 60, 70},
        {10, 10, 1.0f, -10.5f, -10.5f, 0, 0}, // -0.5 truncates to 0, not -1
        {10, 10, 1.0f, -11.5f, 0.0f, -1, 10}, {32, 40, 0.64f, 500.0f, 250.0f, 352, 200},
    };
    for (const mapping_case& c : cases) {
        v.view_xoff = c.xoff;
        v.view_yoff = c.yoff;
        v.view_scale = c.scale;
        EXPECT_EQ(map_x(v, c.x), c.px) << c.x;
        EXPECT_EQ(map_y(v, c.y), c.py) << c.y;
    }
}

TEST_F(view_fixture, each_primitive_makes_one_surface_call_with_the_current_pen_and_brush)
{
    // Pen and brush differ, so a call that mixed them up would fail below.
    select_pen(v, 4);
    select_brush(v, 10);
    draw_line(v, 0, 0, 10, 20);
    // The last two arguments are the opposite corner, not a size: 30 + 50 = 80 and 40 + 50 = 90.
    // The ovals below take a centre and two radii instead, so x = 100 with radius 20 spans 130 to
    // 170.
    draw_frame(v, 1, 2, 30, 40);
    fill_rect(v, -45, -45, 545, 545);
    fill_oval(v, 100, 200, 20, 10);
    draw_oval(v, 100, 200, 20, 10);
    draw_circle(v, 100, 100, 27);
    draw_point(v, 3, 4, 6);
    draw_text(v, 0, 300, "0.00");
    // Takes pixels directly: neither offset nor scale applies, and 12.7 is cut to 12.
    draw_text_px(v, 12.7f, 13.2f, "px");

    // A -1 marks a pen or brush that this kind of call does not carry. The point's brush is its
    // own colour argument 6, not the selected 10.
    const vector<drawn> expected = {
        {draw_kind::line, {50, 50, 60, 70}, 4, -1, {}},
        {draw_kind::polyline, {51, 52, 80, 52, 80, 90, 51, 90, 51, 52}, 4, -1, {}},
        {draw_kind::rectangle, {5, 5, 595, 595}, 4, 10, {}},
        {draw_kind::ellipse, {130, 240, 170, 260}, 4, 10, {}},
        {draw_kind::arc, {130, 240, 170, 260}, 4, -1, {}},
        {draw_kind::arc, {123, 123, 177, 177}, 4, -1, {}},
        {draw_kind::point, {53, 54}, -1, 6, {}},
        {draw_kind::text, {50, 350}, -1, -1, "0.00"},
        {draw_kind::text, {12, 13}, -1, -1, "px"},
    };
    // Must stop the test on a mismatch, since the loop indexes both lists by the expected size.
    ASSERT_EQ(rec.calls.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(rec.calls[k].kind, expected[k].kind);
        EXPECT_EQ(rec.calls[k].xy, expected[k].xy);
        EXPECT_EQ(rec.calls[k].pen, expected[k].pen);
        EXPECT_EQ(rec.calls[k].brush, expected[k].brush);
        EXPECT_EQ(rec.calls[k].text, expected[k].text);
    }
}

TEST_F(view_fixture, pens_and_brushes_outside_the_palette_leave_the_current_ones)
{
    select_pen(v, 4);
    select_brush(v, 5);
    select_pen(v, 27);
    select_brush(v, -1);
    EXPECT_EQ(v.pen, 4);
    EXPECT_EQ(v.brush, 5);
    // 26 is the last palette entry, so it is accepted where 27 was refused.
    select_pen(v, 26);
    EXPECT_EQ(v.pen, 26);
}

TEST_F(view_fixture, black_and_white_selects_black_for_all_but_white_and_leaves_points_alone)
{
    v.blackwhite = 1;
    select_pen(v, 4);
    EXPECT_EQ(v.pen, 0);
    select_brush(v, 15);
    EXPECT_EQ(v.brush, 15);
    select_brush(v, 5);
    EXPECT_EQ(v.brush, 0);
    // The mapping comes before the range check.
    select_pen(v, 15);
    // With white selected just before, a refused 99 would leave pen 15. Getting 0 shows that 99
    // was turned into black first.
    select_pen(v, 99);
    EXPECT_EQ(v.pen, 0);
    draw_point(v, 0, 0, 4);
    EXPECT_EQ(last().brush, 4);
}

TEST(palette, activation_colours_and_grey_ramp)
{
    // The boundary values belong to the inner bands: 0.25 is no longer colour 9, and 0.75 is not
    // yet colour 4.
    const struct {
        float v;
        int colour;
    } activations[] = {{0.2f, 9}, {0.25f, 3}, {0.5f, 3}, {0.75f, 5}, {0.7501f, 4}, {-1.0f, 9}, {1.0f, 4}};
    for (const auto& c : activations)
        EXPECT_EQ(activation_colour(c.v), c.colour) << c.v;
    // The ramp starts at entry 16 and moves up one entry per tenth, cut down: 0.99 gives 16 + 9 =
    // 25, and only 1.0 reaches 26.
    EXPECT_EQ(grey_index(0.0f), 16);
    EXPECT_EQ(grey_index(0.99f), 25);
    EXPECT_EQ(grey_index(1.0f), 26);
    EXPECT_EQ(palette_rgb[grey_index(1.0f)], 0xFFFFFFu);
    // Multiplying by 0x010101 copies one grey level into all three colour bytes: k = 4 gives 100,
    // or 0x646464. The last step is 255 rather than 250, so the ramp ends in full white.
    for (int k = 0; k <= 10; ++k)
        EXPECT_EQ(palette_rgb[16 + k], 0x010101u * static_cast<uint32_t>(k == 10 ? 255 : 25 * k)) << k;
}

TEST_F(view_fixture, status_line_fills_the_bottom_25_pixels_and_leaves_white_selected)
{
    rec.width = 400;
    rec.height = 300;
    select_pen(v, 4);
    show_status_line(v, "Seed 1");
    ASSERT_EQ(rec.calls.size(), 2u);
    EXPECT_EQ(rec.calls[0].kind, draw_kind::rectangle);
    EXPECT_EQ(rec.calls[0].xy, (vector<int>{0, 275, 400, 300}));
    EXPECT_EQ(rec.calls[0].pen, 15);
    EXPECT_EQ(rec.calls[0].brush, 15);
    EXPECT_EQ(rec.calls[1].xy, (vector<int>{0, 275}));
    EXPECT_EQ(rec.calls[1].text, "Seed 1");
    EXPECT_EQ(v.pen, 15);
    // Drawing the status line also stores the surface's height in the view, which the clearing
    // calls below do not do for the width.
    EXPECT_EQ(v.view_height, 300);
}

TEST_F(view_fixture, clearing_fills_from_a_corner_without_measuring)
{
    rec.width = 400;
    rec.height = 300;
    clear_view(v);
    // The corner is in pixels, so the view's offset of 50 is not added to 120.
    clear_from(v, 120, 0);
    EXPECT_EQ(rec.calls[0].xy, (vector<int>{0, 0, 400, 300}));
    EXPECT_EQ(rec.calls[1].xy, (vector<int>{120, 0, 400, 300}));
    EXPECT_EQ(rec.calls[1].brush, 15);
    EXPECT_EQ(v.view_width, 0);
}

TEST_F(view_fixture, fit_view_takes_the_smaller_scale_and_turns_margins_into_pixels)
{
    rec.width = 600;
    rec.height = 400;
    // Each side gets a margin of 50 world units: 600 / (300 + 100) = 1.5 across and 400 / (320 +
    // 100) = 0.952 down. The smaller wins, and the margin becomes 50 * 0.952 = 47.6, cut to 47.
    fit_view(v, 300, 320);
    EXPECT_FLOAT_EQ(v.view_scale, 400.0f / 420.0f);
    EXPECT_EQ(v.view_xoff, 47);
    EXPECT_EQ(v.view_yoff, 47);
    EXPECT_EQ(v.view_width, 600);
}

TEST_F(view_fixture, arrow_shaft_is_twice_the_size_and_the_head_at_most_two_pixels)
{
    v.view_xoff = v.view_yoff = 0;
    // The second point only gives the direction: the shaft stops at 100 + 2 * 10 = 120, well short
    // of 200. The head is a crossbar 2 pixels behind the tip and two lines from its ends to the
    // tip.
    draw_arrow(v, 100, 100, 200, 100, 10);
    const vector<vector<int>> segments = {
        {100, 100, 120, 100}, {118, 98, 118, 102}, {118, 98, 120, 100}, {118, 102, 120, 100}};
    ASSERT_EQ(rec.calls.size(), segments.size());
    for (size_t k = 0; k < segments.size(); ++k)
        EXPECT_EQ(rec.calls[k].xy, segments[k]) << k;

    // At scale 0.1 the shaft is 2 pixels and the head 1.
    rec.calls.clear();
    v.view_scale = 0.1f;
    draw_arrow(v, 1000, 1000, 1000, 2000, 10);
    ASSERT_EQ(rec.calls.size(), 4u);
    EXPECT_EQ(rec.calls[0].xy, (vector<int>{100, 100, 100, 102}));
    EXPECT_EQ(rec.calls[1].xy, (vector<int>{101, 101, 99, 101}));
}

TEST_F(view_fixture, image_slots_go_to_the_surface_and_slot_5_is_fatal)
{
    save_image(v, 1, 16, 16, 184, 184);
    restore_image(v, 1);
    // The slot number comes first, then the mapped corner and the size: 184 - 16 = 168 is a width
    // and a height, not a second corner.
    EXPECT_EQ(rec.calls[0].xy, (vector<int>{1, 66, 66, 168, 168}));
    EXPECT_EQ(rec.calls[1].xy, (vector<int>{1}));
    EXPECT_THROW(save_image(v, 5, 0, 0, 10, 10), fatal_error);
    ASSERT_EQ(boxes.errors.size(), 1u);
    EXPECT_EQ(boxes.errors[0], "save_image: we allocate space for 5 images only");
}

// The fields up to real_robot are inputs, the rest are expected results. The expected xoff serves
// for both axes.
struct layout_case {
    const char* what;
    run_kind kind;
    int dispscale, drawsensors, allepochs, allpops, real_robot;
    float scale;
    int xoff, panelx, allepochs_after, allpops_after;
};

TEST_F(view_fixture, run_layout_by_zoom_panels_and_cells)
{
    // A 500 x 500 world on a 1024 x 768 client area, 4 epochs.
    rec.width = 1024;
    rec.height = 768;
    world w = {};
    w.dimx = 500;
    w.dimy = 500;
    // The margin is 50 world units, so zoom 150 gives offset 75 and a panel start of 2 * 75 + 500
    // * 1.5 = 900. Four epochs need 2 * 500 + 100 = 1100 units down the 768 pixels. With panels
    // the fitted scale 1.28 is halved, and a test gives up the side-by-side epochs while an
    // evolution gives up the individuals.
    const layout_case cases[] = {
        {"fixed zoom 150", run_kind::test, 150, 0, 0, 0, 0, 1.5f, 75, 150 + 750, 0, 0},
        {"fitted", run_kind::test, 999, 0, 0, 0, 0, 768.0f / 600.0f, 64, 0, 0, 0},
        {"panels, test", run_kind::test, 999, 1, 1, 1, 0, 0.64f, 32, 320 + 64, 0, 1},
        {"panels, evolution", run_kind::evolution, 999, 1, 1, 1, 0, 0.64f, 32, 320 + 64, 1, 0},
        {"all epochs", run_kind::test, 999, 0, 1, 0, 0, 768.0f / 1100.0f, 34, 0, 1, 0},
        {"all individuals", run_kind::evolution, 999, 0, 0, 1, 0, 768.0f / 5100.0f, 7, 7, 0, 1},
        {"real robot", run_kind::test, 999, 0, 0, 0, 1, 768.0f / 600.0f, 64, 0, 0, 0},
    };
    for (const layout_case& c : cases) {
        SCOPED_TRACE(c.what);
        params par;
        par.dispscale = c.dispscale;
        par.drawsensors = c.drawsensors;
        par.allepochs = c.allepochs;
        par.allpops = c.allpops;
        // The run has its own copy of the two flags, because the layout may clear them there.
        run_state now;
        now.allepochs = c.allepochs;
        now.allpops = c.allpops;
        par.real_robot = c.real_robot;
        par.nepochs = 4;
        // A fresh view keeps one case's scale and offsets out of the next, but it also drops the
        // surface, which has to be set again.
        v = view_state{};
        v.surface = &rec;
        // An evolution keeps the panel start of the run before.
        v.view_panelx = 7;
        layout_run_view(v, par, now, w, c.kind);
        EXPECT_FLOAT_EQ(v.view_scale, c.scale);
        EXPECT_EQ(v.view_xoff, c.xoff);
        EXPECT_EQ(v.view_yoff, c.xoff);
        EXPECT_EQ(v.view_panelx, c.panelx);
        EXPECT_EQ(now.allepochs, c.allepochs_after);
        EXPECT_EQ(now.allpops, c.allpops_after);
        // the run's values switch off, the parameters stay
        EXPECT_EQ(par.allepochs, c.allepochs);
        EXPECT_EQ(par.allpops, c.allpops);
    }
}

} // namespace
