// Opening a file to read: only a regular file. A directory in a file's
// place is refused with the system's reason instead of reading as an empty
// file, and a FIFO or a device instead of blocking the reader until
// something writes to it.
#pragma once

#include <cstdio>

// The reason, in place of errno, for a file that is neither a regular file
// nor a directory: system_reason gives "not a regular file".
constexpr int not_regular_file = -1;

// The system's text for errnum (strerror), or that of not_regular_file.
const char* system_reason(int errnum);

// fopen(path, "r") of a regular file; null otherwise, errno the reason:
// EISDIR for a directory, not_regular_file for any other kind of file.
std::FILE* open_input_file(const char* path);

// True when path is a regular file that opens for reading; else errnum,
// when given, receives the reason as open_input_file gives it.
bool input_file_readable(const char* path, int* errnum = nullptr);
