/*
 * Paints the world and its robots into a view_state. draw_arena lays down the static picture;
 * draw_robots then updates it each cycle by restoring the image patches under the old robots,
 * adding what must stay, saving new patches and drawing the bodies with their sensors, camera rays
 * and gripper. The patches kept in the view link one cycle to the next, so the order of these
 * steps matters. next_cell moves the view's offsets so that several arenas can share one window.
 */
#include "display/arena_view.h"

#include "core/params.h"
#include "net/individual.h"
#include "sim/arena.h"
#include "sim/geometry.h"
#include "world/world.h"

namespace {

// Decides whether camera rays can stand in for the heading line in draw_robots.
bool has_camera(const individual& ind) { return ind.ncamera != 0 || ind.camera5 != 0 || ind.camera5b != 0; }

} // namespace

void draw_arena(view_state& v, const world& w)
{
    select_pen(v, white);
    select_brush(v, white);
    // Comes first because it covers whatever the view held, out to arena_border beyond the walls
    // on every side.
    fill_rect(v, -arena_border, -arena_border, w.dimx + arena_border, w.dimy + arena_border);

    select_pen(v, 0);
    for (int k = 0; k < w.nwalls; ++k)
        draw_line(v, w.walls[k].x1, w.walls[k].y1, w.walls[k].x2, w.walls[k].y2);
    select_pen(v, 0);
    for (int k = 0; k < w.nrounds; ++k) {
        select_brush(v, 5);
        fill_oval(v, w.rounds[k].x, w.rounds[k].y, w.round_radius, w.round_radius);
    }
    select_pen(v, 0);
    for (int k = 0; k < w.nsrounds; ++k) {
        select_brush(v, 4);
        fill_oval(v, w.srounds[k].x, w.srounds[k].y, w.sround_radius, w.sround_radius);
    }
    select_pen(v, 2);
    for (int k = 0; k < w.nfoodzones; ++k)
        draw_circle(v, w.foodzones[k].x, w.foodzones[k].y, w.foodzones[k].radius);
    select_pen(v, 0);
    for (int k = 0; k < w.nlights; ++k) {
        select_brush(v, 1);
        fill_oval(v, w.lights[k].x, w.lights[k].y, light_radius, light_radius);
    }
    select_pen(v, 1);
    for (int k = 0; k < w.nlandmarks; ++k) {
        const landmark& m = w.landmarks[k];
        select_brush(v, 5);
        // size is a half-length for the two line shapes: shape 1 spans 2 x size horizontally,
        // shape 2 vertically. Any other shape draws nothing.
        if (m.shape == 0.0f)
            fill_oval(v, m.x, m.y, m.size, m.size);
        else if (m.shape == 1.0f)
            draw_line(v, m.x - m.size, m.y, m.x + m.size, m.y);
        else if (m.shape == 2.0f)
            draw_line(v, m.x, m.y - m.size, m.x, m.y + m.size);
    }
}

// The world is taken non-const because drawing a gripper event also clears it. At cycle 0 nothing
// is restored, as the patches are first saved further down.
void draw_robots(view_state& v, arena& a, const params& par, int cycle)
{
    world& w = a.current_world();
    const int npops = par.npops < 0 ? 0 : (par.npops > 2 ? 2 : par.npops);

    // Erase the robots of the previous cycle.
    if (cycle >= 1)
        for (int i = 0; i < npops; ++i)
            restore_image(v, i);

    // What stays in the picture: the trace and the gripper's events.
    for (int i = 0; i < npops; ++i) {
        const individual& ind = a.pind[i];
        if (par.drawtrace == 1) {
            select_pen(v, ind.popn == 0 ? 1 : 3);
            draw_line(v, ind.x, ind.y, ind.oldx, ind.oldy);
        }
        // Event 1 paints only the grip spot, 3 only the drop spot, 2 both. Clearing it afterwards
        // keeps a second gripper robot, or the next cycle, from painting the same event again.
        if (ind.gripper > 0) {
            if (w.grip_event == 1.0f || w.grip_event == 2.0f) {
                select_pen(v, 4);
                select_brush(v, 0);
                fill_oval(v, w.grip_x, w.grip_y, w.sround_radius, w.sround_radius);
            }
            if (w.grip_event == 2.0f || w.grip_event == 3.0f) {
                select_pen(v, 4);
                select_brush(v, 4);
                fill_oval(v, w.drop_x, w.drop_y, w.sround_radius, w.sround_radius);
            }
            w.grip_event = 0.0f;
        }
    }

    // Saved after the traces, so the next restore keeps them, and for all robots before any body
    // is drawn; otherwise one robot's patch could hold part of its neighbour and leave it behind.
    for (int i = 0; i < npops; ++i) {
        const individual& ind = a.pind[i];
        save_image(v, i, ind.x - patch_half, ind.y - patch_half, ind.x + patch_half, ind.y + patch_half);
    }

    for (int i = 0; i < npops; ++i) {
        const individual& ind = a.pind[i];
        const int body_pen = i == 0 ? 0 : 5;
        select_pen(v, body_pen);
        draw_circle(v, ind.x, ind.y, robot_body);
        const bool marks = par.drawinfrared == 1 || par.drawlights == 1;
        // The heading line appears only when neither sensor marks nor camera rays are drawn.
        if (!marks && (par.drawcamera == 0 || !has_camera(ind))) {
            const float hx = static_cast<float>(static_cast<int>(xproj(ind.x, robot_body, ind.dir)));
            const float hy = static_cast<float>(static_cast<int>(yproj(ind.y, robot_body, ind.dir)));
            draw_line(v, ind.x, ind.y, hx, hy);
        }
        if (marks)
            draw_sensors(v, ind, ind.x, ind.y, par);
        if (par.drawcamera == 1)
            draw_camera(v, ind);
        if (ind.gripper > 0)
            draw_gripper(v, ind.x, ind.y, ind.dir, ind.carrying, 1.0f, w.sround_radius);
    }
}

// Each sensor gets a mark from the rim inwards, then a bar over it whose length is the activation
// times sensor_mark. The position is passed apart from ind, so the marks need not sit at the
// robot's own place.
void draw_sensors(view_state& v, const individual& ind, float x, float y, const params& par)
{
    const int n = ind.ninfrared < 8 ? ind.ninfrared : 8;
    for (int k = 0; k < n; ++k) {
        double a;
        // The first six sit 36 degrees apart across the front, from dir - 90 (k = 0) to dir + 90
        // (k = 5); the last two are at the back.
        if (k < 6)
            a = ind.dir + 36 * k - 90;
        else if (k == 6)
            a = ind.dir - 160;
        else
            a = ind.dir + 160;
        a = wrap_degrees(a);
        const view_point s = toward({x, y}, robot_body, a);
        // Direction from the rim back to the centre: a = 30 gives -150, hence 210.
        double b = a - 180.0;
        if (b < 0.0)
            b += 360.0;

        select_pen(v, 7);
        view_point e = toward(s, sensor_mark, b);
        draw_line(v, e, s);
        if (par.drawinfrared == 1) {
            select_pen(v, 5);
            e = toward(s, ind.ir[k] * sensor_mark, b);
        }
        // With both displays on, the light bar replaces the infrared one, since e is overwritten
        // before the single draw.
        if (par.drawlights == 1 && (ind.lightsens > 0 || ind.lightfb > 0)) {
            select_pen(v, 1);
            e = toward(s, ind.light_act[k] * sensor_mark, b);
        }
        draw_line(v, e, s);
    }
}

void draw_camera(view_state& v, const individual& ind)
{
    const float x = ind.x, y = ind.y;
    if (ind.ncamera > 0) {
        // The simulated panorama, in world directions.
        select_pen(v, 7);
        // 320 rays at 1.125 degrees make the full 360; dir is not added.
        for (int j = 0; j < 320; ++j)
            draw_line(v, {x, y}, toward({x, y}, ind.view[j] * camera_ray, j * 1.125));
        select_pen(v, 1);
        const int n = ind.ncamera < camera_receptors ? ind.ncamera : camera_receptors;
        // These rays turn with the robot. With camangle 90 and ncamera 3 they stand at dir - 45,
        // dir - 15 and dir + 15.
        double a = ind.dir - ind.camangle / 2;
        for (int k = 0; k < n; ++k) {
            a = wrap_degrees(a);
            draw_line(v, {x, y}, toward({x, y}, ind.camera_act[k] * camera_ray, a));
            a = a + ind.camangle / ind.ncamera;
        }
    }
    if (ind.camera5 > 0 || ind.camera5b > 0) {
        // camera5 gives dir + 18, 9, 0, -9, -18; camera5b gives dir + 120, 60, 0, -60, -120.
        // camera5 wins if both are set.
        double a = ind.camera5 > 0 ? ind.dir + 18 : ind.dir + 120;
        const double step = ind.camera5 > 0 ? 9 : 60;
        for (int k = 0; k < 5; ++k) {
            a = wrap_degrees(a);
            select_pen(v, ind.camera_act[k] > 0.5f ? 1 : 7);
            draw_line(v, {x, y}, toward({x, y}, camera_ray, a));
            a = a - step;
        }
    }
}

void draw_gripper(view_state& v, float x, float y, double d, int carrying, float s, float sround_radius)
{
    double d180 = d + 180.0;
    if (d180 > 359.0)
        d180 -= 360.0;
    double dp = d + 90.0;
    if (dp > 359.0)
        dp -= 360.0;
    double dm = d - 90.0;
    if (dm < 0.0)
        dm += 360.0;

    const view_point f = toward({x, y}, 42.5f * s, d);
    const view_point b = toward({x, y}, static_cast<float>(robot_radius) * s, d180);
    const view_point r = toward({x, y}, 35.0f * s, dp);
    const view_point l = toward({x, y}, 35.0f * s, dm);
    // Each corner is a side point shifted by the front or back offset from the centre, which gives
    // a rectangle turned with d.
    const view_point c1 = {r.x + (f.x - x), r.y + (f.y - y)};
    const view_point c2 = {l.x + (f.x - x), l.y + (f.y - y)};
    const view_point c3 = {r.x + (b.x - x), r.y + (b.y - y)};
    const view_point c4 = {l.x + (b.x - x), l.y + (b.y - y)};

    select_pen(v, 0);
    draw_line(v, c1, c2);
    draw_line(v, c3, c4);
    draw_line(v, c1, c3);
    draw_line(v, c2, c4);

    // The fingers on the front edge: apart when open, closer when holding.
    const float g = carrying == 1 ? 0.75f : 0.25f;
    // Inset of each finger as a share of the front edge: 0.1 open, 0.3 holding. At s = 1 the edge
    // is 70 long, so the gap is 56 open and 28 holding.
    const view_point dd = {(c1.x - c2.x) * 0.4f * g, (c1.y - c2.y) * 0.4f * g};
    const view_point a1 = {c1.x - dd.x, c1.y - dd.y};
    const view_point a2 = {c2.x + dd.x, c2.y + dd.y};
    draw_line(v, a1, toward(a1, 35.0f, d));
    draw_line(v, a2, toward(a2, 35.0f, d));

    select_pen(v, 4);
    select_brush(v, 4);
    if (carrying == 1) {
        const view_point o = toward({x, y}, 62.5f * s, d);
        fill_oval(v, o.x, o.y, sround_radius * s, sround_radius * s);
    }
}

// A nonzero first only resets to the top left cell. With view_scale 0.5, dimx 500 and view_width
// 700, cells start at x = 25 and 300; the next, at 575, would end at 825, so a new row begins.
void next_cell(view_state& v, int first, const world& w)
{
    const int m = static_cast<int>(v.view_scale * 50);
    if (first) {
        v.view_xoff = v.view_yoff = m;
        return;
    }
    measure_view(v);
    v.view_xoff += static_cast<int>((w.dimx + 50) * v.view_scale);
    if (v.view_xoff + w.dimx * v.view_scale > v.view_width) {
        v.view_xoff = m;
        v.view_yoff += static_cast<int>((w.dimy + 50) * v.view_scale);
    }
    // When the new row would not fit in the height, placement starts over at the first cell.
    if (v.view_yoff + w.dimy * v.view_scale > v.view_height)
        v.view_xoff = v.view_yoff = m;
}
