// The evolution driver: one replication, generation after generation, with
// its result files, and the statistics file loader.
#pragma once

struct experiment;

// Generations startgen .. ngenerations-1 for the seed in par.seed.
void evolve(experiment& ex);

// Fills statcurve from a statistics file; a file that cannot be opened is a
// warning, and false.
bool load_stats(experiment& ex, const char* path);
