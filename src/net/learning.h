// Lifetime learning of network 1: auto-teaching by back-propagation towards
// network 2's outputs, and Hebbian rules on the weights' magnitudes.
#pragma once

#include "net/individual.h"

// One teaching step (autoteach): targets from network 2, back-propagation,
// the running error, and every saveerror steps a line of "%d.err".
// Does nothing unless autoteach is 1.
void teach_step(individual& ind, int step, int saveerror, float learnrate);

// One back-propagation step of network 1 towards targets (-999.0: none);
// sets ind.error.
void backprop(individual& ind, const float* targets, float learnrate);

// One Hebbian step over every weight of network 1; the sign is kept and
// biases are not touched. Does nothing unless hebbian is 1.
void hebbian_update(individual& ind);

// The change of a weight's magnitude w under rule 0..3.
float hebb_rule(int rule, float pre, float post, float w);

// static_cast<float>(std::tanh(static_cast<double>(x))), the same float for
// every x, faster for |x| up to 2.
float float_tanh(float x);
