// Closing result files with their faults seen: a full disk or an I/O error
// must end in the file's message, never pass for success.
#pragma once

#include <cstdio>

// Opens a result file with a buffer large enough that what one generation
// adds reaches the disk in one write, so a killed run leaves whole lines.
std::FILE* open_result_file(const char* name, const char* mode);

// Flushes and closes f; false when anything written to it was lost.
bool close_result_file(std::FILE* f);
