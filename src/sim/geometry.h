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
