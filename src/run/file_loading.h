// Loading a file chosen by the user, dispatched by its extension.
#pragma once

#include "world/tables.h"

struct experiment;

// What a front end adds to the loading: the choice of a sample file's
// table, the menu, and the views that show what was loaded.
struct load_front_end {
    virtual ~load_front_end() = default;
    // The kind of a ".sam" file, asked only for such a file.
    virtual int select_object() = 0;
    // A configuration file was loaded: the run items may be used.
    virtual void enable_run_menu() {}
    // A statistics file was loaded.
    virtual void draw_fitness() {}
    // A ".map" file: load and draw it; false when the front end has no map
    // view, which leaves the file not handled.
    virtual bool load_map(const char* /*name*/) { return false; }
};

// Loads name as a configuration, genome, statistics, environment, sample or
// map file by its last three characters (all lower or all upper case).
// Anything not handled is a warning naming the file. True when the file was
// loaded.
bool load_file(experiment& ex, const char* name, load_front_end& fe);

// The same without a window: sel_object is the table of a ".sam" file.
bool load_file(experiment& ex, const char* name, int sel_object);

// The first world file of the series envfile (worlds 1..nworlds) that cannot
// be opened for reading: its name and the system's reason. False when all
// can be opened.
bool world_file_fault(const char* envfile, int nworlds, char* name, int name_size, int& errnum);
