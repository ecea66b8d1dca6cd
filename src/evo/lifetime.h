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
