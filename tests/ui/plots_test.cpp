// The research plots drawn with Qt Charts: pages of known lines, bands and
// heat maps read back pixel by pixel, at the places the drawing reports for
// its axes, as PNG and as SVG rendered back.
#include "ui/plots.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <cstdlib>

namespace {

// ui_support.cpp starts the application for the whole test program.

QRgb palette_rgb_of(int index) { return 0xFF000000u | plot_palette[index]; }

// The tint of a band: the colour at 56/255 over white.
QRgb band_rgb_of(int index)
{
    const QColor c(palette_rgb_of(index));
    // Each channel is mixed with white and rounded to the nearest integer: 0 becomes 255 - 56 =
    // 199, 200 becomes 243, and 255 stays 255.
    auto over_white = [](int v) { return static_cast<int>(std::lround(255 + (v - 255) * 56 / 255.0)); };
    return qRgb(over_white(c.red()), over_white(c.green()), over_white(c.blue()));
}

// Compares channel by channel, so the tolerance bounds the largest single difference and not their
// sum. Alpha is ignored.
bool close_to(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// True when a pixel within two of the point has the colour.
bool colour_near(const QImage& image, QPointF at, QRgb want, int tolerance = 12)
{
    // Searches a five by five block to allow for rounding and for soft edges of thin lines. An
    // expected match therefore needs one pixel of 25, while an expected absence needs all of them
    // to differ.
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const int x = static_cast<int>(at.x()) + dx, y = static_cast<int>(at.y()) + dy;
            // The valid() test lets a point at or past the border be probed; pixels outside the
            // image count as no match.
            if (image.valid(x, y) && close_to(image.pixel(x, y), want, tolerance))
                return true;
        }
    return false;
}

// Turns axis values into image pixels with the area the drawing reported, so the tests need no
// layout numbers of their own. The axis ranges must not be empty, since both are divisors.
QPointF pixel_of(const plot_area& a, double x, double y)
{
    const double fx = (x - a.x_min) / (a.x_max - a.x_min);
    double fy = (y - a.y_min) / (a.y_max - a.y_min);
    // Image rows grow downwards, so an ordinary y axis is flipped: on a 0 to 10 axis, y 4.65 lies
    // 0.535 of the height below the top. An axis that already grows down is used as it is.
    if (!a.y_down)
        fy = 1.0 - fy;
    return QPointF(a.left + fx * a.width, a.top + fy * a.height);
}

// Bytes that don't decode as PNG leave a null image, which stays null through the conversion, so
// callers can test isNull().
QImage png_of(const plot_output& out)
{
    QImage image;
    image.loadFromData(reinterpret_cast<const uchar*>(out.bytes.data()), static_cast<int>(out.bytes.size()), "PNG");
    return image.convertToFormat(QImage::Format_RGB32);
}

// Stretches the drawing over the whole image. Passing the page's own width and height makes the
// reported areas valid as pixel positions here too.
QImage svg_rendered(const plot_output& out, int width, int height)
{
    QSvgRenderer renderer(QByteArray(out.bytes.data(), static_cast<int>(out.bytes.size())));
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so what the SVG leaves unpainted would otherwise be
    // random.
    image.fill(Qt::white);
    if (!renderer.isValid())
        return QImage();
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, width, height));
    return image;
}

// Two experiments: a rising line in a band 1 wide either side, and a flat
// dashed one without a band, on axes of fixed range.
plot_page two_lines_page()
{
    plot_page page;
    page.title = "two lines";
    plot_chart chart;
    chart.x_title = "generation";
    chart.y_title = "fitness";
    chart.fixed_range = true;
    chart.x_min = 0;
    chart.x_max = 10;
    chart.y_min = 0;
    chart.y_max = 10;
    plot_curve rising, flat;
    plot_band band;
    rising.name = "rising";
    flat.name = "flat";
    flat.colour = 1;
    flat.style = plot_dashed;
    // Both lines get points at whole x from 0 to 10. The band's top reaches 8 at x 10, so it stays
    // below the flat line at 8.5.
    for (int x = 0; x <= 10; ++x) {
        rising.x.push_back(x);
        rising.y.push_back(2 + 0.5 * x);
        band.x.push_back(x);
        band.lo.push_back(1 + 0.5 * x);
        band.hi.push_back(3 + 0.5 * x);
        flat.x.push_back(x);
        flat.y.push_back(8.5);
    }
    chart.bands.push_back(band);
    chart.curves.push_back(rising);
    chart.curves.push_back(flat);
    page.charts.push_back(chart);
    return page;
}

// Counts the pixels of the colour inside and outside the rectangle.
void count_colour(const QImage& image, QRgb want, const QRectF& inside, int& in, int& out)
{
    in = out = 0;
    // Pixels are placed by their centres. The tolerance of 6 is tighter than colour_near's
    // default, to leave out more of the blended edge pixels.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (close_to(image.pixel(x, y), want, 6))
                (inside.contains(x + 0.5, y + 0.5) ? in : out) += 1;
}

TEST(plots, lines_and_band_lie_inside_the_axes_and_the_legend_below_them)
{
    plot_page page = two_lines_page();
    for (bool svg : {false, true}) {
        SCOPED_TRACE(svg ? "svg" : "png");
        page.svg = svg;
        plot_output out;
        ASSERT_TRUE(render_plot(page, out)) << out.fault;
        ASSERT_EQ(out.areas.size(), 1u);
        const plot_area& a = out.areas[0];
        EXPECT_EQ(a.x_min, 0);
        EXPECT_EQ(a.x_max, 10);
        EXPECT_GT(a.width, 700);
        EXPECT_GT(a.height, 450);
        QImage image = svg ? svg_rendered(out, page.width, page.height) : png_of(out);
        ASSERT_FALSE(image.isNull());
        // The page sets no size, so this is the default one. For PNG it checks the file's own
        // dimensions; the SVG was rendered at the page's size.
        ASSERT_EQ(image.size(), QSize(1024, 768));

        struct expected {
            const char* what;
            double x, y;
            QRgb rgb;
        };
        // At x 5.3, between two data points, the line is at 4.65 and the band runs from 3.65 to
        // 5.65. So 5.3 and 4.0 show the bare tint, and 7.2 is blank between the band and the flat
        // line. The dashed line is probed near its start, because a point in a gap would show
        // white.
        const expected cases[] = {
            {"rising line", 5.3, 4.65, palette_rgb_of(0)},     {"band above the line", 5.3, 5.3, band_rgb_of(0)},
            {"band below the line", 5.3, 4.0, band_rgb_of(0)}, {"above the band", 5.3, 7.2, qRgb(255, 255, 255)},
            {"flat dashed line", 0.3, 8.5, palette_rgb_of(1)},
        };
        for (const expected& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_TRUE(colour_near(image, pixel_of(a, c.x, c.y), c.rgb));
        }
        // The lines' colours stand inside the axes, and again in the legend
        // under them only.
        const QRectF area(a.left - 2, a.top - 2, a.width + 4, a.height + 4);
        for (int colour : {0, 1}) {
            SCOPED_TRACE(colour);
            int in = 0, outside = 0;
            count_colour(image, palette_rgb_of(colour), area, in, outside);
            EXPECT_GT(in, 100);
            EXPECT_GT(outside, 5) << "no legend entry";
            int legend = 0, below = 0;
            // This rectangle starts 30 pixels under the axes, clear of the area counted before.
            // Equal counts mean that all of the colour found outside the axes lies in it. The
            // variable below takes the rest of the image, the axes included.
            count_colour(image, palette_rgb_of(colour), QRectF(0, a.top + a.height + 30, 1024, 768), legend, below);
            EXPECT_EQ(legend, outside) << "a line's colour outside the axes and the legend";
        }
    }
}

TEST(plots, png_names_the_plot_areas_it_was_drawn_with)
{
    plot_page page = two_lines_page();
    page.charts.push_back(page.charts[0]);
    page.columns = 2;
    plot_output out;
    ASSERT_TRUE(render_plot(page, out)) << out.fault;
    ASSERT_EQ(out.areas.size(), 2u);
    // With two columns on a page 1024 wide, the second chart must start right of the middle.
    EXPECT_GT(out.areas[1].left, 512);
    QImage image;
    ASSERT_TRUE(
        image.loadFromData(reinterpret_cast<const uchar*>(out.bytes.data()), static_cast<int>(out.bytes.size())));
    const QStringList charts = image.text("Plot area").split("; ");
    ASSERT_EQ(charts.size(), 2);
    // Despite its name, this holds the second chart's entry. Of its eight numbers, 0 is compared
    // with the left edge, 3 with the height and 5 with the axis end of 10.
    const QStringList first = charts[1].split(' ');
    ASSERT_EQ(first.size(), 8);
    EXPECT_NEAR(first[0].toDouble(), out.areas[1].left, 0.01);
    EXPECT_NEAR(first[3].toDouble(), out.areas[1].height, 0.01);
    EXPECT_EQ(first[5].toDouble(), 10);
}

TEST(plots, an_arena_keeps_its_shape_with_y_growing_down)
{
    plot_page page;
    plot_chart chart;
    // With one scale for both axes, a range of 800 by 400 must give an area twice as wide as high,
    // which is checked below.
    chart.fixed_range = chart.same_scale = chart.y_down = true;
    chart.x_max = 800;
    chart.y_max = 400;
    plot_curve path;
    path.name = "epoch 1";
    path.start_marker = true;
    path.x = {100, 700};
    path.y = {50, 50};
    chart.curves.push_back(path);
    page.charts.push_back(chart);
    plot_output out;
    ASSERT_TRUE(render_plot(page, out)) << out.fault;
    const plot_area& a = out.areas[0];
    EXPECT_NEAR(a.width / a.height, 2.0, 0.02);
    EXPECT_TRUE(a.y_down);
    QImage image = png_of(out);
    // y 50 is near the top of the arena.
    const QPointF on_path = pixel_of(a, 400, 50);
    // y 50 of 400 is an eighth of the way down, well within the top quarter.
    EXPECT_LT(on_path.y(), a.top + a.height / 4);
    EXPECT_TRUE(colour_near(image, on_path, palette_rgb_of(0)));
    // y 350 is the mirror image of y 50, where the path would appear if the axis were drawn
    // upwards.
    EXPECT_FALSE(colour_near(image, pixel_of(a, 400, 350), palette_rgb_of(0)));
}

TEST(plots, heat_map_cells_lie_where_their_values_are)
{
    plot_page page;
    page.legend = false;
    plot_chart chart;
    chart.fixed_range = true;
    chart.x_min = -180;
    chart.x_max = 180;
    chart.y_min = 5;
    chart.y_max = 45;
    plot_heat& h = chart.heat;
    // The map covers exactly the axis ranges, so its cells are 180 wide and 20 high, with centres
    // at x -90 and 90 and y 15 and 35, the points probed below.
    h.columns = 2;
    h.rows = 2;
    h.x0 = -180;
    h.x1 = 180;
    h.y0 = 5;
    h.y1 = 45;
    h.low = 0;
    h.high = 1000;
    // Row 0 (near): high on the left; row 1 (far): high on the right.
    h.values = {1000, 0, 0, 1000};
    page.charts.push_back(chart);
    for (bool svg : {false, true}) {
        SCOPED_TRACE(svg ? "svg" : "png");
        page.svg = svg;
        plot_output out;
        ASSERT_TRUE(render_plot(page, out)) << out.fault;
        QImage image = svg ? svg_rendered(out, page.width, page.height) : png_of(out);
        const plot_area& a = out.areas[0];
        // The colours expected for the two ends of the scale, values 0 and 1000.
        const QRgb low = qRgb(68, 1, 84), high = qRgb(253, 231, 37);
        EXPECT_TRUE(colour_near(image, pixel_of(a, -90, 15), high, 4));
        EXPECT_TRUE(colour_near(image, pixel_of(a, 90, 15), low, 4));
        EXPECT_TRUE(colour_near(image, pixel_of(a, -90, 35), low, 4));
        EXPECT_TRUE(colour_near(image, pixel_of(a, 90, 35), high, 4));
    }
}

TEST(plots, a_page_without_charts_is_refused_with_a_reason)
{
    // A default page holds no charts. Refusal has to show in three ways: a false result, a fault
    // text and no picture bytes.
    plot_page page;
    plot_output out;
    EXPECT_FALSE(render_plot(page, out));
    EXPECT_FALSE(out.fault.empty());
    EXPECT_TRUE(out.bytes.empty());
}

} // namespace
