// The drawing surface: the pixels of the window's client area behind the
// primitives. Implementations: an image drawn with Qt (ui/qt_surface.h), a
// null surface for runs without a display, and a recording surface for
// tests. Every call is in pixels, with the pen and brush given as palette
// indices, so a surface keeps no drawing state that two threads could share
// besides its pixels and its image slots.
#pragma once

#include <string>
#include <vector>

constexpr int image_slots = 5;

struct draw_surface {
    virtual ~draw_surface() = default;

    // Size of the client area in pixels.
    virtual void client_size(int& width, int& height) = 0;

    // The segment, both end pixels included.
    virtual void line(int x1, int y1, int x2, int y2, int pen) = 0;
    // The open path through npoints points (xy: x0, y0, x1, y1, ...).
    virtual void polyline(const int* xy, int npoints, int pen) = 0;
    // Filled with the brush and outlined with the pen; the right and bottom
    // edges are exclusive.
    virtual void rectangle(int left, int top, int right, int bottom, int pen, int brush) = 0;
    // The ellipse in the same box, filled and outlined.
    virtual void ellipse(int left, int top, int right, int bottom, int pen, int brush) = 0;
    // The outline of that ellipse only.
    virtual void arc(int left, int top, int right, int bottom, int pen) = 0;
    // One pixel in a palette colour.
    virtual void point(int x, int y, int colour) = 0;
    // Text in the default font, black on opaque white, top-left at (x, y).
    virtual void text(int x, int y, const char* text) = 0;

    // Stores the pixels of the rectangle in slot 0..4, reusing the slot's
    // picture while its size stays the same.
    virtual void save(int slot, int left, int top, int width, int height) = 0;
    // Puts a slot's picture back where it was taken; an empty slot draws
    // nothing.
    virtual void restore(int slot) = 0;

    // The client area as the bytes of a PNG file; false when the surface has
    // no pixels. (The caller writes them, so that the drawing library never
    // opens a file.)
    virtual bool encode_png(std::string& png)
    {
        (void)png;
        return false;
    }
    // The client area as rows of red, green and blue bytes, top row first,
    // in rgb (reused while the size stays); false when the surface has no
    // pixels. For the frames of a video, which PNG encoding would slow.
    virtual bool copy_rgb(std::vector<unsigned char>& rgb, int& width, int& height)
    {
        (void)rgb;
        width = height = 0;
        return false;
    }
};

// Draws nothing; its client area has the size it was given.
struct null_surface : draw_surface {
    int width = 0, height = 0;
    void client_size(int& w, int& h) override
    {
        w = width;
        h = height;
    }
    void line(int, int, int, int, int) override {}
    void polyline(const int*, int, int) override {}
    void rectangle(int, int, int, int, int, int) override {}
    void ellipse(int, int, int, int, int, int) override {}
    void arc(int, int, int, int, int) override {}
    void point(int, int, int) override {}
    void text(int, int, const char*) override {}
    void save(int, int, int, int, int) override {}
    void restore(int) override {}
};

// One call made on a recording surface.
enum class draw_kind { line, polyline, rectangle, ellipse, arc, point, text, save, restore };

struct drawn {
    draw_kind kind;
    std::vector<int> xy; // the call's coordinates in order (slot first for save and restore)
    int pen = -1;        // -1 where the call takes no pen
    int brush = -1;      // -1 where it takes no brush; the colour of a point
    std::string text;
};

// Records every call, for tests that check what a view drew.
struct recording_surface : draw_surface {
    int width = 640, height = 480;
    std::vector<drawn> calls;

    void client_size(int& w, int& h) override
    {
        w = width;
        h = height;
    }
    void line(int x1, int y1, int x2, int y2, int pen) override
    {
        calls.push_back({draw_kind::line, {x1, y1, x2, y2}, pen, -1, {}});
    }
    void polyline(const int* xy, int npoints, int pen) override
    {
        calls.push_back({draw_kind::polyline, std::vector<int>(xy, xy + 2 * npoints), pen, -1, {}});
    }
    void rectangle(int l, int t, int r, int b, int pen, int brush) override
    {
        calls.push_back({draw_kind::rectangle, {l, t, r, b}, pen, brush, {}});
    }
    void ellipse(int l, int t, int r, int b, int pen, int brush) override
    {
        calls.push_back({draw_kind::ellipse, {l, t, r, b}, pen, brush, {}});
    }
    void arc(int l, int t, int r, int b, int pen) override
    {
        calls.push_back({draw_kind::arc, {l, t, r, b}, pen, -1, {}});
    }
    void point(int x, int y, int colour) override { calls.push_back({draw_kind::point, {x, y}, -1, colour, {}}); }
    void text(int x, int y, const char* t) override { calls.push_back({draw_kind::text, {x, y}, -1, -1, t}); }
    void save(int slot, int l, int t, int w, int h) override
    {
        calls.push_back({draw_kind::save, {slot, l, t, w, h}, -1, -1, {}});
    }
    void restore(int slot) override { calls.push_back({draw_kind::restore, {slot}, -1, -1, {}}); }
};
