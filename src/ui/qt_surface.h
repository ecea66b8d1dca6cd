// The Qt drawing surface: the client area as an off-screen image drawn with
// QPainter. The worker thread and the window thread both draw on it, so
// every primitive holds the surface's mutex. The window repaints from a
// copy of the last whole frame, which therefore survives being covered and
// never shows a view half-drawn.
#pragma once

#include <QFont>
#include <QImage>

#include <atomic>
#include <memory>
#include <mutex>

#include "display/surface.h"

class qt_surface : public draw_surface {
public:
    // A white client area of width x height pixels.
    qt_surface(int width, int height);

    void client_size(int& width, int& height) override;
    void line(int x1, int y1, int x2, int y2, int pen) override;
    void polyline(const int* xy, int npoints, int pen) override;
    void rectangle(int left, int top, int right, int bottom, int pen, int brush) override;
    void ellipse(int left, int top, int right, int bottom, int pen, int brush) override;
    void arc(int left, int top, int right, int bottom, int pen) override;
    void point(int x, int y, int colour) override;
    void text(int x, int y, const char* text) override;
    void save(int slot, int left, int top, int width, int height) override;
    void restore(int slot) override;
    bool encode_png(std::string& png) override;
    bool copy_rgb(std::vector<unsigned char>& rgb, int& width, int& height) override;

    // A copy of the pixels as drawn so far, taken under the mutex.
    QImage snapshot() const;
    // A new client size: the pixels stay in the top-left corner, new ones
    // are white.
    void resize(int width, int height);

    // Whole frames. A thread drawing views that clear and redraw holds a
    // frame open from begin_frame to end_frame (frames nest, and two
    // threads may hold one each); when the last open frame ends, the
    // pixels become the frame the window shows. publish takes them at once
    // unless a frame is open, for drawing that is whole as it stands (a
    // menu command's view, a status line).
    void begin_frame();
    void end_frame();
    void publish();
    // A copy of the last whole frame, taken under the mutex.
    QImage frame() const;
    // Counts the frames taken, so a window repaints only after a new one.
    unsigned frames() const { return frames_.load(std::memory_order_relaxed); }

private:
    struct image_slot {
        int left = 0, top = 0;
        QImage picture; // null: nothing stored
    };

    // Copies the part of src at (sx, sy) that lies in both images into dst
    // at (dx, dy), w x h pixels.
    static void copy_pixels(const QImage& src, int sx, int sy, QImage& dst, int dx, int dy, int w, int h);
    // Under the mutex: the pixels from (left, top) to (right, bottom),
    // both included, have changed since the last frame.
    void touch(int left, int top, int right, int bottom);
    // Under the mutex: the changed pixels into the shown frame.
    void take_frame();

    mutable std::mutex mutex_;
    QImage image_;
    QImage shown_;  // the last whole frame, never shared, so copying into it allocates nothing
    QRect changed_; // what differs from shown_, at most
    int open_frames_ = 0;
    std::atomic<unsigned> frames_{0};
    image_slot slots_[image_slots];
    QFont font_;
};

// A surface for pictures without a display: starts a Qt application on the
// offscreen platform (unless QT_QPA_PLATFORM names another) when none runs
// yet, for the fonts, and owns it.
std::unique_ptr<draw_surface> make_picture_surface(int width, int height);
