// Pictures of the Display menu's tables and maps, and of the robot sensor
// view during the serial test, from tarsimel-run: the pixels land where the
// views put them.
#include <QColor>
#include <QImage>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "display/palette.h"
#include "support/support.h"
#include "world/table_model.h"
#include "world/tables.h"

namespace fs = std::filesystem;

namespace {

QRgb palette_pixel(int index) { return QColor(QRgb(0xFF000000u | palette_rgb[index])).rgb(); }

QImage picture(const example_dir& dir, const std::string& name)
{
    QImage image(QString::fromStdString(dir.file(name)));
    EXPECT_FALSE(image.isNull()) << name;
    return image;
}

int pixels_of(const QImage& image, int index, int left, int top, int right, int bottom)
{
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            n += image.pixel(x, y) == palette_pixel(index);
    return n;
}

// Block 0 of each table at 20, 20: its frame, and the stripe of row 0 (the
// object straight ahead) at the nearest distance in the grey of its reading.
TEST(robot_pictures_cli, samples_of_each_kind_at_their_place)
{
    example_dir dir("avoid");
    auto tables = std::make_unique<sample_tables>();
    fill_model_tables(*tables);
    const struct {
        const char* kind;
        const sample_table* table;
    } kinds[] = {
        {"wall", &tables->wall}, {"round", &tables->obst}, {"small", &tables->sobst}, {"light", &tables->light}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        const std::string name = std::string(k.kind) + ".png";
        run_result r = run_program({"tarsimel-run", "png", "samples", k.kind, name}, dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        QImage image = picture(dir, name);
        const int n = k.table->nturns();
        // The frame's left edge, the stripe of row 0 at distance 0.
        EXPECT_EQ(image.pixel(19, 40), palette_pixel(black));
        int reading = k.table->row(0)[0];
        EXPECT_EQ(image.pixel(20 + 90, 20 + 3 * n + 1), palette_pixel(grey_index(reading / 1024.0f)));
        // Something lit: the tables are not all dark.
        EXPECT_GT(pixels_of(image, 26, 20, 20, 200, 20 + 3 * n), 0);
    }
    EXPECT_EQ(run_program({"tarsimel-run", "png", "samples", "chair", "x.png"}, dir.path()).status, 2);
    EXPECT_EQ(run_program({"tarsimel-run", "png", "samples", "wall"}, dir.path()).status, 2);
}

// The maps of a one-population experiment without a gripper: one map, its
// five frames, dots in the blocks of the two motors only.
TEST(robot_pictures_cli, io_maps_of_the_current_individual)
{
    example_dir dir("avoid");
    run_result r = run_program({"tarsimel-run", "png", "io-maps", "io.png"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    QImage image = picture(dir, "io.png");
    // Map 0's frames at x = 20 + 20 - 1, blocks 45 apart from y = 20 + 10 + 1.
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(image.pixel(39, 31 + 45 * k + 20), palette_pixel(black)) << k;
    int dots[5] = {};
    for (int k = 0; k < 5; ++k)
        for (int index : {9, 3, 5, 4})
            dots[k] += pixels_of(image, index, 40, 32 + 45 * k, 221, 72 + 45 * k);
    EXPECT_EQ(dots[0], 180 * 40);
    EXPECT_EQ(dots[1], 180 * 40);
    EXPECT_EQ(dots[2] + dots[3] + dots[4], 0);
    // Nothing right of the first map.
    EXPECT_EQ(pixels_of(image, 9, 240, 0, 420, 480) + pixels_of(image, 4, 240, 0, 420, 480), 0);

    // Without a configuration there is no network to map.
    fs::remove(dir.file("robot.cf"));
    EXPECT_EQ(run_program({"tarsimel-run", "png", "io-maps", "io2.png"}, dir.path()).status, 255);
}

// Values below 0, in [0, 1] and above 1 as 2 x 2 blocks in a green frame, at
// 50, 50 where a fresh window draws them (the map keeps the view it finds);
// a missing or damaged file is reported with its path.
TEST(robot_pictures_cli, map_files_and_their_faults)
{
    example_dir dir("avoid");
    write_file(dir.file("m.map"), "4 2\n-0.5 0.0 0.5 1.5 \n1.0 -0.0 0.25 2 \n");
    run_result r = run_program({"tarsimel-run", "png", "map", "m.map", "m.png"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    QImage image = picture(dir, "m.png");
    const int colours[2][4] = {{4, grey_index(0), grey_index(0.5f), 4},
                               {grey_index(1), grey_index(0), grey_index(0.25f), 4}};
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 4; ++i)
            for (int d = 0; d < 4; ++d)
                EXPECT_EQ(image.pixel(50 + 2 * i + d % 2, 50 + 2 * j + d / 2), palette_pixel(colours[j][i])) << i << j;
    EXPECT_EQ(image.pixel(49, 49), palette_pixel(2));
    EXPECT_EQ(image.pixel(50 + 9, 50 + 3), palette_pixel(2));
    EXPECT_EQ(image.pixel(19, 19), palette_pixel(white));

    run_result missing = run_program({"tarsimel-run", "png", "map", "none.map", "n.png"}, dir.path());
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("Warning: ERROR : I can't open the map file\nnone.map: No such file or directory"),
              std::string::npos)
        << missing.err;
    EXPECT_FALSE(file_exists(dir.file("n.png")));

    // Cut short: drawn as far as it goes and written, but reported.
    write_file(dir.file("short.map"), "3 3\n0.1 0.2 0.3\n0.4\n");
    run_result cut = run_program({"tarsimel-run", "png", "map", "short.map", "s.png"}, dir.path());
    EXPECT_EQ(cut.status, 1);
    EXPECT_NE(cut.err.find("short.map:3"), std::string::npos) << cut.err;
    EXPECT_TRUE(file_exists(dir.file("s.png")));
}

// The serial test against the stand-in facing a wall from close by: a
// picture of the sensor view after each reading, the front sensors' red
// rays in it.
TEST(robot_pictures_cli, serial_test_draws_the_sensor_view_after_each_reading)
{
    example_dir dir("avoid");
    std::string cf = dir.read("robot.cf");
    const size_t p = cf.find("P2");
    ASSERT_NE(p, std::string::npos);
    cf.replace(p, 2, "P1 X");
    write_file(dir.file("robot.cf"), cf);

    const int robot = spawn_program({"tarsimel-robot", "--link", "robot.tty", "--pose", "34,250,180"}, dir.path());
    for (int k = 0; k < 200 && !file_exists(dir.file("robot.tty")); ++k)
        usleep(10000);
    ASSERT_TRUE(file_exists(dir.file("robot.tty")));
    setenv("TARSIMEL_COM1", dir.file("robot.tty").c_str(), 1);
    // Stopped as Ctrl-C stops it, once some readings were drawn.
    const int run = spawn_program({"tarsimel-run", "serial-test", "--png", "views"}, dir.path());
    unsetenv("TARSIMEL_COM1");
    for (int k = 0; k < 500 && !file_exists(dir.file("views/00002-reading.png")); ++k)
        usleep(10000);
    kill(run, SIGINT);
    int status = -1;
    waitpid(run, &status, 0);
    kill(robot, SIGTERM);
    waitpid(robot, nullptr, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    const std::vector<std::string> names = entry_names(dir.file("views"));
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0], "00000-reading.png");
    // The stop leaves no picture half written.
    for (const std::string& n : names)
        EXPECT_EQ(n.substr(n.size() - 4), ".png") << n;
    QImage image = picture(dir, "views/" + names.back());
    // The body, three times the robot, at 150, 150 plus the view's 50.
    EXPECT_EQ(image.pixel(200 - 81, 200), palette_pixel(black));
    // Front sensors see the wall: red rays above the centre.
    EXPECT_GT(pixels_of(image, 5, 120, 110, 280, 200), 20);
}

} // namespace
