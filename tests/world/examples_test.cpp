// The example experiments ship a world and no tables: the world must read
// cleanly and leave the robot room to move; the tables an experiment gets
// when it is made must read back as the model's output.
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "support/support.h"
#include "world/table_model.h"
#include "world/tables.h"
#include "world/world.h"

namespace {

// Expected contents of one example's world1.env. The rows below are filled by position, so
// reordering these fields silently shifts the numbers: "homing" reads as 500 x 500, no obstacles,
// one food zone and one light.
struct example {
    const char* dir;
    int dimx, dimy;
    int nrounds, nsrounds, nfoodzones, nlights;
};

const example examples[] = {
    {"avoid", 500, 500, 3, 0, 0, 0},     {"target", 500, 500, 0, 0, 1, 0},     {"homing", 500, 500, 0, 0, 1, 1},
    {"cleaning", 500, 500, 0, 5, 1, 0},  {"pursuit", 400, 400, 0, 0, 0, 0},    {"hebbian", 500, 500, 2, 0, 0, 0},
    {"autoteach", 500, 500, 2, 0, 0, 0}, {"real-robot", 500, 500, 0, 0, 0, 0},
};

// Room left between an obstacle and the walls or another obstacle: at least
// the robot's diameter.
constexpr double passage = 2 * 27.5;

using examples_test = message_test;

// Loads each example world, checks its counts, then works out the free space around the obstacles
// from their centres and radii, and last saves it again to compare the text.
TEST_F(examples_test, worlds_read_cleanly_and_leave_room_for_the_robot)
{
    for (const example& e : examples) {
        SCOPED_TRACE(e.dir);
        std::string path = std::string(TARSIMEL_EXAMPLES) + "/" + e.dir + "/world1.env";
        world worlds[max_worlds] = {};
        int nworlds = 1;
        // The counts below read worlds[0], which means nothing unless the load returned 1. A
        // failed ASSERT leaves the whole test, so the examples after this one are not tried.
        ASSERT_EQ(load_worlds(worlds, nworlds, path.c_str()), 1);
        const world& w = worlds[0];
        EXPECT_EQ(w.dimx, e.dimx);
        EXPECT_EQ(w.dimy, e.dimy);
        EXPECT_EQ(w.nwalls, 4);
        EXPECT_EQ(w.nrounds, e.nrounds);
        EXPECT_EQ(w.nsrounds, e.nsrounds);
        EXPECT_EQ(w.nfoodzones, e.nfoodzones);
        EXPECT_EQ(w.nlights, e.nlights);

        // Obstacles as (x, y, radius).
        struct disc {
            float x, y, r;
        };
        // Both obstacle kinds share one array, so the pair loop also compares a round with a small
        // round. Twice max_objects leaves space for two full lists.
        disc obstacles[2 * max_objects];
        int n = 0;
        for (int i = 0; i < w.nrounds; ++i)
            obstacles[n++] = {w.rounds[i].x, w.rounds[i].y, w.round_radius};
        for (int i = 0; i < w.nsrounds; ++i)
            obstacles[n++] = {w.srounds[i].x, w.srounds[i].y, w.sround_radius};
        for (int i = 0; i < n; ++i) {
            const disc& o = obstacles[i];
            EXPECT_GT(o.r, 0);
            // Distance from the centre to the nearest of the four walls. With x = 100, y = 250 in
            // a 500 x 500 world it is 100, and a radius of 20 leaves a gap of 80, above the 55
            // required.
            double to_wall = std::fmin(std::fmin(o.x, o.y), std::fmin(w.dimx - o.x, w.dimy - o.y));
            EXPECT_GE(to_wall - o.r, passage) << i;
            // Stopping at j < i compares each pair once and never an obstacle with itself, whose
            // gap would be negative.
            for (int j = 0; j < i; ++j)
                EXPECT_GE(std::hypot(o.x - obstacles[j].x, o.y - obstacles[j].y) - o.r - obstacles[j].r, passage)
                    << i << " " << j;
        }
        // A zone may touch a wall but not reach past it. No distance to obstacles is asked for
        // here.
        for (int i = 0; i < w.nfoodzones; ++i) {
            const target_area& z = w.foodzones[i];
            EXPECT_GE(z.x - z.radius, 0);
            EXPECT_GE(z.y - z.radius, 0);
            EXPECT_LE(z.x + z.radius, w.dimx);
            EXPECT_LE(z.y + z.radius, w.dimy);
        }
        // The bounds are strict: a light exactly on the border fails.
        for (int i = 0; i < w.nlights; ++i) {
            EXPECT_GT(w.lights[i].x, 0);
            EXPECT_LT(w.lights[i].x, w.dimx);
            EXPECT_GT(w.lights[i].y, 0);
            EXPECT_LT(w.lights[i].y, w.dimy);
        }

        // The file is in the form a save writes.
        scoped_temp_dir tmp;
        save_worlds(worlds, 1, "world1.env");
        // Compares the text itself, so a world that loads correctly but is spaced or formatted
        // differently still fails.
        EXPECT_EQ(read_file("world1.env"), read_file(path));
    }
}

TEST_F(examples_test, ship_no_generated_tables)
{
    for (const example& e : examples)
        for (const auto& f : std::filesystem::directory_iterator(std::string(TARSIMEL_EXAMPLES) + "/" + e.dir))
            EXPECT_NE(f.path().extension(), ".sam") << f.path();
}

TEST_F(examples_test, written_tables_are_the_model_output)
{
    auto tables = std::make_unique<sample_tables>();
    alloc_sample_tables(*tables);
    // Not passed to alloc_sample_tables: the fill functions give the rows their size themselves.
    auto expected = std::make_unique<sample_table>();
    struct table_file {
        const char* name;
        int kind; // an ir_object, or -1 for the light table
    };
    const table_file files[] = {{"wall.sam", ir_wall},       {"round.sam", ir_round},       {"small.sam", ir_small},
                                {"wall1.sam", ir_dark_wall}, {"wall2.sam", ir_bright_wall}, {"light.sam", -1}};
    motor_table model_motor;
    fill_motor_table(model_motor);
    scoped_temp_dir tmp;
    write_model_tables(".");
    for (const table_file& f : files) {
        // Rows past nturns keep what an earlier load left: start afresh.
        alloc_sample_tables(*tables);
        // Each file goes into the wall table, whatever its kind, since the loader takes name and
        // destination separately.
        load_sample_table(f.name, tables->wall);
        if (f.kind < 0)
            fill_light_table(*expected);
        else
            fill_ir_table(*expected, static_cast<ir_object>(f.kind));
        // Compares the unused rows too: they are zero on both sides, from the allocation here and
        // from the model there.
        EXPECT_EQ(tables->wall.rows, expected->rows) << f.name;
    }
    load_motor_table(tables->motor);
    for (int i = 0; i < motor_steps; ++i)
        for (int j = 0; j < motor_steps; ++j)
            for (int k = 0; k < 2; ++k)
                ASSERT_NEAR(tables->motor.entry[i][j][k], model_motor.entry[i][j][k], 1e-6);
}

} // namespace
