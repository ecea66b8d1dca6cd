// The arena: everything one evaluation changes. The worlds in use, the two
// individual records with their networks, the input vector, the random
// generator and the per-cycle diagnostics. The parameters and the sample
// tables are read-only during an evaluation and are passed alongside, so an
// arena can be copied and evaluated on its own.
#pragma once

#include <cmath>
#include <cstdint>

#include "net/individual.h"
#include "world/world.h"

// The cosine and sine of the heading a robot last moved with.
struct heading_trig {
    double dir = std::nan("");
    double c = 0.0, s = 0.0;
};

// The wheel outputs a robot last moved with, as bits, and their speed
// steps: a network that sees the same inputs gives the same outputs.
struct wheel_steps {
    bool valid = false;
    int scale = 0;
    uint32_t left = 0, right = 0;
    int l = 0, r = 0;
};

struct arena {
    world worlds[max_worlds] = {};
    int cworld = 0;                // world in use, 0..4
    individual pind[2];            // one record per population
    float inputs[max_inputs] = {}; // input vector of the robot being sensed
    uint32_t rand_state = 1;

    int epoch = 0;     // current epoch of the evaluation
    int sweep = 0;     // current cycle of the epoch, shared by both robots
    int fitnorm = 0;   // 0 none, 1 by nepochs x nsweeps, 2 by nepochs
    int touched = 0;   // the two robots came into contact this epoch
    int selmodule = 0; // module chosen by the last effective output read

    // sensing diagnostics of the last cycle, for the display
    double opp_angle = 0.0; // bearing of the other robot, even degrees
    int near_walls = 0, near_rounds = 0, near_srounds = 0, near_robots = 0;
    int last_kind = 0, last_row = 0, last_turn = 0;
    int last_carrying = 0;

    heading_trig trig[2]; // per population, for move_robot
    wheel_steps steps[2];

    // scattering of small round obstacles
    int sround_margin = 125;
    int sround_sep = 125;

    world& current_world() { return worlds[cworld]; }
    const world& current_world() const { return worlds[cworld]; }
};
