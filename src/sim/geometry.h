// Geometry helpers of the simulator. Their exact formulas matter: the
// sensors quantise their results.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/robot_geometry.h"

// The small helpers are inline: they run several times per object per
// cycle.

// Degrees to radians as asin(1) x (a / 90).
inline double deg2rad(double a) { return std::asin(1.0) * (a * (1.0 / 90.0)); }

// x + d cos(a) + 0.000001 and y + d sin(a) + 0.000001, a in degrees.
inline float xproj(float x, float d, double a) { return static_cast<float>(x + d * std::cos(deg2rad(a)) + 0.000001); }
inline float yproj(float y, float d, double a) { return static_cast<float>(y + d * std::sin(deg2rad(a)) + 0.000001); }

// The square under dist's root: dist is exactly std::sqrt of it.
inline double dist_square(float x1, float y1, float x2, float y2)
{
    double dx = static_cast<double>(x1) - x2;
    double dy = static_cast<double>(y1) - y2;
    return dx * dx + dy * dy;
}

inline double dist(float x1, float y1, float x2, float y2) { return std::sqrt(dist_square(x1, y1, x2, y2)); }

// A square above this has a distance, less radius, of at least limit
// (margins far beyond any rounding), so a caller that only asks whether an
// object is nearer than limit can skip the root of objects plainly out of
// reach and still decide exactly as with the distance.
inline double beyond_square(double limit, double radius)
{
    double l = std::fabs(limit) + std::fabs(radius);
    return l * l * (1.0 + 1e-9) + 1e-9;
}

// Distance from P to the straight line through A and B (A != B).
double line_dist(float px, float py, float ax, float ay, float bx, float by);

// Direction from point 1 to point 2 in [0, 360) on integer coordinates, with
// the distance d supplied by the caller.
double bearing(int x1, int y1, int x2, int y2, double d);

// asin(s) for s in [0, 1], within asin_margin of std::asin: a polynomial
// z + z^3 q(z^2) on [0, 0.5] and, above, pi/2 - 2 asin(sqrt((1 - s) / 2)).
// Its own error is below 5e-8; the margin is what the test proves. Only
// for decisions that fall back to std::asin when the margin could matter.
constexpr double asin_margin = 2e-7;

// q's coefficients from the constant term up, all positive (the test's
// bound on the error between its samples relies on that).
constexpr double asin_q[5] = {0.16666672414795305, 0.07498855072600821, 0.04500138006991017, 0.026554542206161328,
                              0.038085023561092654};

inline double asin_poly(double z)
{
    const double t = z * z;
    double q = asin_q[4];
    for (int k = 3; k >= 0; --k)
        q = q * t + asin_q[k];
    return z + z * t * q;
}

inline double approx_asin(double s)
{
    if (s <= 0.5)
        return asin_poly(s);
    return 1.5707963267948966 - 2.0 * asin_poly(std::sqrt((1.0 - s) * 0.5));
}

// a - b brought into [0, 360) by at most one correction each way.
inline double angle_diff(double a, double b)
{
    double c = a - b;
    if (c > 359.0)
        c -= 360.0;
    if (c < 0.0)
        c += 360.0;
    return c;
}

// Orientation row 0..179 of bearing b seen from heading dir.
inline int orientation_row(double b, double dir)
{
    double rel = angle_diff(b, dir);
    // A heading outside [0, 360) (a stored start heading plus its jitter)
    // can leave one correction short; reduce fully so the row stays in the
    // table.
    if (rel < 0.0 || rel >= 360.0) {
        rel = wrap_angle(rel);
        if (rel >= 360.0)
            rel = 0.0;
    }
    // rel is not negative here: the cut towards 0 is the floor
    return static_cast<int>(rel / 2.0);
}

// orientation_row(bearing(x1, y1, x2, y2, d), dir), the same row always.
int bearing_row_exact(int x1, int y1, int x2, int y2, double d, double dir);

// The same row as bearing_row_exact, mostly without asin: the bearing from
// approx_asin lies within some 1e-5 degrees of the true one. Every step of
// orientation_row is monotone and changes its course or its row only where
// the heading difference crosses an integer (359, 0, 360, the even rows,
// give or take the roundings of the +-360, far below 1e-9). So when that
// difference lies farther than the margin from every integer, the true
// bearing has the row of this one; otherwise it is computed as before.
inline int bearing_row(int x1, int y1, int x2, int y2, double d, double dir)
{
    const int dx = x2 - x1;
    const int dy = y2 - y1;
    if (dx == 0 || dy == 0)
        return bearing_row_exact(x1, y1, x2, y2, d, dir);
    double s = std::abs(dy) / d;
    if (s > 1.0)
        s = 1.0;
    // asin_margin in degrees (57.3 is above the degrees of a radian), with
    // room for the roundings of scaling both ways and of the bearing
    constexpr double margin = asin_margin * 57.3 + 1e-9;
    const double r = approx_asin(s) * (90.0 / 1.5707963267948966);
    const double b = dx > 0 ? (dy > 0 ? r : 360.0 - r) : (dy > 0 ? 180.0 - r : 180.0 + r);
    const double c = b - dir;
    if (c > -720.0 && c < 720.0) {
        const double t = c + 1024.0;
        const double f = t - static_cast<int>(t);
        if (f > margin && f < 1.0 - margin)
            return orientation_row(b, dir);
    }
    return bearing_row_exact(x1, y1, x2, y2, d, dir);
}
