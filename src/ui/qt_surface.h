// The Qt drawing surface: the client area as an off-screen image drawn with
// QPainter. The worker thread and the window thread both draw on it, so
// every primitive holds the surface's mutex; the window repaints from the
// image, which therefore survives being covered.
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

    // A copy of the pixels, taken under the mutex.
    QImage snapshot() const;
    // A new client size: the pixels stay in the top-left corner, new ones
    // are white.
    void resize(int width, int height);
    // Counts the calls that changed pixels, so a window repaints only when
    // something was drawn.
    unsigned changes() const { return changes_.load(std::memory_order_relaxed); }

private:
    struct image_slot {
        int left = 0, top = 0;
        QImage picture;  // null: nothing stored
    };

    // Copies the part of src at (sx, sy) that lies in both images into dst
    // at (dx, dy), w x h pixels.
    static void copy_pixels(const QImage& src, int sx, int sy, QImage& dst, int dx, int dy, int w, int h);

    mutable std::mutex mutex_;
    std::atomic<unsigned> changes_{0};
    QImage image_;
    image_slot slots_[image_slots];
    QFont font_;
};

// A surface for pictures without a display: starts a Qt application on the
// offscreen platform (unless QT_QPA_PLATFORM names another) when none runs
// yet, for the fonts, and owns it.
std::unique_ptr<draw_surface> make_picture_surface(int width, int height);
