/*
 * Lays the charts of a page out in a grid, draws them with Qt Charts and returns PNG or SVG bytes.
 * render_plot has make_chart build each chart, puts it in its cell of one graphics scene, and
 * stores the plot rectangle and axis ranges that result in out.areas. Those areas have to be read
 * after the last change of margins, because draw_heat uses them to paint the heat cells directly
 * on the page. The scene is rendered over the cells afterwards, so the charts are made without
 * backgrounds. All of it needs a running QApplication, which render_plot starts itself when there
 * is none.
 */
#include "ui/plots.h"

#include <QApplication>
#include <QBuffer>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QChart>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

namespace {

// Qt's notes about the platform mean nothing to a user of plots; its
// critical messages still go to stderr.
void quiet_qt_messages(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "Qt: %s\n", text.toLocal8Bit().constData());
}

QColor colour_of(int index)
{
    // The second modulo brings negative indexes back into the palette: -1 gives the last colour,
    // and plot_colours gives the first again.
    return QColor(QRgb(0xFF000000u | plot_palette[((index % plot_colours) + plot_colours) % plot_colours]));
}

QFont font_of(int pixels, bool bold = false)
{
    QFont f("DejaVu Sans");
    // Sized in pixels, not points, so that the text takes the same room whatever resolution the
    // drawing device reports.
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// A round step near range / 5: 1, 2 or 5 times a power of ten.
double round_step(double range)
{
    // The range must be above zero, as its logarithm is taken. A range of 100 gives rough 20 and
    // power 10, and 2 * 10 is the first candidate to reach it.
    const double rough = range / 5.0;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double m : {1.0, 2.0, 5.0})
        if (m * power >= rough)
            return m * power;
    // Reached when rough lies above five times the power: a range of 37 gives rough 7.4 and power
    // 1, so the step is 10.
    return 10.0 * power;
}

// The viridis colour scale, from dark blue at 0 to yellow at 1.
QRgb heat_colour(double v)
{
    static const double stops[5][3] = {{68, 1, 84}, {59, 82, 139}, {33, 145, 140}, {94, 201, 98}, {253, 231, 37}};
    // Clamps first, then spreads 0..1 over the four gaps between the five stops. With the
    // arguments in this order a NaN becomes 1, so the index below stays within the table.
    v = std::max(0.0, std::min(1.0, v)) * 4.0;
    // The value 1 scales to 4.0; held at gap 3 it gets t = 1 and so exactly the last stop, without
    // reading past the table. The value 0.5 gives gap 2 with t = 0, the middle stop.
    const int k = std::min(3, static_cast<int>(v));
    const double t = v - k;
    int c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = static_cast<int>(std::lround(stops[k][i] + t * (stops[k + 1][i] - stops[k][i])));
    return qRgb(c[0], c[1], c[2]);
}

// The legend has markers only for series already in the chart, so call this after addSeries.
void hide_from_legend(QChart* chart, QAbstractSeries* series)
{
    for (QLegendMarker* m : chart->legend()->markers(series))
        m->setVisible(false);
}

// Starts out empty, with lo above hi, so that the first finite value sets both ends. While lo is
// still above hi, nothing has been added.
struct range {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    void add(double v)
    {
        // One NaN or infinite value would otherwise spoil the whole axis.
        if (std::isfinite(v)) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
};

void set_axis(QValueAxis* axis, double lo, double hi, double step)
{
    axis->setRange(lo, hi);
    axis->setTickType(QValueAxis::TicksDynamic);
    // Ticks at whole multiples of the step.
    if (step <= 0)
        step = round_step(hi - lo);
    // The anchor is the first multiple of the step at or above lo: lo 3 with step 5 gives 5. The
    // small allowance keeps a quotient that rounding left a hair above 3 from being raised to 4,
    // which would lose the tick at the edge.
    axis->setTickAnchor(std::ceil(lo / step - 1e-9) * step);
    axis->setTickInterval(step);
    axis->setLabelFormat("%g");
    axis->setLabelsFont(font_of(12));
    axis->setTitleFont(font_of(13));
    axis->setLabelsColor(QColor(0x30, 0x30, 0x30));
    axis->setTitleBrush(QColor(0x30, 0x30, 0x30));
}

// Builds one chart of the page; its axes are returned for the areas.
QChart* make_chart(const plot_chart& pc, bool legend, QValueAxis*& ax, QValueAxis*& ay)
{
    // The chart has no owner yet; render_plot hands it to the scene, which deletes it. The axes
    // belong to the chart once addAxis has taken them, so ax and ay are valid only as long as the
    // chart is.
    auto* chart = new QChart;
    chart->setBackgroundVisible(false);
    chart->setPlotAreaBackgroundVisible(false);
    chart->setMargins(QMargins(6, 6, 10, 6));
    chart->setTitle(QString::fromStdString(pc.title));
    chart->setTitleFont(font_of(14, true));
    ax = new QValueAxis;
    ay = new QValueAxis;
    ax->setTitleText(QString::fromStdString(pc.x_title));
    ay->setTitleText(QString::fromStdString(pc.y_title));
    chart->addAxis(ax, Qt::AlignBottom);
    chart->addAxis(ay, Qt::AlignLeft);

    range rx, ry;
    // Bands are added before the curves, so that the curves are drawn over their fill. The loop
    // runs over b.x, and b.hi and b.lo must be at least as long.
    for (const plot_band& b : pc.bands) {
        auto* upper = new QLineSeries;
        auto* lower = new QLineSeries;
        for (size_t k = 0; k < b.x.size(); ++k) {
            upper->append(b.x[k], b.hi[k]);
            lower->append(b.x[k], b.lo[k]);
            rx.add(b.x[k]);
            ry.add(b.hi[k]);
            ry.add(b.lo[k]);
        }
        auto* area = new QAreaSeries(upper, lower);
        // An area series does not own its two edge lines; as its children they are deleted
        // together with it.
        upper->setParent(area);
        lower->setParent(area);
        QColor fill = colour_of(b.colour);
        // 56 of 255 is about 22 percent opaque, so overlapping bands and the grid lines stay
        // visible through the fill.
        fill.setAlpha(56);
        area->setBrush(fill);
        area->setPen(Qt::NoPen);
        area->setName(QString::fromStdString(b.name));
        // A series can be attached only to axes of the chart it is in, so addSeries has to come
        // before attachAxis.
        chart->addSeries(area);
        area->attachAxis(ax);
        area->attachAxis(ay);
        if (b.name.empty())
            hide_from_legend(chart, area);
    }
    for (const plot_curve& c : pc.curves) {
        auto* line = new QLineSeries;
        // Stops at the shorter of the two lists, so a point without its partner is left out.
        for (size_t k = 0; k < c.x.size() && k < c.y.size(); ++k) {
            line->append(c.x[k], c.y[k]);
            rx.add(c.x[k]);
            ry.add(c.y[k]);
        }
        QPen pen(c.style == plot_context ? QColor(QRgb(0xFF000000u | plot_context_rgb)) : colour_of(c.colour));
        pen.setWidthF(c.style == plot_context ? 2.0 : 2.2);
        pen.setStyle(c.style == plot_dashed ? Qt::DashLine : c.style == plot_dotted ? Qt::DotLine : Qt::SolidLine);
        pen.setCapStyle(Qt::FlatCap);
        line->setPen(pen);
        line->setName(QString::fromStdString(c.name));
        chart->addSeries(line);
        line->attachAxis(ax);
        line->attachAxis(ay);
        if (c.name.empty())
            hide_from_legend(chart, line);
        if (c.start_marker && !c.x.empty()) {
            // The marker is a series of its own, because a line series has one pen for all its
            // points. Its position already counts in rx and ry as the first point of the curve,
            // and it gets no legend entry.
            auto* start = new QScatterSeries;
            start->append(c.x[0], c.y[0]);
            start->setMarkerSize(9);
            start->setColor(colour_of(c.colour));
            start->setBorderColor(colour_of(c.colour));
            chart->addSeries(start);
            start->attachAxis(ax);
            start->attachAxis(ay);
            hide_from_legend(chart, start);
        }
    }
    // A heat map takes the given range even without fixed_range, since its cells add nothing to rx
    // and ry.
    if (pc.fixed_range || pc.heat.columns > 0) {
        set_axis(ax, pc.x_min, pc.x_max, pc.x_step);
        set_axis(ay, pc.y_min, pc.y_max, 0);
    } else {
        // Written as a negation of the normal case: with no finite value lo is still infinite and
        // above hi, and the axis falls back to 0..1.
        if (!(rx.lo <= rx.hi))
            rx.lo = 0, rx.hi = 1;
        if (!(ry.lo <= ry.hi))
            ry.lo = 0, ry.hi = 1;
        // An axis without length cannot be scaled, so a single value of 5 is shown on 4.5 to 5.5.
        if (rx.hi - rx.lo < 1e-9)
            rx.lo -= 0.5, rx.hi += 0.5;
        if (ry.hi - ry.lo < 1e-9)
            ry.lo -= 0.5, ry.hi += 0.5;
        set_axis(ax, rx.lo, rx.hi, pc.x_step);
        // set_axis has chosen dynamic ticks; applyNiceNumbers works with a fixed number of ticks
        // instead, and may widen the range to round ends. The final range is therefore known only
        // to the axis, and render_plot reads it back from there.
        ax->setTickType(QValueAxis::TicksFixed);
        ax->applyNiceNumbers();
        set_axis(ay, ry.lo, ry.hi, 0);
        ay->setTickType(QValueAxis::TicksFixed);
        ay->applyNiceNumbers();
    }
    // to_pixel has to follow the same direction, which it gets through y_down of the plot area.
    ay->setReverse(pc.y_down);
    if (!pc.x_axis)
        ax->setVisible(false);
    if (pc.heat.columns > 0) {
        ax->setGridLineVisible(false);
        ay->setGridLineVisible(false);
    }
    QLegend* l = chart->legend();
    bool named = false;
    for (const plot_curve& c : pc.curves)
        named = named || !c.name.empty();
    for (const plot_band& b : pc.bands)
        named = named || !b.name.empty();
    // Unnamed series have their markers hidden, so without any name the legend would only take up
    // empty room.
    l->setVisible(legend && named);
    l->setAlignment(Qt::AlignBottom);
    l->setFont(font_of(12));
    l->setMarkerShape(QLegend::MarkerShapeFromSeries);
    return chart;
}

// The pixel of a value on the chart's axes.
QPointF to_pixel(const plot_area& a, double x, double y)
{
    // Both ranges must have a length, as they are divisors. With y from 0 to 10 on an area at top
    // 50 and 200 high, y = 10 lands at 50 and y = 0 at 250; with y_down it is the other way round.
    const double fx = (x - a.x_min) / (a.x_max - a.x_min);
    double fy = (y - a.y_min) / (a.y_max - a.y_min);
    if (!a.y_down)
        fy = 1.0 - fy;
    return QPointF(a.left + fx * a.width, a.top + fy * a.height);
}

void draw_heat(QPainter& painter, const plot_heat& h, const plot_area& a)
{
    // Called for every chart, so one without a heat map leaves here. The count is widened to
    // size_t before multiplying, so that a large grid cannot overflow an int.
    if (h.columns <= 0 || h.rows <= 0 || h.values.size() < static_cast<size_t>(h.columns) * h.rows)
        return;
    // One image pixel for each cell; drawImage stretches them to the plot area.
    QImage cells(h.columns, h.rows, QImage::Format_RGB32);
    // When all values are equal the span would be zero, and 1 avoids the division by it.
    const double span = h.high > h.low ? h.high - h.low : 1.0;
    // Image row 0 is the top: the row at y1 unless y grows downwards.
    for (int r = 0; r < h.rows; ++r)
        for (int c = 0; c < h.columns; ++c)
            cells.setPixel(c, a.y_down ? r : h.rows - 1 - r,
                           heat_colour((h.values[static_cast<size_t>(r) * h.columns + c] - h.low) / span));
    // p0 must be the top left corner and p1 the bottom right, so the y ends are swapped with the
    // axis direction, matching the row order above.
    const QPointF p0 = to_pixel(a, h.x0, a.y_down ? h.y0 : h.y1);
    const QPointF p1 = to_pixel(a, h.x1, a.y_down ? h.y1 : h.y0);
    painter.save();
    // Smoothing would blend neighbouring cells into each other when the small image is enlarged.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRectF(p0, p1), cells);
    painter.restore();
}

} // namespace

std::unique_ptr<QApplication> start_plot_application()
{
    // Null here means that an application already runs and stays with its owner; it is no failure.
    if (QCoreApplication::instance())
        return nullptr;
    // Qt reads the platform when the application is constructed, so the variable has to be set
    // before that.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(quiet_qt_messages);
    // QApplication keeps referring to argc and argv for its whole life, so they are static and
    // outlast this call.
    static int argc = 1;
    static char name[] = "tarsimel-run";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QApplication>(argc, argv);
}

bool render_plot(const plot_page& page, plot_output& out)
{
    // Ended with the plot, before the program's own ending, so that it
    // leaves nothing behind.
    std::unique_ptr<QApplication> app = start_plot_application();
    // A running application of another kind makes start_plot_application return null as well, so
    // the kind is checked on the instance itself.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        out.fault = "the charts need a widgets application, and another kind runs";
        return false;
    }
    if (page.charts.empty() || page.width <= 0 || page.height <= 0) {
        out.fault = "nothing to draw";
        return false;
    }
    const int width = page.width, height = page.height;
    const int title_height = page.title.empty() ? 0 : 34;
    // Never more columns than charts, and at least one. Five charts in three columns need (5 + 3 -
    // 1) / 3 = 2 rows.
    const int columns = std::max(1, std::min(page.columns, static_cast<int>(page.charts.size())));
    const int rows = (static_cast<int>(page.charts.size()) + columns - 1) / columns;
    const double cell_w = static_cast<double>(width) / columns;
    const double cell_h = static_cast<double>(height - title_height) / rows;

    // Declared after app, so the scene and the charts it owns are deleted while the application
    // still exists.
    QGraphicsScene scene(0, 0, width, height);
    std::vector<QChart*> charts;
    out.areas.clear();
    for (size_t k = 0; k < page.charts.size(); ++k) {
        const plot_chart& pc = page.charts[k];
        QValueAxis *ax = nullptr, *ay = nullptr;
        QChart* chart = make_chart(pc, page.legend, ax, ay);
        scene.addItem(chart);
        const int col = static_cast<int>(k) % columns, row = static_cast<int>(k) / columns;
        chart->setGeometry(QRectF(col * cell_w, title_height + row * cell_h, cell_w, cell_h));
        if (!pc.x_axis) {
            // A colour scale: a narrow bar in the middle of its cell.
            const int side = static_cast<int>(cell_w * 0.3);
            // In a cell 200 pixels wide the margins are 60 and 90, which leaves 50 for the bar and
            // its axis labels.
            chart->setMargins(QMargins(side, 6, side + 30, 6));
        }
        // A layout is normally brought up to date by the event loop, which does not run here;
        // without this plotArea would still give the old rectangle.
        if (chart->layout())
            chart->layout()->activate();
        QRectF area = chart->plotArea();
        if (pc.same_scale && ax->max() > ax->min() && ay->max() > ay->min()) {
            // One millimetre as long across as down: the arena keeps its shape.
            const double sx = area.width() / (ax->max() - ax->min());
            const double sy = area.height() / (ay->max() - ay->min());
            // The smaller scale fits both ways. An area of 400 by 200 for ranges of 100 by 100 has
            // scales 4 and 2; at 2 the plot becomes 200 by 200, and dx = 100 goes to the left and
            // right margins.
            const double s = std::min(sx, sy);
            const QSizeF size(s * (ax->max() - ax->min()), s * (ay->max() - ay->min()));
            // Wider margins, so that the axes follow the smaller area too.
            const int dx = static_cast<int>(std::lround((area.width() - size.width()) / 2));
            const int dy = static_cast<int>(std::lround((area.height() - size.height()) / 2));
            QMargins m = chart->margins();
            chart->setMargins(QMargins(m.left() + dx, m.top() + dy, m.right() + dx, m.bottom() + dy));
            if (chart->layout())
                chart->layout()->activate();
            area = chart->plotArea();
        }
        plot_area a;
        // plotArea is relative to the chart; adding the chart's position gives page pixels, as
        // draw_heat needs them.
        a.left = chart->pos().x() + area.left();
        a.top = chart->pos().y() + area.top();
        a.width = area.width();
        a.height = area.height();
        a.x_min = ax->min();
        a.x_max = ax->max();
        a.y_min = ay->min();
        a.y_max = ay->max();
        a.y_down = pc.y_down;
        out.areas.push_back(a);
        charts.push_back(chart);
    }

    auto paint = [&](QPainter& painter) {
        // A new QImage has undefined pixels, so the page is filled before anything else is drawn.
        painter.fillRect(QRectF(0, 0, width, height), Qt::white);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        for (size_t k = 0; k < page.charts.size(); ++k)
            draw_heat(painter, page.charts[k].heat, out.areas[k]);
        // Source and target are the same rectangle, so one scene unit is one page pixel and the
        // recorded areas fit what is drawn.
        scene.render(&painter, QRectF(0, 0, width, height), QRectF(0, 0, width, height));
        if (title_height > 0) {
            painter.setPen(Qt::black);
            painter.setFont(font_of(16, true));
            painter.drawText(QRectF(8, 0, width - 16, title_height), Qt::AlignCenter,
                             QString::fromStdString(page.title));
        }
    };

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (page.svg) {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(QSize(width, height));
        svg.setViewBox(QRect(0, 0, width, height));
        // Its width and height are written in millimetres: at 96 dots per
        // inch a viewer shows it as large as the PNG.
        svg.setResolution(96);
        svg.setTitle(QString::fromStdString(page.title));
        QPainter painter;
        if (!painter.begin(&svg)) {
            out.fault = "Qt SVG could not start the drawing";
            return false;
        }
        paint(painter);
        // The SVG document is completed when the painter ends, so this has to happen before bytes
        // is read.
        painter.end();
    } else {
        QImage image(width, height, QImage::Format_RGB32);
        QPainter painter(&image);
        paint(painter);
        painter.end();
        // Where each chart's axes are, so that scripts (and tests) can find
        // a value among the pixels.
        QString areas;
        // Each chart gives eight numbers, pixel rectangle first and then the axis ranges, with ";
        // " between charts in page order. The PNG writer stores these texts in the file, so they
        // have to be set before save.
        for (const plot_area& a : out.areas)
            areas += QString::asprintf("%s%g %g %g %g %g %g %g %g", areas.isEmpty() ? "" : "; ", a.left, a.top, a.width,
                                       a.height, a.x_min, a.x_max, a.y_min, a.y_max);
        image.setText("Plot area", areas);
        image.setText("Title", QString::fromStdString(page.title));
        if (!image.save(&buffer, "PNG")) {
            out.fault = "Qt could not encode the PNG image";
            return false;
        }
    }
    // Set only on success; after a failed encoding out.areas is filled but out.bytes is left as it
    // was.
    out.bytes.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
    return true;
}
