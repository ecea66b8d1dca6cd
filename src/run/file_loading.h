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
// Anything not handled is a warning naming the file.
void load_file(experiment& ex, const char* name, load_front_end& fe);

// The same without a window: sel_object is the table of a ".sam" file.
void load_file(experiment& ex, const char* name, int sel_object);
