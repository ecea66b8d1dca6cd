// The lifetime loop: an individual lives nepochs epochs of nsweeps cycles,
// sensing, acting, learning and scoring, with the other population's robot
// in the same arena.
#pragma once

#include "evo/fitness.h"
#include "net/individual.h"

struct experiment;

// The automatic opponent choice.
constexpr int auto_opponent = -999;

// Evaluates individual ind of population p at generation g against opponent
// o and stores its normalised fitness in popfit[p][ind]. Here as in the
// hooks: generation, population, individual.
void evaluate(experiment& ex, int g, int p, int ind, int o);

// One epoch e for every configured population at once.
void run_epoch(experiment& ex, int e);

// An epoch taken one cycle at a time (run_epoch is these calls), so that a
// front end can read a population's inputs and give its motor outputs.
//
// The inputs a population's networks last ran on in this epoch. Without
// learning the weights stay as decoded for the whole epoch, so the same
// inputs give the same activations in every layer, and the pass can be
// left out: a robot far from everything senses zeros cycle after cycle.
// Network 2 never learns: its pass is left out under learning too.
struct net_memo {
    bool valid = false;
    float inputs[max_inputs];
};

struct epoch_state {
    bool epoch_end = false;
    pursuit_flags pursuit;
    net_memo memo[max_pops];
};

// Places the robots and resets the records for epoch e.
void begin_epoch(experiment& ex, int e, epoch_state& st);
// The cycle up to population q's sensing: the populations before it live
// their part, then q's inputs are in ex.ar.inputs.
void cycle_until(experiment& ex, epoch_state& st, int q);
// The rest of the cycle: q thinks and moves (with outputs, non-null, in
// place of its network's: noutputs values), the populations after it live
// theirs, the cycle ends. False when the epoch has ended.
bool cycle_from(experiment& ex, epoch_state& st, int q, const float* outputs);
// Stops the real robot's wheels.
void end_epoch(experiment& ex);

// evaluate in two steps: the decoding and the first epoch's set-up (its
// opponent, objects and starting poses), then the lifetimes and the
// fitness. The individuals of a generation evaluated on threads are checked
// at the point between the two.
void begin_evaluation(experiment& ex, int g, int p, int ind, int o);
void finish_evaluation(experiment& ex, int g, int p, int ind, int o);

// The two halves of run_epoch: the set-up of epoch e, and its cycles.
void start_epoch(experiment& ex, int e);
void run_cycles(experiment& ex, int e);
