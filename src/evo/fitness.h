// Fitness functions: the per-cycle increments chosen by ffunction, the
// pursuit-evasion scores of two co-evolved populations, and the
// normalisation at the end of an evaluation.
#pragma once

#include "core/params.h"
#include "sim/arena.h"

// Crash flags of the pursuit-evasion pair, cleared at every epoch start.
struct pursuit_flags {
    bool pursuer_crash = false;
    bool evader_crash = false;
};

// Adds the increment of population p's function for this cycle (a.sweep).
// Returns true when the epoch ends after this cycle.
bool fitness_step(arena& a, int p, float gripper_result, const params& par);

// Records a crash of population p's robot for the pursuit scores.
void note_pursuit_crash(const arena& a, int p, pursuit_flags& flags);

// The pursuit-evasion scores of population p for this cycle; true when the
// epoch ends after this cycle.
bool pursuit_step(arena& a, int p, const params& par, const pursuit_flags& flags);

// The accumulated fitness of population p divided as a.fitnorm says.
double normalize_fitness(const arena& a, int p, const params& par);
