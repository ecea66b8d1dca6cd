// Result files opened and closed with their faults seen, and files that
// replace others written whole: a full disk or an I/O error must end in the
// file's message, never pass for success.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Opens a result file with a buffer large enough that what one generation
// adds reaches the disk in one write, so a killed run leaves whole lines.
std::FILE* open_result_file(const char* name, const char* mode);

// Flushes and closes f; false when anything written to it was lost.
bool close_result_file(std::FILE* f);

// A file that replaces another (a table, a picture, a genome file) is
// written under a unique name made beside it and renamed into place only
// when whole. A full disk, a kill or a link planted under a fixed name then
// never leaves a cut or foreign file under the target's name, and the
// earlier file survives a fault.
struct replacing_file {
    std::FILE* f = nullptr;
    std::string target;
    std::string temp;
    int slot = -1; // in the table of temporaries a second interrupt removes

    replacing_file() = default;
    replacing_file(const replacing_file&) = delete;
    replacing_file& operator=(const replacing_file&) = delete;
    // A temporary left unfinished (an error thrown past it) is removed.
    ~replacing_file();
};

// Opens the temporary for target; nullptr with errno set when it cannot.
std::FILE* begin_replacing(replacing_file& r, const char* target);

// Flushes and closes the temporary and renames it to the target; false with
// errno set when anything written was lost, and then the temporary is gone
// and the target is as it was.
bool finish_replacing(replacing_file& r);

// Removes the temporary, for a caller that gives up before finishing.
void abandon_replacing(replacing_file& r);

// Writes size bytes as the whole of path, as above.
bool write_replacing(const char* path, const void* data, std::size_t size);

// Removes the temporaries being written now. Safe in a signal handler: a
// second interrupt that ends the process leaves none behind.
void remove_replacing_temporaries();
