// The research plots of tarsimel-run plot: the fitness over the generations
// of one or more experiments with its spread over the replications, the
// paths of a test's trace in the arena, and a sample table as heat maps.
// This side reads the files and makes the plot as plain numbers and labels;
// the charting library draws it in the picture module (ui/plots.cpp), which
// hands the encoded file back to be written here.
#pragma once

#include <string>
#include <vector>

struct experiment;
struct param_override;

// The colours of the experiments, epochs and populations, in turn: they
// stay apart for most colour-blind readers and in grey print.
constexpr int plot_colours = 8;
constexpr unsigned plot_palette[plot_colours] = {0x0072B2, 0xD55E00, 0x009E73, 0xCC79A7,
                                                 0xE69F00, 0x56B4E9, 0x000000, 0x999933};
// The walls and obstacles behind the paths.
constexpr unsigned plot_context_rgb = 0x505050;

// A line through points; colour indexes the plot palette (one colour per
// experiment or epoch). An empty name has no legend entry.
enum plot_style { plot_solid = 0, plot_dashed = 1, plot_dotted = 2, plot_context = 3 };
struct plot_curve {
    std::string name;
    int colour = 0;
    int style = plot_solid;    // plot_context: a thin grey line (the arena's walls)
    bool start_marker = false; // a dot on the first point
    std::vector<double> x, y;
};

// The region between lo and hi at each x, in its colour made transparent.
struct plot_band {
    std::string name;
    int colour = 0;
    std::vector<double> x, lo, hi;
};

// Cells of values over a rectangle of the axes: columns along x from x0 to
// x1, rows along y from y0 to y1, values row by row from y0.
struct plot_heat {
    int columns = 0, rows = 0;
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    double low = 0, high = 1; // the ends of the colour scale
    std::vector<double> values;
};

struct plot_chart {
    std::string title, x_title, y_title;
    std::vector<plot_band> bands; // drawn first, under the curves
    std::vector<plot_curve> curves;
    plot_heat heat;           // none when it has no cells
    bool fixed_range = false; // the axes span exactly x_min..y_max
    double x_min = 0, x_max = 1, y_min = 0, y_max = 1;
    bool y_down = false;     // y grows downwards, as the arena is drawn
    bool same_scale = false; // a unit as long on both axes
    bool x_axis = true;      // false: no x axis (a colour scale)
    double x_step = 0;       // between the x ticks; 0: a round step that fits
};

// Charts in a grid of columns on one page of width x height pixels.
struct plot_page {
    std::string title;
    int width = 1024, height = 768;
    int columns = 1;
    bool legend = true; // below the charts, one entry per named line or band
    bool svg = false;   // SVG, or else PNG
    std::vector<plot_chart> charts;
};

// Where a chart's axes lie in the picture and the values they span, so
// that a point of the data can be found among the pixels.
struct plot_area {
    double left = 0, top = 0, width = 0, height = 0;
    double x_min = 0, x_max = 0, y_min = 0, y_max = 0;
    bool y_down = false; // y_min at the top
};

struct plot_output {
    std::string bytes;            // the whole file
    std::vector<plot_area> areas; // one per chart
    std::string fault;            // why nothing was drawn
};

// Draws a page; false with out.fault when it cannot.
using plot_renderer = bool (*)(const plot_page& page, plot_output& out);

// What plot asks for.
struct plot_request {
    std::string what;              // fitness, trajectories or samples
    std::vector<std::string> dirs; // fitness: the experiments (none: this one)
    std::string trace;             // trajectories: the trace of test --trace
    int kind = 0;                  // samples: wall_kind .. light_kind
    std::string band = "iqr";      // fitness: iqr or ci95
    std::string out;
    int width = 1024, height = 768;
};

// The pages of the three plots. False, with a warning saying why, when the
// files give nothing to plot.
bool fitness_plot(const plot_request& rq, const std::vector<param_override>& overrides, plot_page& page);
bool trajectory_plot(const experiment& ex, const plot_request& rq, plot_page& page);
bool samples_plot(const experiment& ex, const plot_request& rq, plot_page& page);

// Makes the page of rq, draws it with render and writes it to rq.out
// whole (under a temporary name, then renamed). False with a warning when
// nothing was written.
bool plot_command(const experiment* ex, const plot_request& rq, const std::vector<param_override>& overrides,
                  plot_renderer render);
