/*
 * Draws lines, shapes and text on an off-screen image, image_, and keeps the last finished frame
 * in a second one, shown_. The drawing methods work under mutex_ and report the rectangle they may
 * change to touch; take_frame copies the collected rectangle to shown_ when the outermost frame
 * ends, or on publish when no frame is open. snapshot, encode_png and copy_rgb read image_,
 * whereas frame reads shown_, so the two can differ while drawing goes on. picture_surface at the
 * end joins a surface with the application it needs and passes the calls on.
 */
#include "ui/qt_surface.h"

#include <QApplication>
#include <QBuffer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/palette.h"

namespace {

QColor colour_of(int index)
{
    // An index outside the palette is drawn in colour 0 and never read from the table.
    if (index < 0 || index >= palette_colours)
        index = 0;
    // Red is in the high byte of the three: 0x336699 gives 0x33, 0x66 and 0x99.
    const uint32_t rgb = palette_rgb[index];
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

QPen pen_of(int index)
{
    QPen pen(colour_of(index));
    pen.setWidth(1);
    // A cosmetic pen keeps its width of one pixel under any painter transform.
    pen.setCosmetic(true);
    pen.setCapStyle(Qt::SquareCap);
    return pen;
}

} // namespace

// At least one pixel each way, since a QImage without size is null and cannot be painted on.
qt_surface::qt_surface(int width, int height)
    : image_(width > 0 ? width : 1, height > 0 ? height : 1, QImage::Format_RGB32)
{
    image_.fill(Qt::white);
    shown_ = image_.copy();
    // The surface's default font, at a fixed size so that pictures look the
    // same on every machine.
    font_.setPixelSize(13);
    // Plain black pixels, as the window system's own text.
    font_.setStyleStrategy(QFont::NoAntialias);
}

void qt_surface::client_size(int& width, int& height)
{
    std::lock_guard<std::mutex> lock(mutex_);
    width = image_.width();
    height = image_.height();
}

void qt_surface::line(int x1, int y1, int x2, int y2, int pen)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A pixel of room for the pen's square ends.
    touch(std::min(x1, x2) - 1, std::min(y1, y2) - 1, std::max(x1, x2) + 1, std::max(y1, y2) + 1);
    QPainter p(&image_);
    p.setPen(pen_of(pen));
    p.drawLine(x1, y1, x2, y2);
    // Both end pixels belong to the segment.
    p.drawPoint(x1, y1);
    p.drawPoint(x2, y2);
}

// xy holds npoints pairs, x before y. Each segment lies within the box around its two ends, so
// touching every point covers the segments as well.
void qt_surface::polyline(const int* xy, int npoints, int pen)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (int k = 0; k < npoints; ++k)
        touch(xy[2 * k] - 1, xy[2 * k + 1] - 1, xy[2 * k] + 1, xy[2 * k + 1] + 1);
    QPainter p(&image_);
    p.setPen(pen_of(pen));
    for (int k = 0; k + 1 < npoints; ++k)
        p.drawLine(xy[2 * k], xy[2 * k + 1], xy[2 * k + 2], xy[2 * k + 3]);
    // Drawing the points as well sets every corner pixel, and lets a polyline of a single point
    // leave a mark.
    for (int k = 0; k < npoints; ++k)
        p.drawPoint(xy[2 * k], xy[2 * k + 1]);
}

void qt_surface::rectangle(int left, int top, int right, int bottom, int pen, int brush)
{
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    // Right and bottom are exclusive: left 10 and right 14 fill the columns 10 to 13. touch takes
    // inclusive corners, hence the - 1 below.
    const int w = right - left, h = bottom - top;
    if (w <= 0 || h <= 0)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    touch(left, top, right - 1, bottom - 1);
    QPainter p(&image_);
    p.fillRect(left, top, w, h, colour_of(brush));
    // The pen's outline on the rectangle's own edge pixels.
    const QColor c = colour_of(pen);
    p.fillRect(left, top, w, 1, c);
    p.fillRect(left, bottom - 1, w, 1, c);
    p.fillRect(left, top, 1, h, c);
    p.fillRect(right - 1, top, 1, h, c);
}

void qt_surface::ellipse(int left, int top, int right, int bottom, int pen, int brush)
{
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    if (right - left <= 0 || bottom - top <= 0)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    touch(left, top, right, bottom);
    QPainter p(&image_);
    p.setPen(pen_of(pen));
    p.setBrush(colour_of(brush));
    // A one pixel outline covers one pixel more than the size of its QRect. With left 0 and right
    // 10 the width passed is 9, and the outline reaches from column 0 to 9, so right stays
    // exclusive as for rectangle.
    p.drawEllipse(QRect(left, top, right - left - 1, bottom - top - 1));
}

// Draws the outline of the whole ellipse and leaves the inside as it is. A box of at most one
// pixel either way becomes a single point, so that it does not vanish.
void qt_surface::arc(int left, int top, int right, int bottom, int pen)
{
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    std::lock_guard<std::mutex> lock(mutex_);
    touch(left, top, right, bottom);
    QPainter p(&image_);
    p.setPen(pen_of(pen));
    p.setBrush(Qt::NoBrush);
    if (right - left <= 1 || bottom - top <= 1)
        p.drawPoint(left, top);
    else
        p.drawEllipse(QRect(left, top, right - left - 1, bottom - top - 1));
}

void qt_surface::point(int x, int y, int colour)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // QPainter clips to the image by itself, but setPixel does not, so the position is tested
    // here.
    if (x >= 0 && y >= 0 && x < image_.width() && y < image_.height()) {
        touch(x, y, x, y);
        image_.setPixel(x, y, colour_of(colour).rgb());
    }
}

void qt_surface::text(int x, int y, const char* text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    QPainter p(&image_);
    p.setFont(font_);
    p.setPen(Qt::black);
    p.setBackground(Qt::white);
    // The text's background is painted white too, so that a new text covers an older one beneath
    // it.
    p.setBackgroundMode(Qt::OpaqueMode);
    const QFontMetrics metrics(font_);
    const QString shown = QString::fromLatin1(text);
    // A few pixels of room for glyphs that reach past their advance.
    touch(x - 2, y - 2, x + metrics.horizontalAdvance(shown) + 2, y + metrics.height() + 2);
    // The caller's y is the top of the text while drawText wants the baseline, which lies the
    // ascent further down.
    p.drawText(x, y + metrics.ascent(), shown);
}

// Copies rows of 32-bit pixels as they are, so both images must be in a format of that size; here
// they are all RGB32. The caller holds mutex_ when either image is one of the shared ones.
void qt_surface::copy_pixels(const QImage& src, int sx, int sy, QImage& dst, int dx, int dy, int w, int h)
{
    // Clip the rectangle to both images.
    if (sx < 0) {
        // Cutting the source moves the target along by the same amount: sx = -3, dx = 10 and w =
        // 20 become 0, 13 and 17.
        dx -= sx;
        w += sx;
        sx = 0;
    }
    if (dx < 0) {
        // dx is negative, so this raises sx; the clipping done above for the source therefore
        // still holds.
        sx -= dx;
        w += dx;
        dx = 0;
    }
    if (sy < 0) {
        dy -= sy;
        h += sy;
        sy = 0;
    }
    if (dy < 0) {
        sy -= dy;
        h += dy;
        dy = 0;
    }
    if (sx + w > src.width())
        w = src.width() - sx;
    if (dx + w > dst.width())
        w = dst.width() - dx;
    if (sy + h > src.height())
        h = src.height() - sy;
    if (dy + h > dst.height())
        h = dst.height() - dy;
    // A rectangle wholly outside one of the images ends up with a zero or negative size, which
    // must not reach the memcpy.
    if (w <= 0 || h <= 0)
        return;
    for (int r = 0; r < h; ++r) {
        const uint32_t* from = reinterpret_cast<const uint32_t*>(src.constScanLine(sy + r)) + sx;
        uint32_t* to = reinterpret_cast<uint32_t*>(dst.scanLine(dy + r)) + dx;
        std::memcpy(to, from, sizeof(uint32_t) * static_cast<size_t>(w));
    }
}

void qt_surface::save(int slot, int left, int top, int width, int height)
{
    if (slot < 0 || slot >= image_slots)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    image_slot& s = slots_[slot];
    s.left = left;
    s.top = top;
    // Saving an empty area clears the slot, and a later restore of it does nothing.
    if (width <= 0 || height <= 0) {
        s.picture = QImage();
        return;
    }
    // The picture is kept while the size stays, so saving allocates nothing.
    if (s.picture.width() != width || s.picture.height() != height) {
        s.picture = QImage(width, height, QImage::Format_RGB32);
        s.picture.fill(Qt::white);
    }
    // Parts outside the image are not copied, and the picture keeps there what it held before.
    // restore puts it back at the same place, where the same parts are clipped again as long as
    // the image keeps its size.
    copy_pixels(image_, left, top, s.picture, 0, 0, width, height);
}

void qt_surface::restore(int slot)
{
    if (slot < 0 || slot >= image_slots)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    const image_slot& s = slots_[slot];
    // Null when the slot was never filled or was cleared. Restoring does not empty a slot, so the
    // same picture can be put back again and again.
    if (s.picture.isNull())
        return;
    touch(s.left, s.top, s.left + s.picture.width() - 1, s.top + s.picture.height() - 1);
    copy_pixels(s.picture, 0, 0, image_, s.left, s.top, s.picture.width(), s.picture.height());
}

QImage qt_surface::snapshot() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // copy makes a deep copy under the mutex, so the caller can read it while other threads go on
    // drawing.
    return image_.copy();
}

bool qt_surface::encode_png(std::string& png)
{
    // Only the copy is taken under the mutex; encoding is slow.
    const QImage picture = snapshot();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG"))
        return false;
    png.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
    return true;
}

bool qt_surface::copy_rgb(std::vector<unsigned char>& rgb, int& width, int& height)
{
    // Converted straight from the image under the mutex: no copy of the
    // image, and no allocation while the size stays.
    std::lock_guard<std::mutex> lock(mutex_);
    width = image_.width();
    height = image_.height();
    if (image_.isNull())
        return false;
    // Three bytes a pixel in the order red, green, blue, rows from the top without padding: 4 by 2
    // pixels take 24 bytes. Widening before the multiplication keeps large sizes from overflowing
    // an int.
    rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    unsigned char* to = rgb.data();
    for (int r = 0; r < height; ++r) {
        const QRgb* from = reinterpret_cast<const QRgb*>(image_.constScanLine(r));
        for (int x = 0; x < width; ++x) {
            *to++ = static_cast<unsigned char>(qRed(from[x]));
            *to++ = static_cast<unsigned char>(qGreen(from[x]));
            *to++ = static_cast<unsigned char>(qBlue(from[x]));
        }
    }
    return true;
}

// Keeps the old contents at the top left, cuts off what no longer fits and leaves new room white.
// The saved slots are not changed.
void qt_surface::resize(int width, int height)
{
    std::lock_guard<std::mutex> lock(mutex_);
    QImage bigger(width > 0 ? width : 1, height > 0 ? height : 1, QImage::Format_RGB32);
    bigger.fill(Qt::white);
    QImage shown = bigger.copy();
    copy_pixels(image_, 0, 0, bigger, 0, 0, image_.width(), image_.height());
    // shown_ is carried over from its own old pixels and not from image_, so that a half-drawn
    // frame does not show up because of a resize.
    copy_pixels(shown_, 0, 0, shown, 0, 0, shown_.width(), shown_.height());
    image_ = bigger;
    shown_ = shown;
    // Changes not yet taken stay pending, except where the new image no longer reaches.
    changed_ &= image_.rect();
    frames_.fetch_add(1, std::memory_order_relaxed);
}

// Corners are inclusive and may lie outside the image, as take_frame clips them. The result is one
// box around all changes: small marks at 10 and at 50 make everything between them count as
// changed. The caller holds mutex_, which cannot be locked a second time here.
void qt_surface::touch(int left, int top, int right, int bottom)
{
    changed_ |= QRect(QPoint(left, top), QPoint(right, bottom)).normalized();
}

// The caller holds mutex_. The pending area is cleared even if it lies wholly outside the image;
// in that case the frame count stays, as nothing visible has changed.
void qt_surface::take_frame()
{
    const QRect r = changed_ & image_.rect();
    changed_ = QRect();
    if (r.isEmpty())
        return;
    copy_pixels(image_, r.x(), r.y(), shown_, r.x(), r.y(), r.width(), r.height());
    frames_.fetch_add(1, std::memory_order_relaxed);
}

void qt_surface::begin_frame()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++open_frames_;
}

void qt_surface::end_frame()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Frames nest: after two calls of begin_frame only the second end_frame copies the picture. An
    // end without a begin is ignored, so the count cannot go below zero.
    if (open_frames_ > 0 && --open_frames_ == 0)
        take_frame();
}

void qt_surface::publish()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Inside an open frame this does nothing, and the changes wait for the outermost end_frame.
    if (open_frames_ == 0)
        take_frame();
}

QImage qt_surface::frame() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return shown_.copy();
}

namespace {

// Qt's notes about the platform (a missing runtime directory, ...) mean
// nothing to a user of pictures; its critical messages still go to stderr.
void quiet_qt_messages(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "Qt: %s\n", text.toLocal8Bit().constData());
}

QGuiApplication* start_application(int& argc, char** argv)
{
    // Null when an application already runs, so that picture_surface does not end one it did not
    // start.
    if (QGuiApplication::instance())
        return nullptr;
    // Must be set before the application is constructed, which is when Qt chooses its platform; a
    // value from the environment is kept.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(quiet_qt_messages);
    // A widgets application: the charts of the plots drawn in the same run
    // need one.
    return new QApplication(argc, argv);
}

// A Qt surface together with the application it needs for its fonts; the
// application is started first and ended last.
struct picture_surface : draw_surface {
    // Declared before app because members are set up in this order and torn down in reverse:
    // QApplication refers to argc and argv as long as it lives.
    int argc = 1;
    char name[16] = "tarsimel-run";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QGuiApplication> app;
    qt_surface surface;

    picture_surface(int width, int height) : app(start_application(argc, argv)), surface(width, height) {}

    void client_size(int& w, int& h) override { surface.client_size(w, h); }
    void line(int x1, int y1, int x2, int y2, int pen) override { surface.line(x1, y1, x2, y2, pen); }
    void polyline(const int* xy, int n, int pen) override { surface.polyline(xy, n, pen); }
    void rectangle(int l, int t, int r, int b, int pen, int brush) override
    {
        surface.rectangle(l, t, r, b, pen, brush);
    }
    void ellipse(int l, int t, int r, int b, int pen, int brush) override { surface.ellipse(l, t, r, b, pen, brush); }
    void arc(int l, int t, int r, int b, int pen) override { surface.arc(l, t, r, b, pen); }
    void point(int x, int y, int colour) override { surface.point(x, y, colour); }
    void text(int x, int y, const char* t) override { surface.text(x, y, t); }
    void save(int slot, int l, int t, int w, int h) override { surface.save(slot, l, t, w, h); }
    void restore(int slot) override { surface.restore(slot); }
    bool encode_png(std::string& png) override { return surface.encode_png(png); }
    bool copy_rgb(std::vector<unsigned char>& rgb, int& w, int& h) override { return surface.copy_rgb(rgb, w, h); }
};

} // namespace

std::unique_ptr<draw_surface> make_picture_surface(int width, int height)
{
    return std::make_unique<picture_surface>(width, height);
}
