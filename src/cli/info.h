// info: what tarsimel-run prints of a started experiment.
#pragma once

#include <cstdio>

struct experiment;

// Prints the parameter set and each population's architecture, worlds and
// tables.
void print_info(std::FILE* out, const experiment& ex);
