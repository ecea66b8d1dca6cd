/*
 * Checks the computed sensor and motor tables by the properties they must have, such as symmetry,
 * falling with distance and limits, rather than by stored copies of their numbers. The fixture
 * fills one set of tables before the first test and the tests read it through a shared pointer.
 * Sensor cells are addressed as row(distance)[r * 8 + k], where r is the bearing in steps of two
 * degrees and k the sensor. Some tests skip the tables and call the reading functions directly,
 * for bearings and distances the tables do not hold.
 */
#include "world/table_model.h"

#include <memory>

#include "support/support.h"

namespace {

// The order fixes the index into model_tables::ir, and the tests use those indices as plain
// numbers: 0 is the wall, 3 the dark wall, 4 the bright one. Reordering breaks the comparisons
// between kinds.
const ir_object ir_kinds[] = {ir_wall, ir_round, ir_small, ir_dark_wall, ir_bright_wall};

// Row facing sensor k's direction.
int facing_row(int k)
{
    // Sensor angles can be negative, and % keeps the sign in C++, so 360 is added first. Sensor 0
    // at -90 gives 270 and row 135; sensor 5 at 90 gives row 45.
    int a = static_cast<int>(sensor_angle(k));
    return (a + 360) % 360 / 2;
}

struct model_tables {
    sample_table ir[5];
    sample_table light;
    motor_table motor;
    model_tables()
    {
        for (int i = 0; i < 5; ++i)
            fill_ir_table(ir[i], ir_kinds[i]);
        fill_light_table(light);
        fill_motor_table(motor);
    }
};

// The tables are built once for the suite and shared, so tests must not change them: a change
// would carry over into the tests that run later.
class table_model_test : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tables = new model_tables; }
    static void TearDownTestSuite() { delete tables; }
    static model_tables* tables;
};
model_tables* table_model_test::tables = nullptr;

TEST_F(table_model_test, headers_are_the_documented_layouts)
{
    // Values per row, rows, number of distances, first distance and step. The infrared tables thus
    // run from 5 to 5 + 19 * 2 = 43, the light table from 0 to 24 * 20 = 480.
    const int ir_header[5] = {8, 180, 20, 5, 2};
    const int light_header[5] = {8, 180, 25, 0, 20};
    for (const sample_table& t : tables->ir)
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(t.header[i], ir_header[i]);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(tables->light.header[i], light_header[i]);
}

TEST_F(table_model_test, readings_are_raw_values_and_rows_past_nturns_are_zero)
{
    const sample_table* all[] = {&tables->ir[0], &tables->ir[1], &tables->ir[2],
                                 &tables->ir[3], &tables->ir[4], &tables->light};
    for (const sample_table* t : all) {
        // Storage is 30 distances of 180 * 8 = 1440 cells whatever nturns says, so the loops below
        // may visit the unused rows.
        ASSERT_EQ(t->rows.size(), 30u * 1440u);
        for (int d = 0; d < 30; ++d)
            for (int c = 0; c < 1440; ++c) {
                int v = t->row(d)[c];
                if (d >= t->nturns()) {
                    ASSERT_EQ(v, 0) << d << " " << c;
                }
                ASSERT_GE(v, 0);
                ASSERT_LE(v, 1023);
            }
    }
}

TEST_F(table_model_test, each_sensor_sees_an_object_it_faces_and_less_with_distance)
{
    for (int i = 0; i < 5; ++i) {
        const sample_table& t = tables->ir[i];
        for (int k = 0; k < 8; ++k) {
            int r = facing_row(k);
            EXPECT_GT(t.row(0)[r * 8 + k], 500) << i << " " << k;
            // The sensor's own reading is the strongest of the row.
            for (int j = 0; j < 8; ++j)
                EXPECT_LE(t.row(0)[r * 8 + j], t.row(0)[r * 8 + k]);
            for (int d = 1; d < t.nturns(); ++d)
                EXPECT_LE(t.row(d)[r * 8 + k], t.row(d - 1)[r * 8 + k]) << i << " " << k << " " << d;
            // Integer division makes the limit a whole number: a nearest reading of 1000 requires
            // the farthest to be below 20.
            EXPECT_LT(t.row(t.nturns() - 1)[r * 8 + k], t.row(0)[r * 8 + k] / 50);
        }
    }
    const sample_table& l = tables->light;
    for (int k = 0; k < 8; ++k) {
        int r = facing_row(k);
        EXPECT_EQ(l.row(0)[r * 8 + k], 1023);
        for (int d = 1; d < l.nturns(); ++d)
            EXPECT_LE(l.row(d)[r * 8 + k], l.row(d - 1)[r * 8 + k]);
        // Unlike the infrared readings, light must still register at the farthest distance of its
        // table.
        EXPECT_GT(l.row(l.nturns() - 1)[r * 8 + k], 0);
    }
}

TEST_F(table_model_test, readings_fall_with_the_angle_off_the_sensor)
{
    int out[8];
    // One above the largest reading, so the first comparison holds for a full reading too.
    int last = 1024;
    for (int a = 0; a <= 90; a += 10) {
        // Moves the object away from sensor 3's direction in steps of 10 degrees. The last step is
        // 90 degrees off, where the reading must have reached 0.
        ir_readings(ir_wall, 10, sensor_angle(3) + a, out);
        EXPECT_LE(out[3], last) << a;
        last = out[3];
    }
    EXPECT_EQ(last, 0);
    // An object straight behind is invisible to the front sensors.
    ir_readings(ir_wall, 5, 180, out);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(out[k], 0);
    EXPECT_GT(out[6], 0);
    EXPECT_EQ(out[6], out[7]);
}

TEST_F(table_model_test, walls_read_more_than_obstacles_and_variants_differ)
{
    // Covers the 20 infrared distances. Ties are allowed because readings may be 0 in several
    // tables at once.
    for (int d = 0; d < 20; ++d)
        for (int c = 0; c < 1440; ++c) {
            int wall = tables->ir[0].row(d)[c];
            ASSERT_GE(wall, tables->ir[1].row(d)[c]);
            ASSERT_GE(tables->ir[1].row(d)[c], tables->ir[2].row(d)[c]);
            ASSERT_GE(wall, tables->ir[3].row(d)[c]);
            ASSERT_LE(wall, tables->ir[4].row(d)[c]);
        }
    // The loop above would also pass with identical tables, so one cell with a clear reading is
    // compared strictly: distance row 5, that is 5 + 5 * 2 = 15, straight ahead of sensor 2.
    int r = facing_row(2);
    EXPECT_LT(tables->ir[1].row(5)[r * 8 + 2], tables->ir[0].row(5)[r * 8 + 2]);
    EXPECT_LT(tables->ir[2].row(5)[r * 8 + 2], tables->ir[1].row(5)[r * 8 + 2]);
    EXPECT_LT(tables->ir[3].row(5)[r * 8 + 2], tables->ir[0].row(5)[r * 8 + 2]);
    EXPECT_GT(tables->ir[4].row(5)[r * 8 + 2], tables->ir[0].row(5)[r * 8 + 2]);
}

TEST_F(table_model_test, nothing_is_seen_from_the_range_on)
{
    int out[8];
    for (ir_object kind : ir_kinds)
        for (double b = 0; b < 360; b += 1) {
            // The limit itself counts as out of range: exactly at model_ir_range the reading must
            // already be 0, from each bearing.
            ir_readings(kind, model_ir_range, b, out);
            for (int v : out)
                ASSERT_EQ(v, 0);
        }
    light_readings(model_light_range + model_light_body, 0, out);
    for (int v : out)
        EXPECT_EQ(v, 0);
}

TEST_F(table_model_test, sensor_pairs_are_mirror_images)
{
    // The right-hand sensors 0, 1, 2, 6 face the mirror directions of the
    // left-hand 5, 4, 3, 7.
    EXPECT_EQ(sensor_angle(0), -90);
    EXPECT_EQ(sensor_angle(5), 90);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(sensor_angle(mirror_sensor(k)), -sensor_angle(k)) << k;
        EXPECT_EQ(mirror_sensor(mirror_sensor(k)), k);
    }
    const sample_table* all[] = {&tables->ir[0], &tables->ir[1], &tables->ir[2],
                                 &tables->ir[3], &tables->ir[4], &tables->light};
    for (const sample_table* t : all)
        for (int d = 0; d < t->nturns(); ++d)
            for (int r = 0; r < 180; ++r) {
                // Row 45 (bearing 90) maps to row 135 (270, the same as -90). The outer % sends
                // row 0 to itself instead of to 180, which would be past the end.
                int m = (180 - r) % 180; // bearing 2r mirrored to -2r
                for (int k = 0; k < 8; ++k)
                    ASSERT_EQ(t->row(d)[r * 8 + k], t->row(d)[m * 8 + mirror_sensor(k)]) << d << " " << r << " " << k;
            }
    // An object on the left (bearing 90) is seen by the left sensor 5.
    int r = 45;
    EXPECT_GT(tables->ir[0].row(0)[r * 8 + 5], 1000);
    EXPECT_EQ(tables->ir[0].row(0)[r * 8 + 0], 0);
}

TEST_F(table_model_test, motor_table_follows_the_drive)
{
    const motor_table& m = tables->motor;
    // Takes wheel speeds from -12 to 12 and shifts them to indices 0 to 24, left wheel first.
    // Element 0 of an entry is the turn in degrees, element 1 the travel.
    auto at = [&](int l, int r) { return m.entry[l + 12][r + 12]; };
    EXPECT_EQ(at(0, 0)[0], 0.0f);
    EXPECT_EQ(at(0, 0)[1], 0.0f);
    for (int s = -12; s <= 12; ++s) {
        EXPECT_EQ(at(s, s)[0], 0.0f) << s;
        EXPECT_EQ(at(s, -s)[1], 0.0f) << s;
        EXPECT_FLOAT_EQ(at(s, s)[1], s * 0.08f);
        for (int l = -12; l <= 12; ++l) {
            // Right wheel faster: counter-clockwise, that is a positive turn.
            if (s > l) {
                EXPECT_GT(at(l, s)[0], 0.0f);
            }
            // Swapping the wheel speeds mirrors the motion: the turn changes sign and the travel
            // stays.
            EXPECT_FLOAT_EQ(at(l, s)[0], -at(s, l)[0]);
            EXPECT_FLOAT_EQ(at(l, s)[1], at(s, l)[1]);
        }
    }
    // One speed unit of difference: 0.8 / 53 radians.
    EXPECT_NEAR(at(0, 1)[0], 0.8 / 53 * 180 / 3.14159265358979, 1e-5);
    // Travel is stored at a tenth of the scale used for the turn: speed 10 gives 10 * 0.08 = 0.8,
    // and ten times that is 8.0, or 0.8 per speed unit.
    EXPECT_NEAR(at(10, 10)[1] * 10, 8.0, 1e-5);
    float e[2];
    // Takes speeds, not indices: -3 and 5 correspond to entry[9][17].
    motor_entry(-3, 5, e);
    EXPECT_FLOAT_EQ(e[0], at(-3, 5)[0]);
    EXPECT_FLOAT_EQ(e[1], at(-3, 5)[1]);
}

} // namespace
