#include <algorithm>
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

// The margin approx_asin promises, proved rather than sampled: on [0, 0.5]
// the polynomial P and asin both have derivatives between 1 and their
// values at 0.5 (q's coefficients are positive, asin' grows), so between
// two samples h apart the error moves by at most (D - 1) h / 2, D the
// larger of the two. Above 0.5 the reduction doubles the error of P at a
// point of [0, 0.5] and adds a few roundings.
TEST(geometry, approx_asin_stays_within_its_margin)
{
    for (double c : asin_q)
        ASSERT_GT(c, 0.0);
    const double z = 0.5, t = z * z;
    double q = 0.0, dq = 0.0;
    for (int k = 4; k >= 0; --k) {
        dq = dq * t + q;
        q = q * t + asin_q[k];
    }
    // P'(z) = 1 + 3 z^2 q(z^2) + 2 z^4 q'(z^2)
    const double dp = 1.0 + 3.0 * t * q + 2.0 * t * t * dq;
    const double slope = std::max(dp, 1.0 / std::sqrt(1.0 - t)) - 1.0;
    const int n = 1 << 22;
    const double h = 0.5 / n;
    double worst = 0.0;
    for (int i = 0; i <= n; ++i) {
        const double s = i * h;
        worst = std::max(worst, std::fabs(asin_poly(s) - std::asin(s)));
    }
    // the library's own ulp and the roundings of the polynomial
    const double below_half = worst + slope * h / 2.0 + 4e-15;
    EXPECT_LT(below_half, 2.5e-8);
    EXPECT_LE(2.0 * below_half + 4e-15, asin_margin);

    // And the whole function against the library, densely, with the
    // branch point and both ends.
    for (double s : {0.0, 0.5, std::nextafter(0.5, 1.0), std::nextafter(1.0, 0.0), 1.0})
        EXPECT_LE(std::fabs(approx_asin(s) - std::asin(s)), asin_margin) << s;
    for (int i = 0; i <= n; i += 3) {
        const double s = static_cast<double>(i) / n;
        ASSERT_LE(std::fabs(approx_asin(s) - std::asin(s)), asin_margin) << s;
    }
}

// bearing_row gives the row orientation_row gives the bearing, for any
// points, distance and heading, and most of all for headings that put the
// bearing on or within a hair of a row's edge, where it must fall back.
TEST(geometry, bearing_row_is_the_row_of_the_bearing)
{
    uint32_t rs = 12345;
    auto coordinate = [&rs] { return static_cast<float>(rand_int(rs, 12000) - 6000) * 0.1f; };
    const double hairs[] = {0.0, 1e-15, -1e-15, 1e-12, -1e-12, 1e-9, -1e-9, 5e-6, -5e-6, 1.1e-5, -1.1e-5, 1e-4, -1e-4};
    long checked = 0;
    for (int i = 0; i < 200000; ++i) {
        const float x1 = coordinate(), y1 = coordinate();
        // near and far, on the axes now and then
        float x2 = i % 3 == 0 ? x1 + static_cast<float>(rand_int(rs, 200) - 100) * 0.37f : coordinate();
        float y2 = i % 3 == 0 ? y1 + static_cast<float>(rand_int(rs, 200) - 100) * 0.29f : coordinate();
        if (i % 50 == 0)
            x2 = x1;
        if (i % 70 == 0)
            y2 = y1;
        const int ix1 = static_cast<int>(x1), iy1 = static_cast<int>(y1);
        const int ix2 = static_cast<int>(x2), iy2 = static_cast<int>(y2);
        // the centre distance, or one less a radius and back, as the sensors pass it
        double d = dist(x1, y1, x2, y2);
        if (i % 2 == 1)
            d = (d - 27.5) + 27.5;
        if (i % 97 == 0)
            d *= 0.5; // below |dy|: the sine is taken as 1
        const double b = bearing(ix1, iy1, ix2, iy2, d);
        double dirs[4] = {rand_int(rs, 36000) * 0.01 + rand_int(rs, 1000) * 1e-6, 0.0, 0.0, 0.0};
        dirs[1] = -30.0 + rand_int(rs, 6000) * 0.0173; // a start heading plus its jitter, below 0 or past 360
        const double edge = 2.0 * rand_int(rs, 180) + (i % 5 == 0 ? 1.0 : 0.0); // a row's edge, or 359 - 360
        const double hair = hairs[i % (sizeof hairs / sizeof hairs[0])];
        dirs[2] = b - edge + hair;
        dirs[3] = b - 359.0 + hair;
        for (double dir : dirs) {
            ASSERT_EQ(bearing_row(ix1, iy1, ix2, iy2, d, dir), orientation_row(b, dir))
                << ix1 << "," << iy1 << " to " << ix2 << "," << iy2 << " d " << d << " dir " << dir;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 800000);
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
