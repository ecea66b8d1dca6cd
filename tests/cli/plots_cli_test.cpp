// tarsimel-run plot: the fitness of two experiments over their
// replications, the paths of a trace in the arena and a sample table as
// heat maps, written as PNG and SVG and read back pixel by pixel where the
// PNG says its axes are.
#include <QColor>
#include <QImage>
#include <QStringList>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "run/plots.h"
#include "support/support.h"
#include "world/tables.h"

namespace fs = std::filesystem;

namespace {

// Maps data values to pixels of one chart, so that a test can look for a line where the picture
// itself says it should be. Both ranges must be non-empty, as px and py divide by them.
struct area {
    // Pixels first, then the data ranges, in the order of the eight numbers areas_of reads; its
    // brace initialisation depends on it.
    double left = 0, top = 0, width = 0, height = 0, x_min = 0, x_max = 0, y_min = 0, y_max = 0;
    // Not among the numbers in the PNG, so a test of a chart whose y grows downwards sets it by
    // hand.
    bool y_down = false;

    double px(double x) const { return left + (x - x_min) / (x_max - x_min) * width; }
    double py(double y) const
    {
        // Image rows count from the top, so y is flipped unless y_down is set: with top 50, height
        // 600 and y from 0 to 10, y 2.5 lands on row 500, or on 200 with y_down.
        const double f = (y - y_min) / (y_max - y_min);
        return top + (y_down ? f : 1.0 - f) * height;
    }
};

// The axes of each chart, as the PNG names them.
std::vector<area> areas_of(const QImage& image)
{
    std::vector<area> areas;
    // Charts are separated by a semicolon and a space, the numbers of one chart by single spaces.
    // An image without this text yields no areas.
    for (const QString& chart : image.text("Plot area").split("; ", Qt::SkipEmptyParts)) {
        const QStringList v = chart.split(' ');
        // One malformed chart empties the whole result, which the callers' checks of the size then
        // catch.
        if (v.size() != 8)
            return {};
        areas.push_back({v[0].toDouble(), v[1].toDouble(), v[2].toDouble(), v[3].toDouble(), v[4].toDouble(),
                         v[5].toDouble(), v[6].toDouble(), v[7].toDouble()});
    }
    return areas;
}

QRgb palette_colour(int index) { return 0xFF000000u | plot_palette[index]; }

QRgb band_colour(int index)
{
    const QColor c(palette_colour(index));
    // Blends the colour over white at 56/255 opacity: a channel of 0 becomes 199, one of 255 stays
    // 255.
    auto tint = [](int v) { return static_cast<int>(std::lround(255 + (v - 255) * 56 / 255.0)); };
    return qRgb(tint(c.red()), tint(c.green()), tint(c.blue()));
}

// The tolerance holds for red, green and blue separately; alpha is not compared.
bool close_to(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// True when a pixel within two of (x, y) has the colour.
bool colour_near(const QImage& image, double x, double y, QRgb want, int tolerance = 12)
{
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const int px = static_cast<int>(x) + dx, py = static_cast<int>(y) + dy;
            // Points near the border reach outside the image, so valid comes before the pixel is
            // read.
            if (image.valid(px, py) && close_to(image.pixel(px, py), want, tolerance))
                return true;
        }
    return false;
}

QImage picture(const std::string& path)
{
    return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
}

// An experiment of three replications (seeds 1 to 3) and five generations
// whose statistics are written by hand: best[s] + g and mean[s] + g / 10.
void write_replications(const temp_experiment_dir& dir, const double best[3], const double mean[3])
{
    // G5, R1 and N3 must agree with the loops below: five lines per file, and three files for
    // seeds 1 to 3.
    set_ev_line(dir, "G5 g0 o2 R1 d1 N3 P2 S38400");
    for (int s = 0; s < 3; ++s) {
        std::string text;
        for (int g = 0; g < 5; ++g)
            text += std::to_string(best[s] + g) + " " + std::to_string(mean[s] + g / 10.0) + " \n";
        write_file(dir.file("statS" + std::to_string(s + 1) + ".fit"), text);
    }
}

// Holds experiments a and b, with b's curves far enough above a's to tell them apart, and a third
// directory from which the plots are run and into which they are written.
struct two_experiments {
    example_dir a{"avoid"}, b{"avoid"};
    temp_experiment_dir here{"plots-here"}; // no experiment of its own

    two_experiments()
    {
        const double best_a[3] = {1, 2, 4}, mean_a[3] = {0.2, 0.4, 0.6};
        const double best_b[3] = {8, 8.5, 9}, mean_b[3] = {6, 6, 6};
        write_replications(a, best_a, mean_a);
        write_replications(b, best_b, mean_b);
    }
};

TEST(plots_cli, fitness_of_two_experiments_draws_each_line_in_its_band_inside_the_axes_with_a_legend)
{
    two_experiments ex;
    // Experiment a at generation 1.3: best median 3.3 in 2.8..4.3, mean of
    // the three 3.63; b: best median 7.8 + 1.3 = 9.8 in 9.55..10.05.
    struct band_case {
        const char* band;
        double a_line, b_line;
    };
    // With iqr the line is the median, with ci95 the mean. For a, the bests 1, 2 and 4 give 2 and
    // 7/3; for b, 8, 8.5 and 9 give 8.5 either way, so b_line is 8.5 + 1.3 = 9.8 twice.
    for (const band_case& c : {band_case{"iqr", 3.3, 9.8}, band_case{"ci95", 1.3 + 7.0 / 3.0, 9.8}}) {
        SCOPED_TRACE(c.band);
        run_result r = run_program(
            {"tarsimel-run", "plot", "fitness", ex.a.path(), ex.b.path(), "--band", c.band, "--out", "fit.png"},
            ex.here.path());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("wrote fit.png"), std::string::npos) << r.out;
        QImage image = picture(ex.here.file("fit.png"));
        ASSERT_EQ(image.size(), QSize(1024, 768));
        std::vector<area> areas = areas_of(image);
        ASSERT_EQ(areas.size(), 1u);
        const area& a = areas[0];
        EXPECT_LE(a.y_min, 1.5);
        EXPECT_GE(a.y_max, 10.05);
        EXPECT_TRUE(colour_near(image, a.px(1.3), a.py(c.a_line), palette_colour(0)));
        EXPECT_TRUE(colour_near(image, a.px(1.3), a.py(c.b_line), palette_colour(1)));
        // Best of a, half a unit above its line: the band.
        EXPECT_TRUE(colour_near(image, a.px(1.3), a.py(c.a_line + 0.5), band_colour(0)));
        // The mean of b at generation 1.3 is 6.13, far below its best: no band between.
        EXPECT_TRUE(colour_near(image, a.px(1.3), a.py(7.7), qRgb(255, 255, 255), 0));

        // Each experiment's colour stands inside the axes, and outside them
        // only in the legend under them.
        for (int colour : {0, 1}) {
            SCOPED_TRACE(colour);
            int inside = 0, legend = 0, elsewhere = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    if (!close_to(image.pixel(x, y), palette_colour(colour), 6))
                        continue;
                    // Two pixels of slack allow for the width of lines at the edge. Pixels less
                    // than about 30 below the axes fall to elsewhere, where the colour must not
                    // appear.
                    if (x >= a.left - 2 && x <= a.left + a.width + 2 && y >= a.top - 2 && y <= a.top + a.height + 2)
                        ++inside;
                    else if (y > a.top + a.height + 30)
                        ++legend;
                    else
                        ++elsewhere;
                }
            EXPECT_GT(inside, 200);
            EXPECT_GT(legend, 5);
            EXPECT_EQ(elsewhere, 0);
        }
    }

    run_result svg =
        run_program({"tarsimel-run", "plot", "fitness", ex.a.path(), ex.b.path(), "--out", "fit.svg"}, ex.here.path());
    ASSERT_EQ(svg.status, 0) << svg.err;
    const std::string text = ex.here.read("fit.svg");
    // A search backwards from position 0 can match only there, so this tests how the file starts.
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);
    EXPECT_NE(text.find("viewBox=\"0 0 1024 768\""), std::string::npos);
    for (const char* word : {"#0072b2", "#d55e00", "generation", "fitness", " best", " mean"})
        EXPECT_NE(text.find(word), std::string::npos) << word;
    EXPECT_FALSE(file_exists(ex.here.file("fit.svg.part")));
}

TEST(plots_cli, trajectories_draw_each_epoch_in_the_arena_with_its_walls_and_obstacles)
{
    example_dir dir("avoid");
    std::string trace = "epoch,cycle,pop,x,y,dir,speed_left,speed_right";
    for (const char* prefix : {"ir", "light"})
        for (int k = 0; k < 8; ++k)
            trace += "," + std::string(prefix) + std::to_string(k);
    // That makes 27 columns: 8 named first, 16 sensors and these 3. Each row below must match,
    // with 5 values of its own and 22 from rest.
    trace += ",out0,out1,fitness\n";
    // dir, the wheels, 16 sensors, two outputs and the fitness
    std::string rest = ",0,1,1";
    for (int k = 0; k < 16; ++k)
        rest += ",0";
    rest += ",0.5,0.5,0\n";
    // Epoch 0 runs from (100, 100) to (400, 100), epoch 1 from (60, 100) down to (60, 450), in
    // steps of 10.
    for (int k = 0; k <= 30; ++k)
        trace += "0," + std::to_string(k) + ",0," + std::to_string(100 + 10 * k) + ",100" + rest;
    for (int k = 0; k <= 35; ++k)
        trace += "1," + std::to_string(k) + ",0,60," + std::to_string(100 + 10 * k) + rest;
    write_file(dir.file("t.csv"), trace);

    for (const char* out : {"paths.png", "paths.svg"}) {
        SCOPED_TRACE(out);
        run_result r = run_program({"tarsimel-run", "plot", "trajectories", "t.csv", "--out", out}, dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
    }
    QImage image = picture(dir.file("paths.png"));
    std::vector<area> areas = areas_of(image);
    ASSERT_EQ(areas.size(), 1u);
    area a = areas[0];
    a.y_down = true;
    // The 500 x 500 arena stays square.
    EXPECT_EQ(a.x_max, 500);
    EXPECT_EQ(a.y_max, 500);
    EXPECT_NEAR(a.width, a.height, 2);
    const QRgb walls = 0xFF000000u | plot_context_rgb;
    // The obstacle is probed on its rim, centre 150 plus radius 27.5, and epochs 0 and 1 of the
    // trace appear as 1 and 2.
    struct expected {
        const char* what;
        double x, y;
        QRgb rgb;
    } cases[] = {
        {"epoch 1 along y 100, near the top", 255, 100, palette_colour(0)},
        {"epoch 2 along x 60", 60, 305, palette_colour(1)},
        {"the start of epoch 2", 60, 100, palette_colour(1)},
        {"the round obstacle at 150, 150", 150 + 27.5, 150, walls},
        {"the wall along y 500", 250, 500, walls},
        {"the floor", 400, 400, qRgb(255, 255, 255)},
    };
    for (const expected& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(colour_near(image, a.px(c.x), a.py(c.y), c.rgb, c.rgb == walls ? 40 : 12));
    }
    // y 100 is a fifth of the 500 high arena, so it falls in the top quarter; with y upwards it
    // would be at four fifths.
    EXPECT_LT(a.py(100), a.top + a.height / 4);
    const std::string svg = dir.read("paths.svg");
    EXPECT_NE(svg.find("epoch 2"), std::string::npos);

    // The trace a test writes plots as it comes.
    run_result test = run_program(
        {"tarsimel-run", "test", "--trace", "real.csv", "plot", "trajectories", "real.csv", "--out", "real.png"},
        dir.path());
    // One command line does both: test writes real.csv before plot reads it, so the order of the
    // actions matters.
    ASSERT_EQ(test.status, 0) << test.err;
    EXPECT_EQ(areas_of(picture(dir.file("real.png"))).size(), 1u);
}

TEST(plots_cli, samples_draw_a_heat_map_per_sensor_bright_where_the_table_reads_high)
{
    example_dir dir("avoid");
    for (const char* out : {"wall.png", "wall.svg"}) {
        run_result r = run_program({"tarsimel-run", "plot", "samples", "wall", "--out", out}, dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
    }
    sample_table table;
    load_sample_table(dir.file("wall.sam").c_str(), table);
    QImage image = picture(dir.file("wall.png"));
    std::vector<area> areas = areas_of(image);
    ASSERT_EQ(areas.size(), 9u); // eight sensors and the colour scale
    // A turn is one distance, and each turn holds nrows bearings.
    const int nrows = table.header[1], n = table.nturns();
    ASSERT_GT(nrows, 0);
    ASSERT_GT(n, 0);
    for (int k : {0, 3, 7}) {
        SCOPED_TRACE(k);
        // The cells of the highest and the lowest reading of sensor k.
        int hi_t = 0, hi_r = 0, lo_t = 0, lo_r = 0;
        for (int t = 0; t < n; ++t)
            for (int r = 0; r < nrows; ++r) {
                // A turn is stored as 8 readings per bearing, so reading k of bearing r is at 8 *
                // r + k.
                const int v = table.row(t)[8 * r + k];
                if (v > table.row(hi_t)[8 * hi_r + k])
                    hi_t = t, hi_r = r;
                if (v < table.row(lo_t)[8 * lo_r + k])
                    lo_t = t, lo_r = r;
            }
        auto brightness = [&](int t, int r) {
            // The second half of the bearings turns negative, giving -180 to 180, and half a cell
            // is added to hit its middle. With nrows 180, r 0 is at 1 degree, r 90 at -179 and r
            // 179 at -1.
            const double bearing = (2 * r < nrows ? r : r - nrows) * 360.0 / nrows + 180.0 / nrows;
            const double distance = table.initdist() + (t + 0.5) * table.interdist();
            const QRgb p = image.pixel(static_cast<int>(areas[k].px(bearing)), static_cast<int>(areas[k].py(distance)));
            return qRed(p) + qGreen(p) + qBlue(p);
        };
        EXPECT_GT(brightness(hi_t, hi_r), brightness(lo_t, lo_r) + 200);
    }
    EXPECT_NE(dir.read("wall.svg").find("sensor 7"), std::string::npos);
}

TEST(plots_cli, a_plot_it_cannot_make_writes_nothing_and_says_why)
{
    example_dir dir("avoid");
    // The faults sit at different depths: a header without epoch, a row of 4 values under 6
    // columns, and a second row with a negative epoch after a valid one.
    write_file(dir.file("bad.csv"), "cycle,x,y\n1,2,3\n");
    write_file(dir.file("short.csv"), "epoch,cycle,pop,x,y,fitness\n0,1,0,5\n");
    write_file(dir.file("negative.csv"), "epoch,cycle,pop,x,y,fitness\n0,1,0,5,5,0\n-1,1,0,5,5,0\n");
    // Status 2 is for arguments the command cannot take, 1 for input it cannot read or use. The
    // extra case ends with 2 although no t.csv was written here, so arguments are checked before
    // files are opened.
    struct refusal {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const refusal cases[] = {
        {{"plot"}, 2, "plot takes fitness, trajectories TRACE or samples KIND"},
        {{"plot", "fitness"}, 2, "plot needs --out FILE.png or FILE.svg"},
        {{"plot", "fitness", "--out", "f.jpg"}, 2, "plot needs --out FILE.png or FILE.svg"},
        {{"plot", "fitness", "--band", "sd", "--out", "f.png"}, 2, "--band needs iqr or ci95"},
        {{"plot", "samples", "glass", "--out", "f.png"}, 2, "plot samples needs wall, round, small or light"},
        {{"plot", "trajectories", "t.csv", "extra", "--out", "f.png"}, 2, "plot takes --out FILE"},
        {{"plot", "fitness", "--out", "f.png"}, 1, "no statistics of seeds 1 to 1"},
        {{"plot", "fitness", "nowhere", "--out", "f.png"}, 1, "cannot read the configuration file nowhere/robot.cf"},
        {{"plot", "trajectories", "missing.csv", "--out", "f.png"}, 1, "cannot read the trace file missing.csv"},
        {{"plot", "trajectories", "bad.csv", "--out", "f.png"}, 1, "not a trace of test --trace"},
        {{"plot", "trajectories", "short.csv", "--out", "f.png"}, 1, "short.csv:2"},
        {{"plot", "trajectories", "negative.csv", "--out", "f.png"}, 1, "a trace row of epoch -1"},
    };
    for (const refusal& c : cases) {
        std::vector<std::string> argv = {"tarsimel-run"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.message);
        run_result r = run_program(argv, dir.path());
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(file_exists(dir.file("f.png")));
    }

    const double best[3] = {1, 2, 3}, mean[3] = {0, 0, 0};
    // Written only after the loop, whose case without statistics needs them missing. From here on
    // plot fitness has its data, so what fails is the output path or the picture module.
    write_replications(dir, best, mean);
    run_result unwritable = run_program({"tarsimel-run", "plot", "fitness", "--out", "no/such/f.png"}, dir.path());
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.err.find("cannot write the plot no/such/f.png"), std::string::npos) << unwritable.err;

    // Copied away from its picture module, the runner says it cannot draw.
    const std::string alone = dir.file("alone");
    fs::create_directory(alone);
    // Only the program is copied, so it finds no picture module beside it.
    fs::copy_file(std::string(TARSIMEL_BIN) + "/tarsimel-run", alone + "/tarsimel-run");
    run_result lonely = run_program({alone + "/tarsimel-run", "plot", "fitness", "--out", "f.png"}, dir.path());
    EXPECT_EQ(lonely.status, 1);
    EXPECT_NE(lonely.err.find("Warning: cannot draw the plot f.png"), std::string::npos) << lonely.err;
    EXPECT_NE(lonely.err.find("I cannot load the picture module"), std::string::npos) << lonely.err;
    EXPECT_FALSE(file_exists(dir.file("f.png")));
}

} // namespace
