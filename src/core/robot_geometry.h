// The robot's body and the one way every layer brings an angle into a
// turn, for the sensors, the collisions, the sensor model behind the tables,
// the robot stand-in and the views alike.
#pragma once

#include <cmath>

// The robot is a disc of this radius (arena units).
constexpr double robot_radius = 27.5;

// a (degrees) brought into [0, 360) by fmod and one correction. A tiny
// negative a comes back as 360 itself; a caller that indexes by it checks.
inline double wrap_angle(double a)
{
    double r = std::fmod(a, 360.0);
    if (r < 0.0)
        r += 360.0;
    return r;
}
