// The library inside another program (the Python module): start-up with
// parameters set by name, a copy of the started state for each run, the
// evaluation of given genomes as an evolution's generation evaluates its
// own, and one lifetime taken a cycle at a time.
#pragma once

#include <string>
#include <vector>

#include "evo/lifetime.h"

struct experiment;
struct param_override;

// What makes overrides unusable once the configuration was read: no file,
// or a population the file does not have. "" when none.
std::string unapplied_override(const experiment& ex, const std::vector<param_override>& overrides);

// The parameters and the run state (worlds, records, tables, genomes,
// statistics) of from into to; the run flags, hooks and link stay.
void copy_experiment(experiment& to, const experiment& from);

// The generator as an evolution of seed leaves it before generation 0's
// first evaluation: seeded, then the random genomes drawn.
void seed_as_evolution(experiment& ex, int seed);

// Evaluates count genomes of population p (ngenes[p] genes each, row after
// row) one after another as generation g evaluates its slots: popsize at a
// time in slots 0, 1, ... with the generator going on. opponents: null for
// the automatic choice, else count opponent slots of the other population.
// fitness receives count values. On ex.threads threads when the run allows
// it (evo/parallel_eval.h) and the opponents are the automatic choice, with
// the same values. Stops early on the stop request; the fitness of what was
// not evaluated is left as it was.
void evaluate_genomes(experiment& ex, int g, int p, const int* genes, int count, const int* opponents, double* fitness);

// One epoch of one population's robot, a cycle at a time, its motor outputs
// given from outside; the other population (if any) lives by its network.
struct stepped_epoch {
    int pop = 0;
    int epoch = 0;     // episodes begun (the automatic opponent's choice)
    bool live = false; // begun and not ended
    epoch_state st;
};

// Decodes genome slot 0 of every population (the individuals the stepped
// robot lives with).
void begin_stepping(experiment& ex, stepped_epoch& se, int pop);
// A lifetime of one epoch, in the world after the last one's: fitness from
// zero, the robots placed, then population pop senses: its inputs are in
// ex.ar.inputs.
void reset_stepped(experiment& ex, stepped_epoch& se);
// One cycle with the given outputs (noutputs values), then the sensing of
// the next; false when the epoch has ended (then no sensing).
bool step_stepped(experiment& ex, stepped_epoch& se, const float* outputs);
