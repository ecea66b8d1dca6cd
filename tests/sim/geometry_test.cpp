#include <cmath>

#include "core/random.h"
#include "sim/geometry.h"
#include "support/support.h"

namespace {

TEST(geometry, bearing_quadrants_and_axes)
{
    struct bearing_case {
        int x1, y1, x2, y2;
        double d, expected;
    };
    const bearing_case cases[] = {
        {0, 0, 10, 0, 10.0, 0.0},
        {0, 0, 0, 10, 10.0, 90.0},
        {0, 0, -10, 0, 10.0, 180.0},
        {0, 0, 0, -10, 10.0, 270.0},
        {0, 0, 10, -10, std::sqrt(200.0), 315.0},
        {0, 0, 10, 10, std::sqrt(200.0), 45.0},
        {0, 0, -10, 10, std::sqrt(200.0), 135.0},
        {0, 0, -10, -10, std::sqrt(200.0), 225.0},
        {5, 5, 5, 5, 3.0, 0.0},
        {0, 0, 1, 5, 2.0, 90.0}, // d below |dy|: the sine is taken as 1
    };
    for (const bearing_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x2 << "," << c.y2);
        EXPECT_NEAR(bearing(c.x1, c.y1, c.x2, c.y2, c.d), c.expected, 1e-9);
    }
}

TEST(geometry, angle_diff_wraps_once)
{
    EXPECT_DOUBLE_EQ(angle_diff(10, 350), 20.0);
    EXPECT_DOUBLE_EQ(angle_diff(350, 10), 340.0);
    EXPECT_DOUBLE_EQ(angle_diff(359.5, 0), 359.5);
    EXPECT_DOUBLE_EQ(angle_diff(5, 5), 0.0);
}

TEST(geometry, projections_add_a_millionth)
{
    EXPECT_FLOAT_EQ(xproj(0.0f, 10.0f, 0.0), 10.000001f);
    EXPECT_NE(xproj(0.0f, 10.0f, 0.0), 10.0f);
    EXPECT_FLOAT_EQ(yproj(0.0f, 10.0f, 90.0), 10.000001f);
    EXPECT_NEAR(deg2rad(180.0), M_PI, 1e-15);
}

TEST(geometry, distances)
{
    EXPECT_DOUBLE_EQ(dist(0, 0, 3, 4), 5.0);
    EXPECT_NEAR(line_dist(0, 5, -3, 0, 7, 0), 5.0, 1e-9);
    EXPECT_NEAR(line_dist(2, 2, 0, 0, 4, 4), 0.0, 1e-6); // on the line: never NaN
}

TEST(random, generator_sequence_and_helpers)
{
    uint32_t state = 1;
    EXPECT_EQ(rand_draw(state), 41);
    EXPECT_EQ(rand_draw(state), 18467);

    state = 1;
    EXPECT_EQ(rand_int(state, 10), 1);

    // rand_sym gives -x for a draw of 32767 and +x for a draw of 0: find seeds
    // whose next draw is each by stepping the generator.
    uint32_t s = 0;
    bool saw_top = false, saw_zero = false;
    for (uint32_t seed = 0; seed < 2000000 && !(saw_top && saw_zero); ++seed) {
        s = seed;
        uint32_t probe = seed;
        int r = rand_draw(probe);
        if (r == 32767 && !saw_top) {
            EXPECT_DOUBLE_EQ(rand_sym(s, 0.5), -0.5);
            saw_top = true;
        } else if (r == 0 && !saw_zero) {
            EXPECT_DOUBLE_EQ(rand_sym(s, 0.5), 0.5);
            saw_zero = true;
        }
    }
    EXPECT_TRUE(saw_top && saw_zero);
}

TEST(random, same_seed_same_sequence)
{
    uint32_t a = 12345, b = 12345;
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(rand_int(a, 256), rand_int(b, 256));
}

} // namespace
