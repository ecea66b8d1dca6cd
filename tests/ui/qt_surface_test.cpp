// The Qt surface: the pixels of its image after each primitive, the image
// slots, pictures written to files, and drawing from two threads at once.
#include "ui/qt_surface.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <thread>

#include "display/view.h"
#include "support/support.h"

namespace {

// Text needs a running application: ui_support.cpp starts one for the
// whole test program.

uint32_t rgb_at(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; }

constexpr uint32_t white_rgb = 0xFFFFFF;

struct pixel {
    int x, y;
    uint32_t rgb;
};

void expect_pixels(const QImage& image, std::initializer_list<pixel> pixels)
{
    for (const pixel& p : pixels)
        EXPECT_EQ(rgb_at(image, p.x, p.y), p.rgb) << "at " << p.x << "," << p.y;
}

TEST(qt_surface, starts_white_at_its_size)
{
    qt_surface s(64, 48);
    int w = 0, h = 0;
    s.client_size(w, h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    const QImage image = s.snapshot();
    expect_pixels(image, {{0, 0, white_rgb}, {63, 47, white_rgb}});
}

TEST(qt_surface, lines_include_both_end_pixels_in_the_pen_colour)
{
    qt_surface s(64, 48);
    s.line(10, 10, 30, 10, 4);
    s.line(5, 40, 25, 20, 1);
    const QImage image = s.snapshot();
    expect_pixels(image, {{10, 10, 0xC80000},
                          {20, 10, 0xC80000},
                          {30, 10, 0xC80000},
                          {31, 10, white_rgb},
                          {9, 10, white_rgb},
                          {20, 11, white_rgb},
                          {5, 40, 0x0000C8},
                          {15, 30, 0x0000C8},
                          {25, 20, 0x0000C8},
                          {26, 19, white_rgb}});
}

TEST(qt_surface, frames_close_their_path)
{
    qt_surface s(64, 48);
    const int xy[10] = {10, 10, 30, 10, 30, 20, 10, 20, 10, 10};
    s.polyline(xy, 5, 0);
    const QImage image = s.snapshot();
    expect_pixels(
        image,
        {{10, 10, 0}, {30, 10, 0}, {30, 20, 0}, {10, 20, 0}, {10, 15, 0}, {20, 15, white_rgb}, {31, 15, white_rgb}});
}

TEST(qt_surface, rectangles_are_outlined_and_filled_with_exclusive_right_and_bottom_edges)
{
    qt_surface s(64, 48);
    s.rectangle(10, 10, 20, 15, 0, 2);
    const QImage image = s.snapshot();
    expect_pixels(image, {{10, 10, 0},
                          {19, 14, 0},
                          {19, 10, 0},
                          {10, 14, 0},
                          {15, 12, 0x00C800},
                          {11, 11, 0x00C800},
                          {20, 12, white_rgb},
                          {15, 15, white_rgb},
                          {9, 12, white_rgb}});
}

TEST(qt_surface, ellipses_fill_and_outline_their_box)
{
    qt_surface s(200, 200);
    s.ellipse(73, 73, 127, 127, 0, 5);
    s.arc(10, 10, 40, 40, 1);
    const QImage image = s.snapshot();
    expect_pixels(image, {{100, 100, 0xC83232},
                          {100, 73, 0},
                          {100, 72, white_rgb},
                          {73, 100, 0},
                          {72, 100, white_rgb},
                          {100, 126, 0},
                          {100, 127, white_rgb},
                          {126, 100, 0},
                          {127, 100, white_rgb},
                          {74, 74, white_rgb},
                          // the arc is an outline only
                          {25, 25, white_rgb},
                          {25, 10, 0x0000C8},
                          {10, 25, 0x0000C8},
                          {39, 25, 0x0000C8}});
}

TEST(qt_surface, points_take_their_own_colour_and_fall_off_the_edge_quietly)
{
    qt_surface s(64, 48);
    s.point(3, 4, 6);
    s.point(-1, 4, 6);
    s.point(64, 48, 6);
    const QImage image = s.snapshot();
    expect_pixels(image, {{3, 4, 0xC86400}, {4, 4, white_rgb}, {3, 5, white_rgb}});
}

TEST(qt_surface, text_is_black_on_an_opaque_white_box_below_its_top_left_corner)
{
    qt_surface s(200, 60);
    s.rectangle(0, 0, 200, 60, 1, 1);
    s.text(20, 20, "0.00 MW");
    const QImage image = s.snapshot();
    int black_pixels = 0, white_pixels = 0;
    for (int y = 20; y < 36; ++y)
        for (int x = 20; x < 80; ++x) {
            black_pixels += rgb_at(image, x, y) == 0;
            white_pixels += rgb_at(image, x, y) == white_rgb;
        }
    EXPECT_GT(black_pixels, 20);
    EXPECT_GT(white_pixels, 200);
    // Nothing above the corner or left of it.
    for (int x = 0; x < 200; ++x)
        EXPECT_EQ(rgb_at(image, x, 19), 0x0000C8u) << x;
    for (int y = 0; y < 60; ++y)
        EXPECT_EQ(rgb_at(image, 19, y), 0x0000C8u) << y;
}

TEST(qt_surface, slots_put_back_what_was_saved_and_an_empty_slot_draws_nothing)
{
    qt_surface s(100, 100);
    s.rectangle(20, 20, 40, 40, 4, 4);
    s.save(0, 10, 10, 40, 40);
    s.rectangle(0, 0, 100, 100, 2, 2);
    s.restore(3);
    EXPECT_EQ(rgb_at(s.snapshot(), 30, 30), 0x00C800u);
    s.restore(0);
    s.restore(0);
    const QImage image = s.snapshot();
    expect_pixels(image,
                  {{30, 30, 0xC80000}, {15, 15, white_rgb}, {49, 49, white_rgb}, {50, 50, 0x00C800}, {9, 9, 0x00C800}});

    // A patch over the edge comes back where it lies inside.
    s.rectangle(0, 0, 100, 100, 1, 1);
    s.save(1, -20, 80, 40, 40);
    s.rectangle(0, 0, 100, 100, 6, 6);
    s.restore(1);
    const QImage edge = s.snapshot();
    expect_pixels(edge, {{0, 99, 0x0000C8}, {19, 80, 0x0000C8}, {20, 80, 0xC86400}, {0, 79, 0xC86400}});
}

TEST(qt_surface, views_draw_the_status_line_through_it)
{
    qt_surface s(400, 300);
    s.rectangle(0, 0, 400, 300, 4, 4);
    view_state v;
    v.surface = &s;
    show_status_line(v, "");
    const QImage image = s.snapshot();
    expect_pixels(
        image,
        {{0, 275, white_rgb}, {399, 299, white_rgb}, {200, 287, white_rgb}, {0, 274, 0xC80000}, {399, 274, 0xC80000}});
}

TEST(qt_surface, pictures_read_back_as_drawn)
{
    qt_surface s(64, 48);
    s.line(0, 0, 63, 47, 3);
    std::string png;
    ASSERT_TRUE(s.encode_png(png));
    QImage back = QImage::fromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG");
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.width(), 64);
    EXPECT_EQ(back.height(), 48);
    EXPECT_EQ(rgb_at(back, 0, 0), 0x009696u);
    EXPECT_EQ(rgb_at(back, 63, 47), 0x009696u);
}

// The window shows the last whole frame: what a thread draws inside an open
// frame shows once the last open frame ends; drawing outside any frame
// shows when published.
TEST(qt_surface, frames_show_only_whole_pictures)
{
    qt_surface s(100, 80);
    s.begin_frame();
    s.rectangle(0, 0, 100, 80, 4, 4);
    s.publish();
    EXPECT_EQ(rgb_at(s.snapshot(), 50, 40), 0xC80000u);
    EXPECT_EQ(rgb_at(s.frame(), 50, 40), white_rgb) << "a frame still open was shown";
    // A second thread's frame inside the first: shown when both have ended.
    s.begin_frame();
    s.line(10, 10, 20, 10, 1);
    s.end_frame();
    EXPECT_EQ(rgb_at(s.frame(), 50, 40), white_rgb);
    const unsigned before = s.frames();
    s.end_frame();
    EXPECT_GT(s.frames(), before);
    expect_pixels(s.frame(), {{50, 40, 0xC80000}, {15, 10, 0x0000C8}, {0, 0, 0xC80000}, {99, 79, 0xC80000}});

    // Outside a frame, publish shows it at once; each primitive's pixels
    // reach the frame, and those of text.
    s.rectangle(0, 0, 100, 80, 15, 15);
    s.point(3, 4, 6);
    s.arc(60, 10, 80, 30, 2);
    s.text(10, 50, "if:");
    EXPECT_EQ(rgb_at(s.frame(), 3, 4), 0xC80000u);
    s.publish();
    EXPECT_EQ(s.frame(), s.snapshot());
    // An end without a begin changes nothing.
    s.end_frame();
    s.point(5, 5, 1);
    s.publish();
    EXPECT_EQ(rgb_at(s.frame(), 5, 5), 0x0000C8u);

    // A new size keeps the frame shown in its corner.
    s.resize(120, 90);
    const QImage bigger = s.frame();
    EXPECT_EQ(bigger.width(), 120);
    expect_pixels(bigger, {{5, 5, 0x0000C8}, {110, 85, white_rgb}});
    s.rectangle(100, 70, 120, 90, 1, 1);
    s.publish();
    EXPECT_EQ(rgb_at(s.frame(), 110, 85), 0x0000C8u);
}

// Run under ThreadSanitizer by make test-tsan: the worker thread and the
// window thread draw on one surface at the same time.
TEST(qt_surface_threads, two_threads_draw_at_once)
{
    qt_surface s(300, 200);
    auto worker = [&s](int pen, int y0) {
        view_state v;
        v.surface = &s;
        v.view_xoff = v.view_yoff = 0;
        for (int k = 0; k < 400; ++k) {
            // One thread in frames, the other publishing, as the worker and
            // the window thread do; both repaint from the frame.
            if (pen == 4)
                s.begin_frame();
            select_pen(v, pen);
            select_brush(v, pen);
            draw_line(v, 0, y0 + k % 50, 299, y0 + k % 50);
            fill_oval(v, 150, y0 + 25, 20, 20);
            save_image(v, pen == 4 ? 0 : 1, 100, y0, 200, y0 + 50);
            draw_text(v, 10, y0 + 10, "cycle");
            restore_image(v, pen == 4 ? 0 : 1);
            if (pen == 4)
                s.end_frame();
            else
                s.publish();
            if (k % 100 == 0) {
                int w = 0, h = 0;
                s.client_size(w, h);
                (void)s.snapshot();
                (void)s.frame();
            }
        }
    };
    std::thread window(worker, 1, 100);
    worker(4, 0);
    window.join();
    const QImage image = s.snapshot();
    EXPECT_EQ(rgb_at(image, 5, 30), 0xC80000u);
    EXPECT_EQ(rgb_at(image, 5, 130), 0x0000C8u);
    EXPECT_EQ(s.frame(), image);
}

} // namespace
