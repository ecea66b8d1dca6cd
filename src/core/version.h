// The version of the build, which every program reports with --version.
#pragma once

#include <cstdio>

// git describe of the sources the build was configured from, or the
// project's version where they were no git checkout (a source tarball).
const char* tarsimel_version();

// "PROGRAM VERSION" and a newline on out.
void print_version(std::FILE* out, const char* program);
