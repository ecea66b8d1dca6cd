// The entry points of the picture module: tarsimel-run loads the Qt surface
// from it when it draws its first picture, and the charts with its first
// plot, so that a run without pictures starts without Qt and the many
// libraries Qt brings.
#include "ui/plots.h"
#include "ui/qt_surface.h"

extern "C" draw_surface* tarsimel_picture_surface(int width, int height)
{
    return make_picture_surface(width, height).release();
}

extern "C" bool tarsimel_plot(const plot_page& page, plot_output& out) { return render_plot(page, out); }
