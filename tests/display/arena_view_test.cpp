// The arena and robot view on the recording surface, against coordinates
// worked out by hand: a 500 x 500 world fitted to a 1200 x 900 client area
// has the scale 1.5 and the offsets 75, so world x is pixel 75 + 1.5 x.
#include "display/arena_view.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/params.h"
#include "draw_check.h"
#include "sim/arena.h"
#include "sim/geometry.h"
#include "support/support.h"
#include "world/world.h"

namespace {

struct arena_view_test : message_test {
    recording_surface rec;
    view_state v;
    params par;
    std::unique_ptr<arena> a = std::make_unique<arena>();

    void SetUp() override
    {
        message_test::SetUp();
        rec.width = 1200;
        rec.height = 900;
        v.surface = &rec;
        init_worlds(a->worlds);
        make_walled_box(a->worlds[0], 500, 500);
        alloc_individuals(a->pind);
        par.npops = 1;
        par.nepochs = 1;
        run_state now;
        layout_run_view(v, par, now, a->worlds[0], run_kind::test);
    }
};

TEST_F(arena_view_test, the_layout_of_a_500_world_on_1200_by_900)
{
    EXPECT_FLOAT_EQ(v.view_scale, 1.5f);
    EXPECT_EQ(v.view_xoff, 75);
    EXPECT_EQ(v.view_yoff, 75);
}

TEST_F(arena_view_test, every_object_kind_in_its_colours)
{
    world& w = a->worlds[0];
    w.round_radius = 20;
    w.rounds[w.nrounds++] = {100, 200};
    w.sround_radius = 12.5f;
    w.srounds[w.nsrounds++] = {300, 300, 0};
    w.foodzones[w.nfoodzones++] = {400, 100, 45};
    w.lights[w.nlights++] = {250, 400};
    w.landmarks[w.nlandmarks++] = {100, 100, 20, 1.0f, 0, 0}; // bar along x
    w.landmarks[w.nlandmarks++] = {200, 50, 10, 2.0f, 0, 0};  // bar along y
    w.landmarks[w.nlandmarks++] = {50, 450, 8, -0.0f, 0, 0};  // disc
    w.landmarks[w.nlandmarks++] = {60, 60, 8, 3.0f, 0, 0};    // no such shape
    draw_arena(v, w);
    expect_calls(rec.calls, {
                                // the white square from (-45, -45) to (545, 545)
                                rect_call(7, 7, 892, 892, 15, 15),
                                line_call(75, 75, 825, 75, 0),
                                line_call(75, 75, 75, 825, 0),
                                line_call(825, 75, 825, 825, 0),
                                line_call(75, 825, 825, 825, 0),
                                ellipse_call(195, 345, 255, 405, 0, 5),
                                ellipse_call(506, 506, 543, 543, 0, 4),
                                arc_call(607, 157, 742, 292, 2),
                                ellipse_call(435, 660, 465, 690, 0, 1),
                                line_call(195, 225, 255, 225, 1),
                                line_call(375, 135, 375, 165, 1),
                                ellipse_call(138, 738, 162, 762, 1, 5),
                            });
}

TEST_F(arena_view_test, robots_move_over_saved_patches_and_leave_their_trace)
{
    par.drawtrace = 1;
    individual& r = a->pind[0];
    r.x = 250;
    r.y = 250;
    r.oldx = 240;
    r.oldy = 250;
    r.dir = 0;
    draw_robots(v, *a, par, 0);
    r.oldx = 250;
    r.x = 260;
    draw_robots(v, *a, par, 1);
    expect_calls(rec.calls, {
                                // cycle 0: nothing to put back
                                line_call(450, 450, 435, 450, 1),
                                save_call(0, 324, 324, 252, 252),
                                arc_call(409, 409, 490, 490, 0),
                                line_call(450, 450, 490, 450, 0),
                                // cycle 1: the old patch back, the trace segment stays
                                restore_call(0),
                                line_call(465, 450, 450, 450, 1),
                                save_call(0, 339, 324, 252, 252),
                                arc_call(424, 409, 505, 490, 0),
                                line_call(465, 450, 505, 450, 0),
                            });
}

TEST_F(arena_view_test, a_gripper_event_is_shown_once)
{
    world& w = a->worlds[0];
    w.sround_radius = 10;
    w.grip_event = 2.0f;
    w.grip_x = 100;
    w.grip_y = 100;
    w.drop_x = 300;
    w.drop_y = 300;
    individual& r = a->pind[0];
    r.gripper = 1;
    r.x = r.oldx = 250;
    r.y = r.oldy = 250;
    draw_robots(v, *a, par, 0);
    EXPECT_EQ(w.grip_event, 0.0f);
    ASSERT_GE(rec.calls.size(), 2u);
    // where it was taken: black, outlined red; where it reappeared: red
    expect_calls({rec.calls[0], rec.calls[1]},
                 {ellipse_call(210, 210, 240, 240, 4, 0), ellipse_call(510, 510, 540, 540, 4, 4)});
    const size_t drawn_once = rec.calls.size();
    rec.calls.clear();
    draw_robots(v, *a, par, 1);
    EXPECT_EQ(rec.calls.size(), drawn_once - 2 + 1); // no discs, one restore
}

TEST_F(arena_view_test, four_infrared_sensors_draw_marks_and_rays_from_the_body_edge)
{
    par.drawinfrared = 1;
    individual& r = a->pind[0];
    r.ninfrared = 4;
    r.x = 250;
    r.y = 250;
    r.dir = 90; // sensor 0 at -90 from the heading: toward world angle 0
    r.ir[0] = 1.0f;
    r.ir[1] = 0.0f;
    view_state unit; // scale 1, offsets 0
    unit.view_xoff = unit.view_yoff = 0;
    unit.surface = &rec;
    draw_sensors(unit, r, r.x, r.y, par);
    ASSERT_EQ(rec.calls.size(), 8u);
    // Sensor 0: the mark from 15 inside the edge to the edge, then a ray as
    // long as the mark for an activation of 1.
    expect_calls({rec.calls[0], rec.calls[1]}, {line_call(262, 250, 277, 250, 7), line_call(262, 250, 277, 250, 5)});
    // Sensor 1 (-54 degrees from the heading): an activation of 0 is a ray
    // of no length at the edge.
    const int sx = static_cast<int>(xproj(250, 27, 36)), sy = static_cast<int>(yproj(250, 27, 36));
    expect_calls({rec.calls[3]}, {line_call(sx, sy, sx, sy, 5)});
    // Sensor 3 is the last: +18 degrees from the heading.
    EXPECT_EQ(rec.calls[7].xy[2], static_cast<int>(xproj(250, 27, 108)));
}

TEST_F(arena_view_test, camera_receptors_spread_over_the_camera_angle)
{
    individual& r = a->pind[0];
    r.ncamera = 4;
    r.camangle = 36;
    r.x = r.y = 250;
    r.dir = 100;
    for (float& c : r.camera_act)
        c = 1.0f;
    view_state unit;
    unit.view_xoff = unit.view_yoff = 0;
    unit.surface = &rec;
    draw_camera(unit, r);
    ASSERT_EQ(rec.calls.size(), 324u);
    const double angles[4] = {82, 91, 100, 109};
    for (int k = 0; k < 4; ++k) {
        const drawn& c = rec.calls[320 + k];
        EXPECT_EQ(c.pen, 1);
        EXPECT_EQ(c.xy, (std::vector<int>{250, 250, static_cast<int>(xproj(250, 27, angles[k])),
                                          static_cast<int>(yproj(250, 27, angles[k]))}))
            << k;
    }
    EXPECT_EQ(rec.calls[0].pen, 7);
}

TEST_F(arena_view_test, heading_mark_only_without_sensor_overlays_or_with_no_camera)
{
    individual& r = a->pind[0];
    r.x = r.y = r.oldx = r.oldy = 250;
    const struct {
        int drawinfrared, drawcamera, ncamera;
        bool mark;
    } cases[] = {{0, 0, 0, true}, {0, 1, 0, true}, {0, 1, 4, false}, {1, 0, 0, false}};
    for (const auto& c : cases) {
        rec.calls.clear();
        par.drawinfrared = c.drawinfrared;
        par.drawcamera = c.drawcamera;
        r.ncamera = c.ncamera;
        r.camangle = 36;
        draw_robots(v, *a, par, 0);
        bool mark = false;
        for (const drawn& d : rec.calls)
            mark = mark || (d.kind == draw_kind::line && d.xy == std::vector<int>{450, 450, 490, 450});
        EXPECT_EQ(mark, c.mark) << c.drawinfrared << c.drawcamera << c.ncamera;
    }
}

TEST_F(arena_view_test, gripper_outline_and_fingers_closer_when_holding)
{
    view_state unit;
    unit.view_xoff = unit.view_yoff = 0;
    unit.surface = &rec;
    draw_gripper(unit, 100, 100, 0, 0, 1.0f, 10);
    // Facing +x: 70 wide from 27.5 behind to 42.5 in front.
    expect_calls({rec.calls[0], rec.calls[1]}, {line_call(142, 135, 142, 65, 0), line_call(72, 135, 72, 65, 0)});
    // Open: the fingers stand 0.1 of the edge in from the corners.
    EXPECT_EQ(rec.calls[4].xy, (std::vector<int>{142, 128, 177, 128}));
    EXPECT_EQ(rec.calls.size(), 6u);

    rec.calls.clear();
    draw_gripper(unit, 100, 100, 0, 1, 1.0f, 10);
    EXPECT_EQ(rec.calls[4].xy, (std::vector<int>{142, 114, 177, 114}));
    ASSERT_EQ(rec.calls.size(), 7u);
    expect_calls({rec.calls[6]}, {ellipse_call(152, 90, 172, 110, 4, 4)});
}

TEST_F(arena_view_test, cells_go_right_then_down_then_back_to_the_top)
{
    v.view_scale = 0.5f;
    const int expected[][2] = {{25, 25},   {300, 25}, {575, 25},  {850, 25},  {25, 300},  {300, 300}, {575, 300},
                               {850, 300}, {25, 575}, {300, 575}, {575, 575}, {850, 575}, {25, 25}};
    const world& w = a->worlds[0];
    for (int k = 0; k < 13; ++k) {
        next_cell(v, k == 0, w);
        EXPECT_EQ(v.view_xoff, expected[k][0]) << k;
        EXPECT_EQ(v.view_yoff, expected[k][1]) << k;
    }
}

} // namespace
