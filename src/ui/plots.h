// The research plots drawn with Qt Charts off-screen, as PNG or as SVG
// through Qt SVG. Built into the picture module only: it uses nothing of the
// logic library but the records of run/plots.h.
#pragma once

#include <QApplication>

#include <memory>

#include "run/plots.h"

// Starts the Qt application the charts need (a widgets one, on the offscreen
// platform unless QT_QPA_PLATFORM names another) when none runs.
std::unique_ptr<QApplication> start_plot_application();

// Draws the page into out.bytes; false with out.fault when it cannot. It
// uses the application that runs (the picture surface's), or one of its
// own for the time it draws.
bool render_plot(const plot_page& page, plot_output& out);
