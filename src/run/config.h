// The configuration file: reading and writing the parameter set and the pop
// section of both individual records.
#pragma once

#include <vector>

struct experiment;
struct param_override;

// Defaults of the pop fields of both records.
void init_population_parameters(experiment& ex);

// Reads a configuration file: 1 when read, -1 when it cannot be opened
// (nothing changed). A faulty line is fatal. It only reads: the stores,
// the networks and the link follow from what it read (settle_experiment).
// The overrides, when given, are
// stored after each line's own tokens, before that line's checks and the
// architecture are computed, as if the line ended with them.
int load_parameters(experiment& ex, const char* path, const std::vector<param_override>* overrides = nullptr);

// Writes the configuration; a file that cannot be opened or written is a
// warning, and false.
bool save_parameters(const experiment& ex, const char* path);
