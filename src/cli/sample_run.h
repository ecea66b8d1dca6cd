// Sampling an object without a window: GO for each distance, then SAVE.
#pragma once

struct experiment;

struct sample_request {
    int kind = 0;      // wall_kind .. light_kind: the table, and the sensors read
    int nturns = 20;   // distances to sample
    int initdist = -1; // first distance; -1 keeps the setting
    int interval = -1; // step between distances; -1 keeps the setting
    bool ask = false;  // wait for Enter before each distance
};

// Samples distances 0 .. nturns - 1 of the table of kind, then saves it.
// 0 when saved or stopped; 1 when refused (not in real-robot mode, a bad
// number of distances).
int run_sample(experiment& ex, const sample_request& req);
