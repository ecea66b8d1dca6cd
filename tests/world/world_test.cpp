/*
 * Exercises the reading and writing of numbered environment files through load_worlds and
 * save_worlds, along with make_walled_box, compute_extent and init_worlds. Tests write text files
 * into a scoped temporary directory, load them into an array of max_worlds records, and check the
 * return value, the fields, the collected warnings and which records stayed untouched. Many start
 * from records filled by marked_world, so that a value left over from before a load can be told
 * from one the load set. Two outcomes are kept apart throughout: a file that breaks off early
 * still counts as loaded, with a warning, while an impossible count or value refuses it and
 * changes nothing.
 */
#include <cerrno>
#include "world/world.h"

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/support.h"

namespace {

// The exact text a save must produce: one decimal for each coordinate, whole numbers for the
// counts, and no newline after END. It has 13 lines, and the line numbers expected in the warnings
// further down are counted from it.
const char box_500x400[] =
    "walls 4\n"
    "0.0 0.0 500.0 0.0\n"
    "0.0 0.0 0.0 400.0\n"
    "500.0 0.0 500.0 400.0\n"
    "0.0 400.0 500.0 400.0\n"
    "rounds 0 radius 0.0\n"
    "srounds 0 radius 0.0\n"
    "foodzones 0\n"
    "lights 1\n"
    "250.0 200.0\n"
    "starts 0\n"
    "landmarks 0\n"
    "END";

// An environment file with one wall whose far x end is `x2`, so that each
// world of a series can be told apart by its dimx.
std::string one_wall(int x2, const std::string& end = "END")
{
    // The wall lies along y = 0 from x = 0, so one_wall(101) loads with dimx 101. The numbers are
    // written without decimals, which lets a test tell this text from a file written by
    // save_worlds.
    return "walls 1\n0 0 " + std::to_string(x2) +
           " 0\n"
           "rounds 0 radius 0\nsrounds 0 radius 0\nfoodzones 0\nlights 0\n"
           "starts 0\nlandmarks 0\n" +
           end;
}

// A file with every section empty except the one given.
std::string with_section(const std::string& walls, const std::string& rounds, const std::string& srounds,
                         const std::string& foodzones, const std::string& lights, const std::string& starts,
                         const std::string& landmarks)
{
    // The pieces are joined with nothing between them, so each argument has to bring its own
    // newlines and its item lines. The order here is the order of sections in the file format, and
    // a section line out of place stops the reading.
    return walls + rounds + srounds + foodzones + lights + starts + landmarks + "END";
}

// Compares raw bytes, so it also covers list slots beyond the counts and any padding. Both records
// therefore need every byte set beforehand; two records with equal counts and equal used items
// still differ if an unused slot does.
bool same_record(const world& a, const world& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A record full of recognisable values, to see what a load changes.
world marked_world()
{
    world w;
    // Clears the whole record first because same_record looks at every byte, including those that
    // the assignments below never reach.
    std::memset(&w, 0, sizeof w);
    // Leaves four walls and the extent 123 by 77, values the tests' files do not produce, so
    // either number showing up after a load means the old record was kept.
    make_walled_box(w, 123, 77);
    w.nrounds = 2;
    w.rounds[0] = {10, 11};
    w.rounds[1] = {12, 13};
    w.round_radius = 9;
    return w;
}

using world_file_test = message_test;

TEST_F(world_file_test, box_is_written_byte_for_byte_and_reads_back)
{
    scoped_temp_dir dir;
    world worlds[max_worlds] = {};
    make_walled_box(worlds[0], 500, 400);
    // make_walled_box supplies the walls and the extent only as far as this test needs, so the
    // light at the centre is added by hand to match the expected text.
    worlds[0].nlights = 1;
    worlds[0].lights[0] = {250, 200};

    save_worlds(worlds, 1, "world1.env");
    EXPECT_EQ(read_file("world1.env"), box_500x400);

    world back[max_worlds] = {};
    int nworlds = 1;
    EXPECT_EQ(load_worlds(back, nworlds, "world1.env"), 1);
    EXPECT_EQ(nworlds, 1);
    EXPECT_EQ(back[0].dimx, 500);
    EXPECT_EQ(back[0].dimy, 400);
    EXPECT_EQ(back[0].nwalls, 4);
    EXPECT_EQ(back[0].nlights, 1);
    EXPECT_FLOAT_EQ(back[0].lights[0].x, 250);
    EXPECT_FLOAT_EQ(back[0].lights[0].y, 200);
    // Holds only if the load also leaves the unused list slots zero and works out the same dimx
    // and dimy, which are not stored in the file.
    EXPECT_TRUE(same_record(back[0], worlds[0]));
}

TEST_F(world_file_test, every_field_survives_a_save_rounded_to_one_decimal)
{
    scoped_temp_dir dir;
    world worlds[max_worlds] = {};
    world& w = worlds[0];
    make_walled_box(w, 300, 200);
    w.nrounds = 1;
    w.round_radius = 27.5f;
    // Chosen to round in both directions: 100.26 is written as 100.3 and 50.04 as 50.0. The
    // expected values after the load are the rounded ones, not these.
    w.rounds[0] = {100.26f, 50.04f};
    w.nsrounds = 2;
    w.sround_radius = 12.5f;
    w.srounds[0] = {60, 70, 0};
    w.srounds[1] = {80.5f, 90, 0};
    w.nfoodzones = 1;
    w.foodzones[0] = {150, 100, 60};
    w.nlights = 1;
    w.lights[0] = {20, 30};
    w.nstarts = 2;
    // 90.04 comes back as 90.0, so a heading loses its second decimal just as a position does.
    w.starts[0] = {40, 40, 90.04f, {}};
    w.starts[1] = {250, 150, 359.5f, {}};
    w.nlandmarks = 2;
    w.landmarks[0] = {10, 190, 5, 0, 0.5f, 0};
    w.landmarks[1] = {150, 199, 30, 1, 1, 0};

    save_worlds(worlds, 1, "world1.env");
    std::string text = read_file("world1.env");
    EXPECT_NE(text.find("rounds 1 radius 27.5\n100.3 50.0\n"), std::string::npos) << text;
    // Each line of a starting position ends in a space before the newline, unlike the other lines
    // checked here. That space is part of the expected format.
    EXPECT_NE(text.find("starts 2\n40.0 40.0 90.0 \n250.0 150.0 359.5 \n"), std::string::npos);
    // Five numbers are written for a landmark, the fourth being its shape and the fifth its
    // colour. The sixth member set above does not reach the file.
    EXPECT_NE(text.find("landmarks 2\n10.0 190.0 5.0 0.0 0.5\n"), std::string::npos);

    world back[max_worlds] = {};
    int nworlds = 1;
    ASSERT_EQ(load_worlds(back, nworlds, "world1.env"), 1);
    const world& b = back[0];
    EXPECT_EQ(b.dimx, 300);
    EXPECT_EQ(b.dimy, 200);
    EXPECT_FLOAT_EQ(b.rounds[0].x, 100.3f);
    EXPECT_FLOAT_EQ(b.rounds[0].y, 50.0f);
    EXPECT_EQ(b.nsrounds, 2);
    EXPECT_FLOAT_EQ(b.srounds[1].x, 80.5f);
    EXPECT_FLOAT_EQ(b.foodzones[0].radius, 60);
    EXPECT_EQ(b.nstarts, 2);
    EXPECT_FLOAT_EQ(b.starts[0].dir, 90.0f);
    EXPECT_FLOAT_EQ(b.starts[1].dir, 359.5f);
    EXPECT_EQ(b.nlandmarks, 2);
    EXPECT_FLOAT_EQ(b.landmarks[1].shape, 1);
    EXPECT_FLOAT_EQ(b.landmarks[0].colour, 0.5f);

    // A second save of what was read gives the same file.
    save_worlds(back, 1, "world1.env");
    // Rounding happens once: values already at one decimal print the same again, so repeated
    // loading and saving does not drift.
    EXPECT_EQ(read_file("world1.env"), text);
}

TEST_F(world_file_test, series_is_numbered_from_one_whatever_the_opened_file)
{
    scoped_temp_dir dir;
    mkdir("exp", 0755);
    write_file("exp/arena1.env", one_wall(101));
    write_file("exp/arena2.env", one_wall(102));
    write_file("exp/arena3.env", one_wall(103));

    world worlds[max_worlds] = {};
    int nworlds = 3;
    // Opening arena2 still puts arena1 in slot 0. The digit in the given name is dropped and
    // replaced by 1, 2, 3 and so on, up to nworlds.
    EXPECT_EQ(load_worlds(worlds, nworlds, "exp/arena2.env"), 1);
    EXPECT_EQ(nworlds, 3);
    EXPECT_EQ(worlds[0].dimx, 101);
    EXPECT_EQ(worlds[1].dimx, 102);
    EXPECT_EQ(worlds[2].dimx, 103);
    EXPECT_EQ(worlds[3].nwalls, 0);

    // Saving writes the same series.
    save_worlds(worlds, 3, "exp/arena7.env");
    // rfind with position 0 tests whether the text starts with the given string. The decimals show
    // that the file was rewritten, since the original line read "0 0 103 0", and that the name
    // arena7 led to arena3 for the third world.
    EXPECT_EQ(read_file("exp/arena3.env").rfind("walls 1\n0.0 0.0 103.0 0.0\n", 0), 0u);
}

TEST_F(world_file_test, missing_file_stops_the_series_and_keeps_the_rest)
{
    scoped_temp_dir dir;
    mkdir("exp", 0755);
    write_file("exp/arena1.env", one_wall(201));
    write_file("exp/arena2.env", one_wall(202));

    world worlds[max_worlds] = {};
    for (world& w : worlds)
        w = marked_world();
    int nworlds = 3;
    // The result is -1 although two files were read. Those two stay loaded, the third record keeps
    // its old contents, and nworlds is not lowered, so a caller cannot learn from it how many
    // worlds are fresh.
    EXPECT_EQ(load_worlds(worlds, nworlds, "exp/arena2.env"), -1);
    EXPECT_EQ(nworlds, 3);
    EXPECT_EQ(worlds[0].dimx, 201);
    EXPECT_EQ(worlds[0].nrounds, 0);
    EXPECT_EQ(worlds[1].dimx, 202);
    EXPECT_TRUE(same_record(worlds[2], marked_world()));
}

TEST_F(world_file_test, short_envfile_gives_an_empty_base)
{
    scoped_temp_dir dir;
    write_file("1.env", one_wall(55));
    world worlds[max_worlds] = {};
    int nworlds = 1;
    // The one character before ".env" is dropped even when it is not a digit. For "x.env" that
    // leaves nothing in front of the number, so the first file of the series is "1.env".
    EXPECT_EQ(load_worlds(worlds, nworlds, "x.env"), 1);
    EXPECT_EQ(worlds[0].dimx, 55);
}

TEST_F(world_file_test, extent_is_the_largest_wall_end_truncated)
{
    struct extent_case {
        const char* name;
        std::vector<wall_segment> walls;
        int dimx, dimy;
    };
    const extent_case cases[] = {
        {"negative walls", {{-50, -40, -10, -40}, {-50, -40, -50, -1}}, 0, 0},
        {"499.9", {{0, 0, 499.9f, 0}, {0, 0, 0, 399.99f}}, 499, 399},
        {"later smaller wall does not lower", {{0, 0, 300, 250}, {0, 0, 100, 20}}, 300, 250},
        {"first end counts", {{10, 5.5f, 10, 5.5f}}, 10, 5},
        {"no walls", {}, 0, 0},
    };
    for (const extent_case& c : cases) {
        // The marked record brings in an old extent of 123 by 77 and four old walls. Cases with
        // fewer walls leave some of the old ones in the slots past nwalls, so the expected results
        // hold only if compute_extent resets the extent and stops at nwalls.
        world w = marked_world();
        w.nwalls = static_cast<int>(c.walls.size());
        for (size_t i = 0; i < c.walls.size(); ++i)
            w.walls[i] = c.walls[i];
        compute_extent(w);
        EXPECT_EQ(w.dimx, c.dimx) << c.name;
        EXPECT_EQ(w.dimy, c.dimy) << c.name;
    }
}

TEST_F(world_file_test, extent_from_the_file_matches_compute_extent)
{
    scoped_temp_dir dir;
    // The round at 900 and the light at 800 lie far outside the walls and must not stretch the
    // extent, which comes from walls alone. The longest wall ends at 499.9, hence 499.
    write_file("world1.env", with_section("walls 2\n-5 -5 -1 -5\n0 0 499.9 0\n", "rounds 1 radius 20\n900 900\n",
                                          "srounds 0 radius 0\n", "foodzones 0\n", "lights 1\n800 800\n", "starts 0\n",
                                          "landmarks 0\n"));
    world worlds[max_worlds] = {};
    // A leftover dimy that has to go back to 0, since no wall in the file reaches above y = 0.
    worlds[0].dimy = 77;
    int nworlds = 1;
    ASSERT_EQ(load_worlds(worlds, nworlds, "world1.env"), 1);
    EXPECT_EQ(worlds[0].dimx, 499);
    EXPECT_EQ(worlds[0].dimy, 0);
}

TEST_F(world_file_test, a_missing_or_misspelt_end_is_a_warning_and_keeps_what_was_read)
{
    struct end_case {
        const char* name;
        std::string text;
        int nwalls, nlights;
        const char* where; // the warning's detail line: where the reading stopped
    };
    const std::string all_but_end(box_500x400, sizeof box_500x400 - 4);
    const end_case cases[] = {
        {"lower case", all_but_end + "end", 4, 1, "world1.env: reading stopped at line 13: \"end\""},
        {"no end", all_but_end, 4, 1, "world1.env: the file ends after line 12"},
        // counts promise more than the file holds
        {"short walls", "walls 4\n0 0 500 0\n0 0 0 400\n", 2, 0, "world1.env: the file ends after line 3"},
        {"short lights",
         "walls 1\n0 0 500 0\nrounds 0 radius 0\nsrounds 0 radius 0\n"
         "foodzones 0\nlights 3\n1 2\n",
         1, 1, "world1.env: the file ends after line 7"},
        // everything after the line that does not match is dropped
        {"word missing",
         "walls 1\n0 0 500 0\nrounds 0 radius 0\nsmall 0 radius 0\n"
         "foodzones 0\nlights 1\n1 2\nstarts 0\nlandmarks 0\nEND",
         1, 0, "world1.env: reading stopped at line 4: \"small 0 radius 0\""},
        {"item line cut", "walls 2\r\n0 0 500 0\r\n0 0 x 400\r\nrounds 0 radius 0\r\n", 1, 0,
         "world1.env: reading stopped at line 3: \"0 0 x 400\""},
    };
    for (const end_case& c : cases) {
        scoped_temp_dir dir;
        write_file("world1.env", c.text);
        world worlds[max_worlds] = {};
        for (world& w : worlds)
            w = marked_world();
        int nworlds = 1;
        // The return value is 1 even for these damaged files, so the warning is the only sign of
        // trouble. The counts are lowered to the items really read: "lights 3" followed by a
        // single item line ends up as 1.
        EXPECT_EQ(load_worlds(worlds, nworlds, "world1.env"), 1) << c.name;
        EXPECT_EQ(take_warnings(),
                  std::vector<std::string>{std::string("unable to find END in the world's file\n") + c.where})
            << c.name;
        EXPECT_EQ(worlds[0].nwalls, c.nwalls) << c.name;
        EXPECT_EQ(worlds[0].nlights, c.nlights) << c.name;
        // The extent is computed from the walls that were read even when the reading stops early.
        // The marked record had 123 here.
        EXPECT_EQ(worlds[0].dimx, 500) << c.name;
        // Nothing of the old record is taken for what the file lacks.
        if (c.nwalls < 4) {
            // Where the reading stops among the walls, the rounds line is never reached. The 0
            // must then come from clearing the record, as the marked one had two rounds.
            EXPECT_EQ(worlds[0].nrounds, 0) << c.name;
        }
    }
}

TEST_F(world_file_test, carried_objects_are_put_down_by_a_read)
{
    scoped_temp_dir dir;
    write_file("world1.env", with_section("walls 0\n", "rounds 0 radius 0\n", "srounds 2 radius 12.5\n50 60\n70 80\n",
                                          "foodzones 0\n", "lights 0\n", "starts 0\n", "landmarks 0\n"));
    world worlds[max_worlds] = {};
    // The file gives only a position for each small round obstacle, so whether it is being carried
    // has to be reset by the load itself. A flag left at 1 would survive into the new world.
    worlds[0].srounds[0].carried = 1.0f;
    worlds[0].srounds[1].carried = 1.0f;
    int nworlds = 1;
    ASSERT_EQ(load_worlds(worlds, nworlds, "world1.env"), 1);
    EXPECT_EQ(worlds[0].nsrounds, 2);
    EXPECT_FLOAT_EQ(worlds[0].sround_radius, 12.5f);
    EXPECT_FLOAT_EQ(worlds[0].srounds[1].y, 80);
    EXPECT_EQ(worlds[0].srounds[0].carried, 0.0f);
    EXPECT_EQ(worlds[0].srounds[1].carried, 0.0f);
}

// n item lines of the given width, all numbers 1.
std::string items(int n, int width)
{
    // For example, items(2, 3) gives "1 1 1" on two lines. The value 1 is within range everywhere
    // and is also a valid landmark shape, so a list built from it can be refused only for its
    // length.
    std::string text;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < width; ++j)
            text += j ? " 1" : "1";
        text += "\n";
    }
    return text;
}

// A refused file returns -1, gives exactly one warning and leaves all records as they were, even
// when the bad value comes in the last section. The contents must therefore be checked in full
// before the caller's record is changed.
TEST_F(world_file_test, counts_outside_the_lists_refuse_the_file)
{
    struct refuse_case {
        std::string text;
        std::string warning;
    };
    const std::string walls0 = "walls 0\n", rounds0 = "rounds 0 radius 0\n", srounds0 = "srounds 0 radius 0\n",
                      food0 = "foodzones 0\n", lights0 = "lights 0\n", starts0 = "starts 0\n", marks0 = "landmarks 0\n";
    // Oversized lists come with all the item lines they promise, so it is the count that gets
    // refused and not a file that ends too soon. Landmarks are numbered from 1 in the warnings,
    // and a shape of 0.5 is refused rather than cut to 0. NaN has a case of its own because every
    // ordered comparison with it is false, so a plain "larger than the limit" test would let it
    // through.
    const refuse_case cases[] = {
        {with_section("walls 21\n" + items(21, 4), rounds0, srounds0, food0, lights0, starts0, marks0),
         "world1.env: too many walls <21>, at most 20"},
        {with_section("walls -1\n", rounds0, srounds0, food0, lights0, starts0, marks0),
         "world1.env: negative number of walls <-1>"},
        {with_section(walls0, "rounds 25 radius 3\n" + items(25, 2), srounds0, food0, lights0, starts0, marks0),
         "world1.env: too many round obstacles <25>, at most 20"},
        {with_section(walls0, rounds0, "srounds 21 radius 3\n" + items(21, 2), food0, lights0, starts0, marks0),
         "world1.env: too many small round obstacles <21>, at most 20"},
        {with_section(walls0, rounds0, srounds0, "foodzones 99\n" + items(99, 3), lights0, starts0, marks0),
         "world1.env: too many target areas <99>, at most 20"},
        {with_section(walls0, rounds0, srounds0, food0, "lights 21\n" + items(21, 2), starts0, marks0),
         "world1.env: too many lights <21>, at most 20"},
        {with_section(walls0, rounds0, srounds0, food0, lights0, "starts 51\n" + items(51, 3), marks0),
         "world1.env: too many starting positions <51>, at most 50"},
        {with_section(walls0, rounds0, srounds0, food0, lights0, starts0, "landmarks 21\n" + items(21, 5)),
         "world1.env: too many landmarks <21>, at most 20"},
        {with_section(walls0, rounds0, srounds0, food0, lights0, "starts -3\n", marks0),
         "world1.env: negative number of starting positions <-3>"},
        {with_section(walls0, rounds0, srounds0, food0, lights0, starts0, "landmarks 2\n1 1 1 2 1\n1 1 1 3 1\n"),
         "world1.env: landmark 2 has shape <3>, not 0, 1 or 2"},
        {with_section(walls0, rounds0, srounds0, food0, lights0, starts0, "landmarks 1\n1 1 1 0.5 1\n"),
         "world1.env: landmark 1 has shape <0.5>, not 0, 1 or 2"},
        // numbers the simulation could not truncate to an int
        {with_section("walls 1\n0 0 1e30 0\n", rounds0, srounds0, food0, lights0, starts0, marks0),
         "world1.env: value <1e+30> out of range, at most 1e+06 in size"},
        {with_section(walls0, "rounds 1 radius nan\n1 1\n", srounds0, food0, lights0, starts0, marks0),
         "world1.env: value <nan> out of range, at most 1e+06 in size"},
        {with_section(walls0, rounds0, srounds0, food0, lights0, "starts 1\n1 1 -inf\n", marks0),
         "world1.env: value <-inf> out of range, at most 1e+06 in size"},
    };
    for (const refuse_case& c : cases) {
        scoped_temp_dir dir;
        write_file("world1.env", c.text);
        world worlds[max_worlds];
        for (world& w : worlds)
            w = marked_world();
        int nworlds = 1;
        EXPECT_EQ(load_worlds(worlds, nworlds, "world1.env"), -1) << c.warning;
        EXPECT_EQ(take_warnings(), std::vector<std::string>{c.warning});
        EXPECT_EQ(nworlds, 1);
        // Checks all the records, not only the first, so a refused load may not disturb the
        // neighbours either.
        for (const world& w : worlds)
            EXPECT_TRUE(same_record(w, marked_world())) << c.warning;
    }
}

TEST_F(world_file_test, full_lists_are_accepted)
{
    scoped_temp_dir dir;
    // The limits are inclusive: exactly 20 items, or 50 starting positions, must load. One more of
    // any kind is refused in the test above.
    write_file("world1.env", with_section("walls 20\n" + items(20, 4), "rounds 20 radius 3\n" + items(20, 2),
                                          "srounds 20 radius 3\n" + items(20, 2), "foodzones 20\n" + items(20, 3),
                                          "lights 20\n" + items(20, 2), "starts 50\n" + items(50, 3),
                                          "landmarks 20\n" + items(20, 5)));
    world worlds[max_worlds] = {};
    int nworlds = 1;
    ASSERT_EQ(load_worlds(worlds, nworlds, "world1.env"), 1);
    const world& w = worlds[0];
    EXPECT_EQ(w.nwalls, 20);
    EXPECT_EQ(w.nstarts, 50);
    EXPECT_EQ(w.nlandmarks, 20);
    // The last item of a full list, index 49 of 50, shows that the reading does not stop one
    // short.
    EXPECT_FLOAT_EQ(w.starts[49].dir, 1);
    EXPECT_FLOAT_EQ(w.landmarks[19].colour, 1);
}

TEST_F(world_file_test, too_many_worlds_are_limited_to_five)
{
    scoped_temp_dir dir;
    // All six files exist, so the limit is what keeps the sixth out and not a missing file. World
    // k has dimx k, which makes slot 4 hold 5.
    for (int k = 1; k <= 6; ++k)
        write_file("world" + std::to_string(k) + ".env", one_wall(k));
    world worlds[max_worlds];
    for (world& w : worlds)
        w = marked_world();
    int nworlds = 6;
    world_series_status status;
    EXPECT_EQ(load_worlds(worlds, nworlds, "world1.env", &status), 1);
    EXPECT_EQ(take_warnings(), std::vector<std::string>{"number of world cannot exceed 5\n"
                                                        "world1.env: too many worlds <6>, at most 5"});
    // The count is passed by reference and lowered to 5, so that a caller looping over nworlds
    // afterwards stays inside the array.
    EXPECT_EQ(nworlds, 5);
    EXPECT_EQ(status.nread, 5);
    EXPECT_EQ(worlds[4].dimx, 5);

    // a missing file stops the load and is named
    std::remove("world3.env");
    EXPECT_EQ(load_worlds(worlds, nworlds, "world1.env", &status), -1);
    EXPECT_EQ(nworlds, 5);
    // nread tells how many worlds were replaced before the failure, here worlds 1 and 2, while
    // nworlds still says 5. The status is an optional last argument; other tests leave it out.
    EXPECT_EQ(status.nread, 2);
    EXPECT_STREQ(status.failed, "world3.env");
    EXPECT_EQ(status.failed_errno, ENOENT);
    // Puts back world3.env, the only one removed; files 4 and 5 are simply written again with the
    // same contents.
    for (int k = 3; k <= 5; ++k)
        write_file("world" + std::to_string(k) + ".env", one_wall(k));

    // Exactly five worlds is still within the limit, so the whole series loads.
    nworlds = 5;
    EXPECT_EQ(load_worlds(worlds, nworlds, "world1.env"), 1);
    EXPECT_EQ(worlds[4].dimx, 5);
}

TEST_F(world_file_test, an_unwritable_file_is_a_warning_and_the_others_are_saved)
{
    scoped_temp_dir dir;
    world worlds[max_worlds] = {};
    make_walled_box(worlds[0], 10, 10);
    make_walled_box(worlds[1], 20, 20);
    make_walled_box(worlds[2], 30, 30);
    // A directory in the way of the second file.
    mkdir("w2.env", 0755);
    save_worlds(worlds, 3, "w1.env");
    EXPECT_EQ(take_warnings(), std::vector<std::string>{"unable to save the environment w2.env"});
    EXPECT_TRUE(file_exists("w1.env"));
    EXPECT_TRUE(file_exists("w3.env"));
    // The first 8 characters are the whole first line with its newline, enough to show that the
    // third world was written after the failure of the second.
    EXPECT_EQ(read_file("w3.env").substr(0, 8), "walls 4\n");
}

TEST_F(world_file_test, init_zeroes_every_record)
{
    world worlds[max_worlds];
    for (world& w : worlds)
        w = marked_world();
    // Takes no count, so it clears the full array of max_worlds records. They are marked
    // beforehand so that the zeros can only come from this call.
    init_worlds(worlds);
    world zero;
    std::memset(&zero, 0, sizeof zero);
    for (const world& w : worlds)
        EXPECT_TRUE(same_record(w, zero));
}

} // namespace
