/*
 * Builds a page of charts from result files, a trace or the sample tables, then has it drawn and
 * written. plot_command picks the builder by rq.what, passes the finished page to the render
 * callback and writes the returned bytes to rq.out; a failure at any step ends the command before
 * the output is written. The builders share no state beyond the page they fill, and the helpers
 * above them supply labels, parsed trace fields and arena outlines. The trajectory and sample
 * plots read the experiment, while the fitness plot works from directories and overrides alone.
 */
#include "run/plots.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <utility>

#include "core/messages.h"
#include "core/result_files.h"
#include "evo/experiment.h"
#include "run/result_tables.h"

namespace {

// The directory's own name (the working directory's for "."), which a
// legend has room for.
std::string last_name(const std::string& dir)
{
    std::string d = dir;
    // "runs/a/" has to give "a", not an empty name; the size test keeps "/" itself.
    while (d.size() > 1 && d.back() == '/')
        d.pop_back();
    size_t slash = d.find_last_of('/');
    std::string last = slash == std::string::npos ? d : d.substr(slash + 1);
    // These two name no directory by themselves, so the real path is resolved and its last part
    // taken. If that fails, the text as given is the label.
    if (last == "." || last == "..") {
        char real[PATH_MAX];
        if (!realpath(d.c_str(), real))
            return dir;
        d = real;
        slash = d.find_last_of('/');
        // At the root nothing follows the slash, so "/" itself is kept.
        last = slash == std::string::npos || slash + 1 == d.size() ? d : d.substr(slash + 1);
    }
    return last;
}

// The names the experiments go by in the legend: their directories' own
// names, or the directories as given when two share a name.
std::vector<std::string> experiment_labels(const std::vector<std::string>& dirs)
{
    std::vector<std::string> labels;
    for (const std::string& d : dirs)
        labels.push_back(last_name(d));
    // A single clash, such as a/run and b/run, switches all the labels to the given paths, so that
    // the legend does not mix short and long forms.
    for (size_t i = 0; i < labels.size(); ++i)
        for (size_t j = i + 1; j < labels.size(); ++j)
            if (labels[i] == labels[j])
                return dirs;
    return labels;
}

std::vector<std::string> split_fields(const std::string& line)
{
    // A line with n commas gives n + 1 fields, empty ones included, so the caller can compare the
    // count with the header's. Quotes have no special meaning.
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            return fields;
        start = comma + 1;
    }
}

bool read_number(const std::string& text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // The whole field has to be one finite number: an empty field, trailing characters, "inf" and
    // "nan" all fail. value is overwritten even then.
    return end != text.c_str() && *end == '\0' && std::isfinite(value);
}

// A circle as a closed line, for the obstacles behind the paths.
plot_curve circle(double x, double y, double r, int style)
{
    plot_curve c;
    c.style = style;
    const int sides = 48;
    // The loop runs to sides inclusive, so the 49th point falls on the first again and closes the
    // outline.
    for (int k = 0; k <= sides; ++k) {
        const double a = 2.0 * M_PI * k / sides;
        c.x.push_back(x + r * std::cos(a));
        c.y.push_back(y + r * std::sin(a));
    }
    return c;
}

// The walls, round and small obstacles, target areas and lights of a world.
void add_world(plot_chart& chart, const world& w)
{
    // The bound by max_objects, here and in the loops below, keeps the index within the arrays if
    // a count is larger than they are.
    for (int k = 0; k < w.nwalls && k < max_objects; ++k) {
        plot_curve c;
        c.style = plot_context;
        c.x = {w.walls[k].x1, w.walls[k].x2};
        c.y = {w.walls[k].y1, w.walls[k].y2};
        chart.curves.push_back(c);
    }
    // Round and small obstacles share one radius per kind, held by the world, while each target
    // area below has its own.
    for (int k = 0; k < w.nrounds && k < max_objects; ++k)
        chart.curves.push_back(circle(w.rounds[k].x, w.rounds[k].y, w.round_radius, plot_context));
    for (int k = 0; k < w.nsrounds && k < max_objects; ++k)
        chart.curves.push_back(circle(w.srounds[k].x, w.srounds[k].y, w.sround_radius, plot_context));
    for (int k = 0; k < w.nfoodzones && k < max_objects; ++k) {
        plot_curve c = circle(w.foodzones[k].x, w.foodzones[k].y, w.foodzones[k].radius, plot_context);
        chart.curves.push_back(c);
    }
    for (int k = 0; k < w.nlights && k < max_objects; ++k)
        chart.curves.push_back(circle(w.lights[k].x, w.lights[k].y, 8.0, plot_context));
}

// Null for a kind without a table; samples_plot then takes all its sizes as 0 and reports that
// there is nothing to plot.
const sample_table* table_of(const experiment& ex, int kind)
{
    switch (kind) {
    case wall_kind:
        return &ex.tables.wall;
    case round_kind:
        return &ex.tables.obst;
    case small_kind:
        return &ex.tables.sobst;
    case light_kind:
        return &ex.tables.light;
    default:
        return nullptr;
    }
}

const char* kind_name(int kind)
{
    switch (kind) {
    case wall_kind:
        return "wall";
    case round_kind:
        return "round";
    case small_kind:
        return "small";
    case light_kind:
        return "light";
    default:
        return "?";
    }
}

} // namespace

bool fitness_plot(const plot_request& rq, const std::vector<param_override>& overrides, plot_page& page)
{
    const std::vector<std::string> dirs = rq.dirs.empty() ? std::vector<std::string>{"."} : rq.dirs;
    // Any band other than "ci95" is drawn as the median with its quartiles.
    const bool ci95 = rq.band == "ci95";
    struct one {
        std::string label;
        std::vector<generation_summary> rows;
        int npops = 1;
    };
    std::vector<one> all;
    int npops = 1, fewest = INT_MAX, most = 0;
    // labels[k] belongs to dirs[k], so both keep the order of the request.
    const std::vector<std::string> labels = experiment_labels(dirs);
    for (size_t k = 0; k < dirs.size(); ++k) {
        const std::string& dir = dirs[k];
        one e;
        e.label = labels[k];
        // One experiment that cannot be summarized ends the whole plot, rather than leaving it out
        // of the comparison.
        if (!summarize_replications(dir, overrides, e.rows, e.npops))
            return false;
        npops = std::max(npops, e.npops);
        // The counts may differ between generations and experiments, so the title gives their
        // span: 5 and 5 read "5 replications", 3 and 5 read "3 to 5 replications".
        for (const generation_summary& r : e.rows) {
            fewest = std::min(fewest, r.best.n);
            most = std::max(most, r.best.n);
        }
        all.push_back(std::move(e));
    }
    char replications[64];
    if (fewest == most)
        std::snprintf(replications, sizeof replications, "%d replication%s", most, most == 1 ? "" : "s");
    else
        std::snprintf(replications, sizeof replications, "%d to %d replications", fewest, most);
    page.title = std::string("Best (solid) and mean (dashed) fitness: ") +
                 (ci95 ? "mean and 95% confidence interval" : "median and interquartile range") + " over " +
                 replications;
    page.columns = npops;
    // One chart per population, up to the largest number found in any experiment.
    for (int p = 0; p < npops; ++p) {
        plot_chart chart;
        if (npops > 1)
            chart.title = "population " + std::to_string(p);
        chart.x_title = "generation";
        chart.y_title = "fitness";
        for (size_t k = 0; k < all.size(); ++k) {
            // An experiment has the same colour in each chart and for both its lines; the ninth
            // takes the first colour again.
            const int colour = static_cast<int>(k % plot_colours);
            for (int measure = 0; measure < 2; ++measure) {
                plot_curve line;
                plot_band band;
                // The band is left without a name, so the line alone stands for the pair in the
                // legend.
                line.name = all[k].label + (measure == 0 ? " best" : " mean");
                line.colour = band.colour = colour;
                line.style = measure == 0 ? plot_solid : plot_dashed;
                // The rows of all populations are in one list, hence the filter. With ci95, a mean
                // of 10 and a ci95 of 2 give a point at 10 and a band from 8 to 12; otherwise the
                // median lies between q1 and q3.
                for (const generation_summary& r : all[k].rows) {
                    if (r.population != p)
                        continue;
                    const summary& s = measure == 0 ? r.best : r.mean;
                    line.x.push_back(r.generation);
                    band.x.push_back(r.generation);
                    line.y.push_back(ci95 ? s.mean : s.median);
                    band.lo.push_back(ci95 ? s.mean - s.ci95 : s.q1);
                    band.hi.push_back(ci95 ? s.mean + s.ci95 : s.q3);
                }
                // An experiment with fewer populations than the others has no rows for this one
                // and adds nothing to the chart.
                if (line.x.empty())
                    continue;
                chart.bands.push_back(band);
                chart.curves.push_back(line);
            }
        }
        page.charts.push_back(chart);
    }
    return true;
}

bool trajectory_plot(const experiment& ex, const plot_request& rq, plot_page& page)
{
    std::ifstream in(rq.trace);
    if (!in) {
        show_warningf_detail(system_detail(rq.trace.c_str(), errno).text, "cannot read the trace file %s",
                             rq.trace.c_str());
        return false;
    }
    std::string line;
    int number = 0;
    size_t fields = 0;
    int col_epoch = -1, col_pop = -1, col_x = -1, col_y = -1;
    // The points of each epoch and population, in the order they came.
    std::map<std::pair<int, int>, plot_curve> paths;
    while (std::getline(in, line)) {
        ++number;
        const std::vector<std::string> f = split_fields(line);
        if (number == 1) {
            for (size_t k = 0; k < f.size(); ++k) {
                // Columns are found by name, so x and y may stand anywhere after the fixed first
                // three, and further columns are allowed.
                int* col = f[k] == "epoch" ? &col_epoch
                           : f[k] == "pop" ? &col_pop
                           : f[k] == "x"   ? &col_x
                           : f[k] == "y"   ? &col_y
                                           : nullptr;
                if (col)
                    *col = static_cast<int>(k);
            }
            // The prefix guarantees that the epoch and pop columns were found, and x and y are
            // tested here, so no column index is still -1 when the rows are read.
            if (line.rfind("epoch,cycle,pop,", 0) != 0 || col_x < 0 || col_y < 0) {
                show_warningf_detail(line_detail(rq.trace.c_str(), 1).text,
                                     "not a trace of test --trace: its header is not epoch,cycle,pop,x,y,...");
                return false;
            }
            // Each later row must have exactly this many fields.
            fields = f.size();
            continue;
        }
        double e = 0, p = 0, x = 0, y = 0;
        // The field count is tested first because the column indexes are valid only for a row as
        // long as the header. A blank line counts as one empty field and is refused like any other
        // bad row.
        if (f.size() != fields || !read_number(f[col_epoch], e) || !read_number(f[col_pop], p) ||
            !read_number(f[col_x], x) || !read_number(f[col_y], y)) {
            show_warningf_detail(line_detail(rq.trace.c_str(), number).text,
                                 "a trace row of %zu fields, %zu numbers expected as its header names", f.size(),
                                 fields);
            return false;
        }
        // These limits come before the casts to int below: an epoch of 2.5 or -1 is refused
        // instead of being cut to a whole number, and a huge one cannot overflow.
        if (e < 0 || e > 1e6 || e != std::floor(e) || (p != 0 && p != 1)) {
            show_warningf_detail(line_detail(rq.trace.c_str(), number).text,
                                 "a trace row of epoch %g and population %g: a test writes whole epochs from 0 and "
                                 "populations 0 and 1",
                                 e, p);
            return false;
        }
        // The map creates an empty curve for a new pair. It is ordered by epoch and then
        // population, which is also the order in which the curves are added below.
        plot_curve& c = paths[{static_cast<int>(e), static_cast<int>(p)}];
        c.x.push_back(x);
        c.y.push_back(y);
    }
    if (paths.empty()) {
        show_warningf_detail(line_detail(rq.trace.c_str(), number > 0 ? number : 1).text,
                             "a trace without a row: nothing to plot");
        return false;
    }
    bool two_pops = false;
    for (const auto& path : paths)
        two_pops = two_pops || path.first.second > 0;
    // Each epoch of a test moves on to the next world, as the run does.
    const int nworlds = std::max(1, std::min(ex.par.nworlds, max_worlds));
    std::map<int, size_t> chart_of_world;
    for (auto& path : paths) {
        const int epoch = path.first.first, pop = path.first.second;
        // With 3 worlds and cworld 2, epoch 0 runs in world index 2, epoch 1 in 0 and epoch 2 in
        // 1. With a single world every epoch stays in cworld.
        const int w = nworlds > 1 ? (ex.ar.cworld + epoch) % nworlds : ex.ar.cworld;
        if (!chart_of_world.count(w)) {
            // The index is taken before the push_back below, so it is the place the new chart will
            // get. An index stays good when the vector grows; a pointer to a chart might not.
            chart_of_world[w] = page.charts.size();
            plot_chart chart;
            chart.x_title = "x (mm)";
            chart.y_title = "y (mm)";
            chart.y_down = chart.same_scale = true;
            const world& wd = ex.ar.worlds[w];
            // A world without both dimensions keeps fixed_range false, so its axes are not pinned
            // to an empty range.
            if (wd.dimx > 0 && wd.dimy > 0) {
                chart.fixed_range = true;
                chart.x_max = wd.dimx;
                chart.y_max = wd.dimy;
            }
            if (chart_of_world.size() > 1 || nworlds > 1)
                chart.title = "world " + std::to_string(w + 1);
            // Added before any path, so the arena comes first among the chart's curves.
            add_world(chart, wd);
            page.charts.push_back(chart);
        }
        plot_curve& c = path.second;
        c.name = "epoch " + std::to_string(epoch + 1);
        if (two_pops)
            c.name += ", population " + std::to_string(pop);
        // Both populations of an epoch share its colour and differ by line style; epoch 8 has the
        // colour of epoch 0 again.
        c.colour = epoch % plot_colours;
        c.style = pop == 0 ? plot_solid : plot_dashed;
        c.start_marker = true;
        page.charts[chart_of_world[w]].curves.push_back(c);
    }
    page.columns = static_cast<int>(std::min<size_t>(page.charts.size(), 3));
    page.title =
        "Paths of the robot" + std::string(two_pops ? "s" : "") + " in " + rq.trace + " (a dot marks each start)";
    return true;
}

bool samples_plot(const experiment& ex, const plot_request& rq, plot_page& page)
{
    const sample_table* t = table_of(ex, rq.kind);
    // The number of whole distance rows the stored cells can supply, so that a header promising
    // more does not lead the loops past the data.
    const int usable = t ? static_cast<int>(std::min<size_t>(t->rows.size() / table_cells, table_distances)) : 0;
    const int n = t ? std::max(0, std::min(t->nturns(), usable)) : 0;
    const int nvalues = t ? std::max(0, std::min(t->header[0], table_cells)) : 0;
    int nrows = t ? std::max(0, t->header[1]) : 0;
    // One distance row holds nvalues readings for each of nrows orientations, so their product
    // must fit in table_cells. The division is reached only when nvalues is above 0.
    if (nvalues > 0 && nrows > table_cells / nvalues)
        nrows = table_cells / nvalues;
    if (n == 0 || nvalues == 0 || nrows == 0) {
        show_warningf("the %s sample table holds no readings: nothing to plot", kind_name(rq.kind));
        return false;
    }
    // The colour scale ends at 1023, or at the largest reading if that is higher. One value for
    // all the charts makes a colour mean the same reading in each sensor.
    double high = 1023;
    for (int d = 0; d < n; ++d)
        for (int r = 0; r < nrows; ++r)
            for (int k = 0; k < nvalues; ++k)
                high = std::max(high, static_cast<double>(t->row(d)[nvalues * r + k]));
    // A step of 0 or less would give the charts no height, so 1 is used instead.
    const double step = t->interdist() > 0 ? t->interdist() : 1;
    // far is the upper edge of the last row, not its distance: from 5 in steps of 2 with 20 rows
    // the axis runs to 45, and row 3 fills 11 to 13.
    const double near = t->initdist(), far = near + n * step;
    for (int k = 0; k < nvalues; ++k) {
        plot_chart chart;
        chart.title = "sensor " + std::to_string(k);
        chart.x_title = "bearing of the object (degrees)";
        chart.y_title = "distance (mm)";
        chart.fixed_range = true;
        chart.x_min = -180;
        chart.x_max = 180;
        chart.x_step = 90;
        chart.y_min = near;
        chart.y_max = far;
        plot_heat& h = chart.heat;
        h.columns = nrows;
        h.rows = n;
        h.x0 = -180;
        h.x1 = 180;
        h.y0 = near;
        h.y1 = far;
        h.high = high;
        // Orientation row r is the bearing 360 r / nrows; the front, bearing
        // 0, goes in the middle as the window's view draws it.
        for (int d = 0; d < n; ++d)
            for (int c = 0; c < nrows; ++c)
                h.values.push_back(t->row(d)[nvalues * ((c + nrows / 2) % nrows) + k]);
        page.charts.push_back(chart);
    }
    // The colour scale.
    plot_chart scale;
    // The scale is itself a one-column heat map with the same high as the sensor charts, so its
    // colours match theirs.
    scale.title = "reading";
    scale.x_axis = false;
    scale.fixed_range = true;
    scale.x_min = 0;
    scale.x_max = 1;
    scale.y_min = 0;
    scale.y_max = high;
    scale.heat.columns = 1;
    scale.heat.rows = 64;
    scale.heat.x0 = 0;
    scale.heat.x1 = 1;
    scale.heat.y0 = 0;
    scale.heat.y1 = high;
    scale.heat.high = high;
    // Each cell holds the reading at its middle: with high 1023 the 64 cells run from about 8 to
    // about 1015.
    for (int r = 0; r < scale.heat.rows; ++r)
        scale.heat.values.push_back((r + 0.5) * high / scale.heat.rows);
    page.charts.push_back(scale);
    // The colour scale counts as a chart. Three sensors give four charts in one row, and eight
    // give nine in a grid of three columns.
    page.columns = nvalues + 1 > 4 ? 3 : nvalues + 1;
    page.legend = false;
    char title[200];
    std::snprintf(title, sizeof title, "The %s sample table: the reading of each sensor by distance and bearing",
                  kind_name(rq.kind));
    page.title = title;
    return true;
}

bool plot_command(const experiment* ex, const plot_request& rq, const std::vector<param_override>& overrides,
                  plot_renderer render)
{
    plot_page page;
    page.width = rq.width;
    page.height = rq.height;
    // The ending is matched in lower case, and the name must have something before it.
    page.svg = rq.out.size() > 4 && rq.out.compare(rq.out.size() - 4, 4, ".svg") == 0;
    bool made = false;
    // ex may be null for the fitness plot; the other two are tried only when there is an
    // experiment to read.
    if (rq.what == "fitness")
        made = fitness_plot(rq, overrides, page);
    else if (rq.what == "trajectories" && ex)
        made = trajectory_plot(*ex, rq, page);
    else if (rq.what == "samples" && ex)
        made = samples_plot(*ex, rq, page);
    if (!made)
        return false;
    plot_output out;
    // The page is built before this test, so a fault in the input files is reported first.
    if (!render) {
        show_warningf("cannot draw the plot %s: this program draws no plots", rq.out.c_str());
        return false;
    }
    if (!render(page, out)) {
        show_warningf_detail(out.fault.c_str(), "cannot draw the plot %s", rq.out.c_str());
        return false;
    }
    // The output file is touched only here, once the whole picture is in memory, so a failed
    // drawing leaves an earlier plot as it was.
    if (!write_replacing(rq.out.c_str(), out.bytes.data(), out.bytes.size())) {
        show_warningf_detail(system_detail(rq.out.c_str(), errno).text, "cannot write the plot %s", rq.out.c_str());
        return false;
    }
    std::printf("wrote %s\n", rq.out.c_str());
    return true;
}
