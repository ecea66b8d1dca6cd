#include <QColor>
#include <QImage>

#include <filesystem>
#include <string>
#include <vector>

#include "display/palette.h"
#include "support/support.h"

namespace fs = std::filesystem;

namespace {

// The avoid example with a short evolution, so that a test can evolve it.
void shorten_evolution(example_dir& dir, int generations)
{
    std::string cf = dir.read("robot.cf");
    const size_t g = cf.find("G40 ");
    ASSERT_NE(g, std::string::npos);
    cf.replace(g, 3, "G" + std::to_string(generations));
    write_file(dir.file("robot.cf"), cf);
}

QColor palette_colour(int index) { return QColor(QRgb(0xFF000000u | palette_rgb[index])); }

// True when a pixel within one of (x, y) has the palette colour: the
// antialiasing-free lines of the surface land on the truncated pixel, but a
// diagonal may pass one pixel beside it.
bool colour_near(const QImage& image, int x, int y, int index)
{
    const QRgb want = palette_colour(index).rgb();
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (image.pixel(x + dx, y + dy) == want)
                return true;
    return false;
}

TEST(pictures_cli, png_fitness_draws_the_box_and_curves_where_the_graph_puts_them)
{
    example_dir dir("avoid");
    // Bests 0, 1, 0.5 and means 0, 0.25, 0.25: hi 1, lo 0, fx 150, fy 300.
    write_file(dir.file("mine.fit"), "0.0 0.0\n1.0 0.25\n0.5 0.25\n");
    run_result r =
        run_program({"tarsimel-run", "--size", "600x400", "load", "mine.fit", "png", "fitness", "fit.png"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    QImage image(QString::fromStdString(dir.file("fit.png")));
    ASSERT_EQ(image.width(), 600);
    ASSERT_EQ(image.height(), 400);
    // fit_view(300, 320) on 600 x 400 with margins 50: scale 400/420, origin 47.
    // World x 50 and 350 are pixels 94 and 380, world y 0 and 300 pixels 47 and 332.
    struct expected_pixel {
        const char* what;
        int x, y, colour;
    };
    const expected_pixel cases[] = {
        {"left edge", 94, 190, black},
        {"right edge", 380, 190, black},
        {"top edge", 237, 47, black},
        {"bottom edge", 237, 332, black},
        // world (275, 75) on the best segment from generation 1 to 2
        {"best curve", 308, 118, 4},
        // world (275, 225): the flat mean from generation 1 to 2
        {"mean curve", 308, 261, 1},
        {"inside the box", 150, 150, white},
        {"outside the box", 500, 200, white},
    };
    for (const expected_pixel& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(colour_near(image, c.x, c.y, c.colour));
    }
    EXPECT_FALSE(file_exists(dir.file("fit.png.part")));
}

TEST(pictures_cli, test_best_writes_one_picture_per_epoch_with_the_walls_in_place_and_results_unchanged)
{
    example_dir plain("avoid");
    example_dir drawn("avoid");
    shorten_evolution(plain, 3);
    shorten_evolution(drawn, 3);
    ASSERT_EQ(run_program({"tarsimel-run", "evolve"}, plain.path()).status, 0);
    run_result evo = run_program({"tarsimel-run", "--size", "600x400", "evolve", "--png", "evo"}, drawn.path());
    ASSERT_EQ(evo.status, 0) << evo.err;
    // Pictures never change a run.
    for (const char* f : {"statS1.fit", "FitP0S1.txt", "B1P0S1.gen", "G0P0S1.gen", "G2P0S1.gen"}) {
        SCOPED_TRACE(f);
        EXPECT_EQ(plain.read(f), drawn.read(f));
    }
    EXPECT_EQ(entry_names(drawn.file("evo")),
              (std::vector<std::string>{"00000-S1-G0.png", "00001-S1-G1.png", "00002-S1-G2.png"}));

    run_result r = run_program({"tarsimel-run", "--size", "600x400", "load", "statS1.fit", "load", "B1P0S1.gen",
                                "test-best", "--png", "best", "--trace", "t.csv"},
                               drawn.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(file_exists(drawn.file("t.csv")));
    // Two epochs, drawn although drawind is off in the configuration.
    const std::vector<std::string> names = entry_names(drawn.file("best"));
    ASSERT_EQ(names, (std::vector<std::string>{"00000-E0.png", "00001-E1.png"}));
    QImage image(QString::fromStdString(drawn.file("best/" + names[1])));
    ASSERT_FALSE(image.isNull());
    // The 500 x 500 arena fitted to 600 x 400 with margins 50: scale 2/3,
    // origin 33; walls at pixels 33 and 366 across and down.
    for (int along : {60, 120, 200, 280, 340}) {
        SCOPED_TRACE(along);
        EXPECT_TRUE(colour_near(image, 33, along, black));
        EXPECT_TRUE(colour_near(image, 366, along, black));
        EXPECT_TRUE(colour_near(image, along, 33, black));
        EXPECT_TRUE(colour_near(image, along, 366, black));
    }
    // The round obstacle at (150, 150), radius 27.5, filled light red.
    EXPECT_EQ(image.pixel(133, 133), palette_colour(5).rgb());
    // The white border and the white rest of the window.
    EXPECT_EQ(image.pixel(10, 10), palette_colour(white).rgb());
    EXPECT_EQ(image.pixel(500, 200), palette_colour(white).rgb());
}

TEST(pictures_cli, one_png_file_is_rewritten_and_a_bad_target_or_size_is_reported)
{
    example_dir dir("avoid");
    shorten_evolution(dir, 2);
    run_result r = run_program({"tarsimel-run", "evolve", "--png", "now.png"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    QImage image(QString::fromStdString(dir.file("now.png")));
    EXPECT_EQ(image.width(), 1024);
    EXPECT_EQ(image.height(), 768);
    for (const std::string& name : entry_names(dir.path()))
        EXPECT_EQ(name.find(".part"), std::string::npos) << name;

    // A directory that cannot be made: the run goes on without pictures.
    write_file(dir.file("plain"), "x");
    run_result blocked = run_program(
        {"tarsimel-run", "load", "statS1.fit", "load", "B1P0S1.gen", "test-best", "--png", "plain/pics"}, dir.path());
    EXPECT_NE(blocked.err.find("cannot make the picture directory plain/pics"), std::string::npos) << blocked.err;

    run_result unwritable =
        run_program({"tarsimel-run", "load", "statS1.fit", "png", "fitness", "plain/f.png"}, dir.path());
    EXPECT_NE(unwritable.err.find("cannot write the picture plain/f.png"), std::string::npos) << unwritable.err;

    // Sizes beyond an int are refused as too large, not read as what is
    // left of them.
    for (const char* size : {"100", "10x10", "800x", "800x600x", "x600", "99999x600", "4294967360x64", "64x4294967360",
                             "18446744073709551680x64", "-64x64", "+64x64", " 64x64", "64x 64"}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(run_program({"tarsimel-run", "--size", size, "info"}, dir.path()).status, 2);
    }
    EXPECT_EQ(run_program({"tarsimel-run", "--size", "64x16384", "info"}, dir.path()).status, 0);
    EXPECT_EQ(run_program({"tarsimel-run", "png", "samples"}, dir.path()).status, 2);
    EXPECT_EQ(run_program({"tarsimel-run", "evolve", "--png"}, dir.path()).status, 2);
}

// A run its check refuses writes nothing, its picture directory included;
// a fitness graph of no statistics is refused, not drawn as an empty box.
TEST(pictures_cli, a_refused_run_or_graph_makes_no_picture)
{
    example_dir dir("avoid");
    shorten_evolution(dir, 1);
    const struct {
        std::vector<std::string> args;
        const char* picture;
        const char* warning;
    } cases[] = {
        {{"--set", "nepochs=0", "test", "--png", "t"}, "t", "number of epochs (e) 0"},
        {{"--set", "nepochs=0", "test-best", "--png", "b"}, "b", "number of epochs (e) 0"},
        {{"--set", "ngenerations=0", "evolve", "--png", "e"}, "e", "number of generations (G) 0"},
        {{"master", "--png", "m"}, "m", "sorry, I needs two coevolved populations"},
        {{"serial-test", "--png", "s"}, "s", "You should select the real_robot mode first"},
        {{"png", "fitness", "f.png"},
         "f.png",
         "no statistics are loaded to draw the fitness graph of: load a .fit file first"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        std::vector<std::string> argv = {"tarsimel-run"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        run_result r = run_program(argv, dir.path());
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(std::string("Warning: ") + c.warning), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir.file(c.picture)));
    }
}

// The runner loads the drawing library only for a picture: copied alone,
// away from its picture module, it still evolves and only a picture fails,
// naming the module it could not load.
TEST(pictures_cli, a_runner_without_its_picture_module_runs_and_refuses_only_pictures)
{
    example_dir dir("avoid");
    shorten_evolution(dir, 1);
    const std::string alone = dir.file("alone");
    fs::create_directory(alone);
    fs::copy_file(std::string(TARSIMEL_BIN) + "/tarsimel-run", alone + "/tarsimel-run");

    run_result plain = run_program({alone + "/tarsimel-run", "evolve"}, dir.path());
    EXPECT_EQ(plain.status, 0) << plain.err;

    run_result drawn =
        run_program({alone + "/tarsimel-run", "load", "statS1.fit", "png", "fitness", "f.png"}, dir.path());
    EXPECT_NE(drawn.status, 0);
    EXPECT_NE(drawn.err.find("I cannot load the picture module"), std::string::npos) << drawn.err;
    EXPECT_NE(drawn.err.find("tarsimel-pictures.so"), std::string::npos) << drawn.err;
    EXPECT_FALSE(fs::exists(dir.file("f.png")));
}

} // namespace
