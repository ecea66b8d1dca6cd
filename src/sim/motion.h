// Motion by the motor table, collisions, and the simulated gripper that picks
// up and releases small round obstacles.
#pragma once

#include "core/params.h"
#include "sim/arena.h"
#include "world/tables.h"

// One movement step of the robot of population p with the wheel outputs a
// (left) and b (right), each in [0, 1].
void move_robot(arena& a, int p, float left, float right, const motor_table& motor);

// Back to the pose before the last step, wheels stopped.
void undo_move(individual& ind);

// 1 when a robot at (x, y) is nearer than 27.5 to a wall, an obstacle or,
// with two populations, the other robot (which also sets touched).
int collides(arena& a, float x, float y, const params& par);

struct finger_gaps {
    double front, left, right; // from the obstacle's centre to the base line and the fingers
};
finger_gaps finger_distances(const individual& ind, const small_obstacle& s);

// One gripper step before the movement steps; returns e (negative: a crash).
float gripper_step(arena& a, int p, const params& par, const motor_table& motor);
