#include "core/version.h"

// Given by the build for this file alone, so a new version rebuilds nothing
// else.
#ifndef TARSIMEL_VERSION
#define TARSIMEL_VERSION "unknown"
#endif

const char* tarsimel_version() { return TARSIMEL_VERSION; }

void print_version(std::FILE* out, const char* program) { std::fprintf(out, "%s %s\n", program, TARSIMEL_VERSION); }
