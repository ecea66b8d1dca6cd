// The lifetime loop: an individual lives nepochs epochs of nsweeps cycles,
// sensing, acting, learning and scoring, with the other population's robot
// in the same arena.
#pragma once

struct experiment;

// The automatic opponent choice.
constexpr int auto_opponent = -999;

// Evaluates individual ind of population p at generation g against opponent
// o and stores its normalised fitness in popfit[p][ind].
void evaluate(experiment& ex, int g, int ind, int p, int o);

// One epoch e for every configured population at once.
void run_epoch(experiment& ex, int g, int p, int ind, int e);

// evaluate in two steps: the decoding and the first epoch's set-up (its
// opponent, objects and starting poses), then the lifetimes and the
// fitness. The individuals of a generation evaluated on threads are checked
// at the point between the two.
void begin_evaluation(experiment& ex, int g, int ind, int p, int o);
void finish_evaluation(experiment& ex, int g, int ind, int p, int o);

// The two halves of run_epoch: the set-up of epoch e, and its cycles.
void start_epoch(experiment& ex, int e);
void run_cycles(experiment& ex, int e);
