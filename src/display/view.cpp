/*
 * Turns shapes given in world coordinates into calls on the pixel surface, and chooses the scale
 * and margins that the mapping uses. The shape primitives run their corners through map_x and
 * map_y and pass on the pen or brush last stored in the view_state, so a colour has to be selected
 * before the shape is drawn. Clearing and the status line work directly in pixels and leave white
 * selected. layout_run_view sets origin, scale and panel start from the run's parameters, and the
 * drawing of a run relies on it having gone first.
 */
#include "display/view.h"

#include <cmath>

#include "core/messages.h"
#include "core/params.h"
#include "sim/geometry.h"
#include "world/world.h"

namespace {

// Truncation toward zero; coordinates far outside any window are held at a
// bound instead of overflowing the integer.
int trunc_px(float f)
{
    const float bound = 1.0e7f;
    // Written as a negation so that NaN lands here too, since comparisons with NaN are false. NaN
    // becomes 0 and other values that come here become the lower bound; converting a float outside
    // the range of int would be undefined.
    if (!(f > -bound))
        return f != f ? 0 : -static_cast<int>(bound);
    if (f > bound)
        return static_cast<int>(bound);
    return static_cast<int>(f);
}

int selectable(const view_state& v, int colour)
{
    // White is kept so that erasing still erases. The substitution comes before the callers' range
    // check, so in this mode an index outside the palette selects black instead of being ignored.
    if (v.blackwhite == 1 && colour != white)
        return black;
    return colour;
}

// The box of an ellipse around (cx, cy), radii in world units.
void oval_box(const view_state& v, float cx, float cy, float rx, float ry, int box[4])
{
    // The corners are mapped, not the radii, so the pixel size can differ by one with the
    // position. At scale 1 and origin 0 a radius of 2.3 around 10 spans 7 to 12, around 10.5 it
    // spans 8 to 12.
    box[0] = map_x(v, cx - rx);
    box[1] = map_y(v, cy - ry);
    box[2] = map_x(v, cx + rx);
    box[3] = map_y(v, cy + ry);
}

} // namespace

int map_x(const view_state& v, float x) { return trunc_px(v.view_xoff + v.view_scale * x); }
int map_y(const view_state& v, float y) { return trunc_px(v.view_yoff + v.view_scale * y); }

void select_pen(view_state& v, int colour)
{
    colour = selectable(v, colour);
    if (colour >= 0 && colour < palette_colours)
        v.pen = colour;
}

void select_brush(view_state& v, int colour)
{
    colour = selectable(v, colour);
    if (colour >= 0 && colour < palette_colours)
        v.brush = colour;
}

void draw_line(view_state& v, float x1, float y1, float x2, float y2)
{
    v.surface->line(map_x(v, x1), map_y(v, y1), map_x(v, x2), map_y(v, y2), v.pen);
}

void draw_line(view_state& v, view_point a, view_point b) { draw_line(v, a.x, a.y, b.x, b.y); }

view_point toward(view_point p, float d, double a) { return {xproj(p.x, d, a), yproj(p.y, d, a)}; }

double wrap_degrees(double a)
{
    if (a < 0.0)
        a += 360.0;
    if (a > 359.0)
        a -= 360.0;
    return a;
}

void draw_frame(view_state& v, float x1, float y1, float x2, float y2)
{
    const int l = map_x(v, x1), t = map_y(v, y1), r = map_x(v, x2), b = map_y(v, y2);
    // The surface draws an open path, so the first corner is repeated to close the frame.
    const int xy[10] = {l, t, r, t, r, b, l, b, l, t};
    v.surface->polyline(xy, 5, v.pen);
}

void fill_rect(view_state& v, float x1, float y1, float x2, float y2)
{
    v.surface->rectangle(map_x(v, x1), map_y(v, y1), map_x(v, x2), map_y(v, y2), v.pen, v.brush);
}

void fill_oval(view_state& v, float cx, float cy, float rx, float ry)
{
    int box[4];
    oval_box(v, cx, cy, rx, ry, box);
    v.surface->ellipse(box[0], box[1], box[2], box[3], v.pen, v.brush);
}

void draw_oval(view_state& v, float cx, float cy, float rx, float ry)
{
    int box[4];
    oval_box(v, cx, cy, rx, ry, box);
    v.surface->arc(box[0], box[1], box[2], box[3], v.pen);
}

void draw_circle(view_state& v, float cx, float cy, float r) { draw_oval(v, cx, cy, r, r); }

void draw_point(view_state& v, float x, float y, int colour)
{
    if (colour >= 0 && colour < palette_colours)
        v.surface->point(map_x(v, x), map_y(v, y), colour);
}

void draw_text(view_state& v, float x, float y, const char* text) { v.surface->text(map_x(v, x), map_y(v, y), text); }

void draw_arrow(view_state& v, float x1, float y1, float x2, float y2, float size)
{
    // The head is measured in pixels and held at 2 while the shaft keeps growing with the scale.
    // Size 3 at scale 0.5 gives a head of 1.5 and a shaft of 3 pixels; at scale 2 the head is 2
    // and the shaft 12.
    float h = size * v.view_scale;
    if (h > 2.0f)
        h = 2.0f;
    // Point 2 gives the direction alone; how far away it lies does not change the arrow's length.
    const double a = bearing(static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2), static_cast<int>(y2),
                             dist(x1, y1, x2, y2));
    double b = a + 180.0;
    if (b > 359.0)
        b -= 360.0;
    double l = a - 90.0;
    if (l < 0.0)
        l += 360.0;
    double r = a + 90.0;
    if (r > 359.0)
        r -= 360.0;

    // From here on the points are pixels held as floats and truncated once, when drawn. Truncating
    // the start first would carry its rounding error into a head that is only 2 pixels large.
    const float ax = v.view_xoff + v.view_scale * x1;
    const float ay = v.view_yoff + v.view_scale * y1;
    const float shaft = 2.0f * size * v.view_scale;
    const float tx = xproj(ax, shaft, a), ty = yproj(ay, shaft, a);
    // The middle of the head's base lies h back from the tip, and its two corners lie h to either
    // side of that.
    const float mx = xproj(tx, h, b), my = yproj(ty, h, b);
    const float lx = xproj(mx, h, l), ly = yproj(my, h, l);
    const float rx = xproj(mx, h, r), ry = yproj(my, h, r);

    draw_surface& s = *v.surface;
    s.line(trunc_px(ax), trunc_px(ay), trunc_px(tx), trunc_px(ty), v.pen);
    s.line(trunc_px(lx), trunc_px(ly), trunc_px(rx), trunc_px(ry), v.pen);
    s.line(trunc_px(lx), trunc_px(ly), trunc_px(tx), trunc_px(ty), v.pen);
    s.line(trunc_px(rx), trunc_px(ry), trunc_px(tx), trunc_px(ty), v.pen);
}

void draw_text_px(view_state& v, float x, float y, const char* text)
{
    v.surface->text(trunc_px(x), trunc_px(y), text);
}

void measure_view(view_state& v) { v.surface->client_size(v.view_width, v.view_height); }

void clear_view(view_state& v) { clear_from(v, 0, 0); }

void clear_from(view_state& v, int left, int top)
{
    int width = 0, height = 0;
    // Asked of the surface directly, so that view_width and view_height keep the size last
    // measured.
    v.surface->client_size(width, height);
    select_pen(v, white);
    select_brush(v, white);
    v.surface->rectangle(left, top, width, height, v.pen, v.brush);
}

void show_status_line(view_state& v, const char* text)
{
    measure_view(v);
    select_pen(v, white);
    select_brush(v, white);
    v.surface->rectangle(0, v.view_height - 25, v.view_width, v.view_height, v.pen, v.brush);
    v.surface->text(0, v.view_height - 25, text);
}

void save_image(view_state& v, int slot, float x1, float y1, float x2, float y2)
{
    const int left = map_x(v, x1);
    const int top = map_y(v, y1);
    const int width = map_x(v, x2) - left;
    const int height = map_y(v, y2) - top;
    // A negative slot is refused here too, whereas restore_image passes over a bad slot without a
    // message.
    if (slot < 0 || slot >= image_slots)
        show_error("save_image: we allocate space for 5 images only");
    v.surface->save(slot, left, top, width, height);
}

void restore_image(view_state& v, int slot)
{
    if (slot >= 0 && slot < image_slots)
        v.surface->restore(slot);
}

void fit_view(view_state& v, int W, int H)
{
    measure_view(v);
    // The margins count on both sides and are still world units here. A 500 x 400 world with
    // margins of 50 in a 600 x 400 window gives 600 / 600 = 1 across and 400 / 500 = 0.8 down, so
    // the scale is 0.8 and the margins become 40 pixels.
    const float across = static_cast<float>(W + 2 * v.view_xoff);
    const float down = static_cast<float>(H + 2 * v.view_yoff);
    // An empty world leaves the scale as it was.
    if (across > 0.0f)
        v.view_scale = v.view_width / across;
    if (down > 0.0f) {
        float t = v.view_height / down;
        if (t < v.view_scale)
            v.view_scale = t;
    }
    // After this the offsets are pixels. A second fit must start from margins set afresh in world
    // units, as layout_run_view does, or they are scaled twice.
    v.view_xoff = trunc_px(v.view_xoff * v.view_scale);
    v.view_yoff = trunc_px(v.view_yoff * v.view_scale);
}

void layout_run_view(view_state& v, const params& par, run_state& now, const world& w, run_kind kind)
{
    const bool test = kind == run_kind::test;
    v.view_xoff = 50;
    v.view_yoff = 50;
    if (test)
        v.view_panelx = 0;
    const int W = par.real_robot == 1 ? 320 : w.dimx;

    // 999 asks for a fitted scale; other values are a percentage. With 50 and a width of 1000 the
    // scale is 0.5, the margins 25 and the panels start at 2 * 25 + 500 = 550.
    if (par.dispscale != 999) {
        v.view_scale = static_cast<float>(par.dispscale * 0.01);
        v.view_xoff = v.view_yoff = trunc_px(v.view_scale * 50);
        v.view_panelx = 2 * v.view_xoff + trunc_px(v.view_scale * W);
        return;
    }
    if (par.drawsensors == 1 || par.drawweights == 1 || par.drawrelpos == 1) {
        if (par.real_robot == 1)
            fit_view(v, 960, 500);
        else
            fit_view(v, 3 * w.dimx, w.dimy);
        // Has to follow fit_view, which turns view_xoff into pixels; the panels start one margin
        // beyond the arena's right edge.
        v.view_panelx = trunc_px(v.view_scale * W) + 2 * v.view_xoff;
        if (test)
            now.allepochs = 0;
        else
            now.allpops = 0;
        return;
    }
    if (par.real_robot == 1)
        fit_view(v, 320, 500);
    else if (test && now.allepochs == 1)
        fit_view(v, static_cast<int>(w.dimx * par.nepochs * 0.5), static_cast<int>(w.dimy * par.nepochs * 0.5));
    else if (!test && now.allpops == 1)
        fit_view(v, 10 * w.dimx, 10 * w.dimy);
    else
        fit_view(v, w.dimx, w.dimy);
}
