/*
 * Loads a file into the experiment according to the last three characters of its name, and warns
 * when it cannot. The overload taking a table number wraps it in a front end without a window and
 * calls the other, which does the dispatch. A configuration has to come first for genome files,
 * and only one is accepted per run; params_loaded records this. What needs a window or a user's
 * choice goes through load_front_end.
 */
#include "run/file_loading.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "evo/experiment.h"
#include "core/input_files.h"
#include "core/messages.h"
#include "core/params.h"
#include "run/config.h"
#include "run/startup.h"
#include "run/validate.h"
#include "evo/evolve.h"
#include "evo/genome_files.h"
#include "world/tables.h"
#include "world/world.h"

namespace {

// Needs a name of at least three characters, as tail would otherwise point before its start;
// load_file tests the length first. Mixed case such as "Gen" matches neither form.
bool ends_with(const char* name, const char* lower, const char* upper)
{
    size_t n = std::strlen(name);
    const char* tail = name + n - 3;
    return std::strcmp(tail, lower) == 0 || std::strcmp(tail, upper) == 0;
}

// The headless front end: the table is given on the command line.
struct fixed_choice : load_front_end {
    // Replaced by the caller's table number; it is returned only when a sample file asks for it.
    int kind = no_kind;
    int select_object() override { return kind; }
};

// A name that is there but no regular file (a directory, a FIFO that would
// block the reading until something writes to it, a device) is refused
// with its reason; one that is not there goes the loader's own way.
bool refused_kind_of_file(const char* name)
{
    // stat follows symbolic links, so a link to a regular file is accepted. When stat fails
    // nothing is reported here.
    struct stat st = {};
    if (stat(name, &st) != 0 || S_ISREG(st.st_mode))
        return false;
    // A directory has a system error code of its own; other kinds use the project's
    // not_regular_file, which system_detail is given in the same way.
    const int reason = S_ISDIR(st.st_mode) ? EISDIR : not_regular_file;
    show_warningf_detail(system_detail(name, reason).text, "unable to load the file: %s", name);
    return true;
}

} // namespace

// World files are numbered from 1. name is rewritten on each pass, so on true it holds the file
// that failed, and on false the last one tried, if any.
bool world_file_fault(const char* envfile, int nworlds, char* name, int name_size, int& errnum)
{
    for (int k = 1; k <= nworlds && k <= max_worlds; ++k) {
        world_file_name(name, name_size, envfile, k);
        if (!file_readable(name, &errnum))
            return true;
    }
    return false;
}

bool load_file(experiment& ex, const char* name, int sel_object)
{
    fixed_choice fe;
    fe.kind = sel_object;
    return load_file(ex, name, fe);
}

bool load_file(experiment& ex, const char* name, load_front_end& fe)
{
    // handled means a branch took charge of the name, which suppresses the general warning at the
    // end; loaded is the result for the caller. A genome file before any configuration is handled
    // but not loaded.
    bool handled = false;
    bool loaded = false;
    // An environment file names a series, and a map goes to the front end:
    // their readers refuse such a file themselves.
    if (std::strlen(name) > 4 && !ends_with(name, "env", "ENV") && !ends_with(name, "map", "MAP") &&
        refused_kind_of_file(name))
        return false;
    // Names of four characters or fewer skip the dispatch and reach the warning at the end.
    if (std::strlen(name) > 4) {
        if (ends_with(name, "gen", "GEN")) {
            handled = true;
            if (ex.params_loaded == 1) {
                load_generation(ex, -1, name);
                loaded = true;
            } else {
                show_warning("you should load a .cf file first");
            }
        } else if (ends_with(name, "env", "ENV")) {
            handled = true;
            // The name is stored before the worlds are read, since load_worlds and the search for
            // the failing file both use the stored copy.
            std::snprintf(ex.envfile, sizeof ex.envfile, "%s", name);
            if (load_worlds(ex.ar.worlds, ex.par.nworlds, ex.envfile, &ex.envstatus) == -1) {
                char failed[300];
                int errnum = 0;
                // load_worlds reports only that it failed, so the series is tried again to name
                // the file and the reason. If every file can be opened now, the warning goes
                // without them.
                if (world_file_fault(ex.envfile, ex.par.nworlds, failed, sizeof failed, errnum))
                    show_warning("unable to open environmental files", system_detail(failed, errnum).text);
                else
                    show_warning("unable to open environmental files");
            } else {
                loaded = true;
            }
        } else if (ends_with(name, ".cf", ".CF")) {
            handled = true;
            if (ex.params_loaded == 0) {
                if (load_parameters(ex, name) == 1) {
                    // Must follow the reading, as the stores and networks depend on the values
                    // read. Only after it does params_loaded become 1, which admits genome files
                    // and refuses a second configuration.
                    settle_experiment(ex);
                    std::snprintf(ex.cfname, sizeof ex.cfname, "%s", name);
                    fe.enable_run_menu();
                    ex.params_loaded = 1;
                    loaded = true;
                }
            } else {
                show_warning("you should exit and re-enter the program to load new parameters");
            }
        } else if (ends_with(name, "fit", "FIT")) {
            handled = true;
            loaded = load_stats(ex, name);
            fe.draw_fitness();
        } else if (ends_with(name, "map", "MAP")) {
            // A front end without a map view returns false, and the name then gets the general
            // warning.
            handled = fe.load_map(name);
            loaded = handled;
        } else if (ends_with(name, "sam", "SAM")) {
            // Indexed by the kind, so the order of the entries must follow the kinds' values;
            // entry 0 is no table and is excluded by the range check below.
            sample_table* tables[] = {nullptr, &ex.tables.wall, &ex.tables.obst, &ex.tables.sobst, &ex.tables.light};
            const int sel_object = fe.select_object();
            // A kind outside the range, such as no choice made, leaves the file unhandled and so
            // ends in the warning.
            if (sel_object >= wall_kind && sel_object <= light_kind) {
                load_sample_table(name, *tables[sel_object]);
                handled = true;
                loaded = true;
            }
        }
    }
    // An empty name returns false without a warning.
    if (name[0] != '\0' && !handled)
        show_warningf("unable to load the file: %s", name);
    return loaded;
}
