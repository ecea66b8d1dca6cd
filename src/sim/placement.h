// Epoch set-up: scattering of objects and the starting pose of every robot.
#pragma once

#include "core/params.h"
#include "sim/arena.h"

// At the start of every epoch (arena.epoch): scatters objects as configured,
// places every robot and, for fitness functions 4 and 5, builds a random
// rectangular arena.
void prepare_epoch(arena& a, const params& par);

// The starting pose of the robot of population p.
void place_robot(arena& a, int p, const params& par);
