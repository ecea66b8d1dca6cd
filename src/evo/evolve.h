// The evolution driver: one replication, generation after generation, with
// its result files, and the statistics file loader.
#pragma once

struct experiment;

// Generations startgen .. ngenerations-1 for the seed in ex.now.seed; from
// generation from on, for a run resumed from its checkpoint. With
// ex.ckpt.on, a checkpoint follows every generation evaluated whole.
void evolve(experiment& ex);
void evolve(experiment& ex, int from);

// Cuts the result files of the seed in ex.now.seed (fitness, statistics and
// best individuals) back to their first g generations, so that a run
// continued from generation g writes each generation once, in order, as a
// run never stopped would.
void cut_results(experiment& ex, int g);

// Fills statcurve from a statistics file; a file that cannot be opened is a
// warning, and false.
bool load_stats(experiment& ex, const char* path);
