// The view state that maps world coordinates to pixels, and the drawing
// primitives every view is built from.
//
// A world point (x, y) is drawn at pixel (trunc(view_xoff + view_scale x),
// trunc(view_yoff + view_scale y)), truncated toward zero; y grows downward
// on the screen. Radii are applied in world units before the mapping.
//
// Each drawing thread keeps a view_state of its own (the worker's views, the
// window's menu commands) over the one shared surface, so neither moves the
// other's origin or changes its pen.
#pragma once

#include "core/run_state.h"
#include "display/palette.h"
#include "display/surface.h"
#include "evo/hooks.h"

struct params;
struct world;

struct view_state {
    int view_xoff = 50;      // pixel x of world x = 0; a margin in world units before fit_view
    int view_yoff = 50;      // pixel y of world y = 0; the same
    float view_scale = 1.0f; // pixels per world unit
    int view_panelx = 0;     // pixel x where the panels right of the arena begin
    int view_width = 0;      // client area, as last measured by measure_view
    int view_height = 0;
    int pen = black; // current pen and brush, palette indices
    int brush = white;
    int blackwhite = 0;              // everything but white is drawn black
    draw_surface* surface = nullptr; // never null while drawing
};

// The origin, scale and panel start a view saves and puts back.
struct saved_view {
    int view_xoff, view_yoff;
    float view_scale;
};
inline saved_view save_view(const view_state& v) { return {v.view_xoff, v.view_yoff, v.view_scale}; }
inline void restore_view(view_state& v, const saved_view& s)
{
    v.view_xoff = s.view_xoff;
    v.view_yoff = s.view_yoff;
    v.view_scale = s.view_scale;
}

// Pixel of a world coordinate.
int map_x(const view_state& v, float x);
int map_y(const view_state& v, float y);

// Pen and brush by palette index; an index outside 0..26 leaves them
// unchanged. With blackwhite every index but 15 selects 0.
void select_pen(view_state& v, int colour);
void select_brush(view_state& v, int colour);

// A point in world coordinates, for shapes built from directions and
// distances.
struct view_point {
    float x, y;
};

// The point d away from p in direction a (degrees), as the simulator
// projects.
view_point toward(view_point p, float d, double a);

// An angle in degrees brought back by a turn when below 0 or above 359.
double wrap_degrees(double a);

// Primitives in world coordinates.
void draw_line(view_state& v, float x1, float y1, float x2, float y2);
void draw_line(view_state& v, view_point a, view_point b);
void draw_frame(view_state& v, float x1, float y1, float x2, float y2);
void fill_rect(view_state& v, float x1, float y1, float x2, float y2);
void fill_oval(view_state& v, float cx, float cy, float rx, float ry);
void draw_oval(view_state& v, float cx, float cy, float rx, float ry);
void draw_circle(view_state& v, float cx, float cy, float r);
// One pixel in that colour, whatever the pen and blackwhite.
void draw_point(view_state& v, float x, float y, int colour);
void draw_text(view_state& v, float x, float y, const char* text);
// A short arrow from point 1 toward point 2: a shaft of 2 size, a head of
// size (at most 2 pixels).
void draw_arrow(view_state& v, float x1, float y1, float x2, float y2, float size);

// Text at a pixel position.
void draw_text_px(view_state& v, float x, float y, const char* text);

// view_width and view_height from the client area.
void measure_view(view_state& v);
// Fills the client area white (pen and brush 15); does not measure the view.
void clear_view(view_state& v);
// The same from (left, top) to the bottom-right corner.
void clear_from(view_state& v, int left, int top);
// The status line: the bottom 25 pixels, white, with the text at its left.
// Leaves pen and brush 15 selected.
void show_status_line(view_state& v, const char* text);

// Saves the pixels of the mapped world rectangle in slot 0..4; a slot of 5
// or more is a fatal error.
void save_image(view_state& v, int slot, float x1, float y1, float x2, float y2);
void restore_image(view_state& v, int slot);

// Chooses view_scale so that W x H world units plus the margins (held in
// view_xoff and view_yoff, in world units) fit the client area; the margins
// become pixels.
void fit_view(view_state& v, int W, int H);

// The view at the start of a run, from the display parameters, the run's
// own allepochs and allpops and the current world. Room for panels switches
// the run's allepochs off for a test and its allpops off for an evolution or
// a tournament; the parameters stay as they are.
void layout_run_view(view_state& v, const params& par, run_state& now, const world& w, run_kind kind);
