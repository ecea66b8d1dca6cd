// The robot's body, for the sensors, the collisions, the sensor model
// behind the tables, the robot stand-in and the views alike.
#pragma once

// The robot is a disc of this radius (arena units).
constexpr double robot_radius = 27.5;
