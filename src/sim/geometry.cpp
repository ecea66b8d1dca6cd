#include "sim/geometry.h"

#include <cmath>

double deg2rad(double a) { return std::asin(1.0) * (a * (1.0 / 90.0)); }

float xproj(float x, float d, double a)
{
    return static_cast<float>(x + d * std::cos(deg2rad(a)) + 0.000001);
}

float yproj(float y, float d, double a)
{
    return static_cast<float>(y + d * std::sin(deg2rad(a)) + 0.000001);
}

double dist(float x1, float y1, float x2, float y2)
{
    double dx = static_cast<double>(x1) - x2;
    double dy = static_cast<double>(y1) - y2;
    return std::sqrt(dx * dx + dy * dy);
}

double line_dist(float px, float py, float ax, float ay, float bx, float by)
{
    auto sq = [](double a, double b) { return (a - b) * (a - b); };
    double g = sq(px, ax) + sq(py, ay);
    double m = sq(px, bx) + sq(py, by);
    double l = sq(ax, bx) + sq(ay, by);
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
    if (s > 1.0)
        s = 1.0;
    double r = std::asin(s) / std::asin(1.0) * 90.0;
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

double angle_diff(double a, double b)
{
    double c = a - b;
    if (c > 359.0)
        c -= 360.0;
    if (c < 0.0)
        c += 360.0;
    return c;
}

int rand_draw(uint32_t& rand_state)
{
    rand_state = rand_state * 214013u + 2531011u;
    return static_cast<int>((rand_state >> 16) & 32767u);
}

double rand_sym(uint32_t& rand_state, double x)
{
    int r = rand_draw(rand_state);
    return x - x * (r / 32767.0) * 2.0;
}

int rand_int(uint32_t& rand_state, int n) { return rand_draw(rand_state) % n; }
