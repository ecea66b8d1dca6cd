// Geometry helpers and the random generator shared by the simulator and the
// genetic code. Their exact formulas matter: the sensors quantise their
// results and a run repeats from its seed only if every draw is the same.
#pragma once

#include <cstdint>

// Degrees to radians as asin(1) x (a / 90).
double deg2rad(double a);

// x + d cos(a) + 0.000001 and y + d sin(a) + 0.000001, a in degrees.
float xproj(float x, float d, double a);
float yproj(float y, float d, double a);

double dist(float x1, float y1, float x2, float y2);

// Distance from P to the straight line through A and B (A != B).
double line_dist(float px, float py, float ax, float ay, float bx, float by);

// Direction from point 1 to point 2 in [0, 360) on integer coordinates, with
// the distance d supplied by the caller.
double bearing(int x1, int y1, int x2, int y2, double d);

// a - b brought into [0, 360) by at most one correction each way.
double angle_diff(double a, double b);

// One draw of the linear congruential generator: 0..32767.
int rand_draw(uint32_t& rand_state);

// A uniform value in [-x, +x] from one draw.
double rand_sym(uint32_t& rand_state, double x);

// One draw modulo n, n > 0.
int rand_int(uint32_t& rand_state, int n);
