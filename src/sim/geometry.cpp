/*
 * Computes point-to-line distances and bearings in degrees, the latter also reduced to an
 * orientation row.
 */
#include "sim/geometry.h"

#include <cmath>

double line_dist(float px, float py, float ax, float ay, float bx, float by)
{
    auto sq = [](double a, double b) { return (a - b) * (a - b); };
    double g = sq(px, ax) + sq(py, ay);
    double m = sq(px, bx) + sq(py, by);
    double l = sq(ax, bx) + sq(ay, by);
    // k is minus twice AP·AB: P(1,3), A(0,0), B(4,0) give g = 10, k = -8, h = 10 - 64/64 = 9.
    double k = m - l - g;
    // Rounding can leave a tiny negative for a point on the line.
    double h = g - k * k / (4.0 * l);
    return h > 0.0 ? std::sqrt(h) : 0.0;
}

double bearing(int x1, int y1, int x2, int y2, double d)
{
    if (x1 == x2 && y1 == y2)
        return 0.0;
    int dx = x2 - x1;
    int dy = y2 - y1;
    double s = std::abs(dy) / d;
    // A d slightly below |dy| would otherwise make asin return NaN.
    if (s > 1.0)
        s = 1.0;
    double r = std::asin(s) / std::asin(1.0) * 90.0;
    // r spans 0 to 90; dx = -1, dy = 1 gives 180 - 45 = 135.
    if (dx > 0)
        return dy >= 0 ? r : 360.0 - r;
    if (dx < 0) {
        if (dy > 0)
            return 180.0 - r;
        if (dy < 0)
            return 180.0 + r;
        return 180.0;
    }
    return dy < 0 ? 270.0 : r;
}

int bearing_row_exact(int x1, int y1, int x2, int y2, double d, double dir)
{
    return orientation_row(bearing(x1, y1, x2, y2, d), dir);
}
