// The configuration file: reading and writing the parameter set and the pop
// section of both individual records.
#pragma once

struct experiment;

// Defaults of the pop fields of both records.
void init_population_parameters(experiment& ex);

// Reads a configuration file: 1 when read, -1 when it cannot be opened
// (nothing changed). A faulty line is fatal.
int load_parameters(experiment& ex, const char* path);

// Writes the configuration; a file that cannot be opened or written is a
// warning, and false.
bool save_parameters(const experiment& ex, const char* path);
