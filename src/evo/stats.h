// Per-generation statistics: best and mean fitness of each population.
#pragma once

constexpr int stat_rows = 2000;
constexpr double stat_end = -9999.0; // first value of the row after the data

struct statistics {
    // row g: best and mean of population 0, then of population 1
    double statcurve[stat_rows][4] = {};
    // the same summed over the replications of a run
    double statsum[stat_rows][4] = {};
};
