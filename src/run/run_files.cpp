/*
 * Decides from a file's name alone whether a run with the given parameters would write it, and
 * builds on that to find, remove and track result files in the working directory. Each name is
 * matched against the run's patterns, then its seed, population and generation are checked against
 * the parameters. One directory walk serves both the search for files a run replaces and the
 * before-and-after comparison. For that comparison, the snapshot has to be taken before the run
 * and handed back afterwards with the same kind and replication.
 */
#include "run/run_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "core/messages.h"
#include "evo/experiment.h"

namespace fs = std::filesystem;

namespace {

// Reads up to three numbers of name by a pattern of "%d" fields and accepts
// it only when the same numbers print back to the same name, so that
// "G01P0S1.gen" is not taken for "G1P0S1.gen".
int numbers_of(const std::string& name, const char* pattern, int (&v)[3])
{
    // The fields are counted because sscanf reports only how many numbers it read; an empty name
    // gives EOF, which never equals the count.
    int fields = 0;
    for (const char* f = pattern; *f; ++f)
        fields += f[0] == '%' && f[1] == 'd';
    int read = std::sscanf(name.c_str(), pattern, &v[0], &v[1], &v[2]);
    if (read != fields)
        return 0;
    char again[96];
    // Printing back also checks the text after the last field, which sscanf does not report:
    // "G1P0S1.gen.bak" yields three numbers but prints as "G1P0S1.gen" and is refused.
    std::snprintf(again, sizeof again, pattern, v[0], v[1], v[2]);
    return name == again ? read : 0;
}

// In long long: the last seed and generation may lie past int.
bool within(long long v, long long low, long long high) { return v >= low && v <= high; }

// fresh tells whether the run starts the file anew (true) or goes on from the one that is there
// (false). It may be set even when the result is false, so it counts only with a true result. A
// replication of 0 or more narrows the seeds to that one; a negative one means them all.
bool evolution_writes(const experiment& ex, const std::string& name, bool& fresh, int replication)
{
    const params& par = ex.par;
    const int npops = std::min(par.npops, max_pops);
    if (par.nreplications < 1 || par.startgen >= par.ngenerations)
        return false;
    const bool alone = replication >= 0;
    const long long first_seed = static_cast<long long>(par.seed) + (alone ? replication : 0);
    // With seed 5 and 3 replications the seeds are 5 to 7; replication 1 alone has only seed 6.
    const long long last_seed = alone ? first_seed : static_cast<long long>(par.seed) + par.nreplications - 1;
    const bool continued = par.startgen > 0;
    int v[3] = {};

    if (name == "stat.fit") {
        fresh = true;
        return !alone && par.nreplications > 1;
    }
    if (numbers_of(name, "statS%d.exact", v) == 1) {
        // Written anew by a replication alone; a run of them all replaces
        // (removes) those of its seeds, which would no longer match.
        fresh = true;
        return within(v[0], first_seed, last_seed);
    }
    if (numbers_of(name, "ckptS%d.txt", v) == 1) {
        // Replaced after every generation; a continued run starts its own.
        fresh = !continued;
        return within(v[0], first_seed, last_seed);
    }
    if (numbers_of(name, "FitP%dS%d.txt", v) == 2) {
        fresh = !continued;
        return within(v[0], 0, npops - 1) && within(v[1], first_seed, last_seed);
    }
    if (numbers_of(name, "statS%d.fit", v) == 1) {
        fresh = !continued;
        return within(v[0], first_seed, last_seed);
    }
    if (numbers_of(name, "G%dP%dS%d.gen", v) == 3) {
        // The start generation of a continued run is read, not replaced.
        fresh = !(continued && v[0] == par.startgen);
        // Generations end at ngenerations - 1: continuing from 10 with ngenerations 20 covers G10
        // to G19, of which G10 is not fresh.
        return within(v[0], par.startgen, static_cast<long long>(par.ngenerations) - 1) && within(v[1], 0, npops - 1) &&
               within(v[2], first_seed, last_seed);
    }
    if (numbers_of(name, "B%dP%dS%d.gen", v) == 3) {
        fresh = !continued;
        // No more ranks are saved than there are reproducing individuals: savebest 5 with nreprod
        // 3 gives B1 to B3.
        const int ranks = std::min(par.savebest, par.nreprod);
        // The population's range check must stay ahead of pind[v[1]], since the number comes from
        // a file name and may be anything.
        return within(v[0], 1, ranks) && within(v[1], 0, npops - 1) && ex.ar.pind[v[1]].fixed != 1 &&
               within(v[2], first_seed, last_seed);
    }
    if (numbers_of(name, "%d.err", v) == 1) {
        // Teaching errors are appended, even by a fresh run.
        fresh = !continued;
        return par.saveerror > 0 && within(v[0], 0, npops - 1) && ex.ar.pind[v[0]].autoteach == 1;
    }
    return false;
}

// Has no replication argument: the seeds of all replications count, and every match is fresh.
bool tournament_writes(const experiment& ex, const std::string& name, bool& fresh)
{
    const params& par = ex.par;
    const int npops = std::min(par.npops, max_pops);
    fresh = true;
    if (par.nreplications < 1)
        return false;
    const int first_seed = par.seed;
    const long long last_seed = static_cast<long long>(par.seed) + par.nreplications - 1;
    int v[3] = {};
    if (name == "master.fit")
        return par.nreplications > 1;
    if (numbers_of(name, "masterP%dS%d.map", v) == 2)
        return within(v[0], 0, npops - 1) && within(v[1], first_seed, last_seed);
    if (numbers_of(name, "MasterS%d.fit", v) == 1)
        return within(v[0], first_seed, last_seed);
    // Only generation 0 belongs to a tournament; .gen files of later generations are not its
    // output.
    if (numbers_of(name, "G%dP%dS%d.gen", v) == 3)
        return v[0] == 0 && within(v[1], 0, npops - 1) && within(v[2], first_seed, last_seed);
    return false;
}

// The names in the working directory that the run writes (files or not: a
// directory of such a name is in the way as much as a file).
template <typename F> void for_each_run_entry(const experiment& ex, run_kind kind, int replication, F f)
{
    std::error_code ec;
    // The error_code forms keep the walk from throwing; an error ends it, and f has then seen only
    // the entries before it.
    for (fs::directory_iterator it(".", ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        bool fresh = false;
        if (run_writes(ex, kind, name, fresh, replication))
            f(*it, name, fresh);
    }
}

} // namespace

bool run_writes(const experiment& ex, run_kind kind, const std::string& name, bool& fresh, int replication)
{
    // Cleared first, so that a name or kind that matches nothing leaves a defined value.
    fresh = false;
    switch (kind) {
    case run_kind::evolution:
        return evolution_writes(ex, name, fresh, replication);
    case run_kind::tournament:
        return tournament_writes(ex, name, fresh);
    case run_kind::test:
        return false;
    }
    return false;
}

std::vector<std::string> files_in_the_way(const experiment& ex, int replication)
{
    std::vector<std::string> found;
    for_each_run_entry(ex, run_kind::evolution, replication,
                       [&](const fs::directory_entry&, const std::string& name, bool fresh) {
                           // Files that a continued run extends or reads are left out here, which
                           // is what keeps remove_replaced_files from deleting them.
                           if (fresh)
                               found.push_back(name);
                       });
    std::sort(found.begin(), found.end());
    return found;
}

// Stops at the first file it cannot remove; those removed before it stay removed.
bool remove_replaced_files(const experiment& ex, int replication)
{
    for (const std::string& name : files_in_the_way(ex, replication)) {
        struct stat st;
        // lstat does not follow links, so a symbolic link, like a directory, is skipped and stays
        // in place.
        if (lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // A file that vanished since the listing is as good as removed.
        if (unlink(name.c_str()) != 0 && errno != ENOENT) {
            // Saved at once, as later calls may change errno before the message is built.
            const int errnum = errno;
            show_warningf_detail(system_detail(name.c_str(), errnum).text,
                                 "cannot remove %s of an earlier run, which this run replaces", name.c_str());
            return false;
        }
    }
    return true;
}

std::vector<file_state> snapshot_run_files(const experiment& ex, run_kind kind, int replication)
{
    std::vector<file_state> states;
    for_each_run_entry(ex, kind, replication, [&](const fs::directory_entry& entry, const std::string& name, bool) {
        std::error_code ec;
        file_state s;
        s.name = name;
        s.time = entry.last_write_time(ec);
        // Entries that are not regular files get size 0, as file_size is meant for regular files.
        s.size = entry.is_regular_file(ec) ? entry.file_size(ec) : 0;
        states.push_back(s);
    });
    // run_files_written searches this list by bisection, so it must stay sorted by name.
    std::sort(states.begin(), states.end(), [](const file_state& a, const file_state& b) { return a.name < b.name; });
    return states;
}

// A file counts as written when it is new since the snapshot or its time or size differs; a
// rewrite to the same size is noticed by its time.
std::vector<std::string> run_files_written(const experiment& ex, run_kind kind, const std::vector<file_state>& before,
                                           int replication)
{
    std::vector<std::string> written;
    for_each_run_entry(ex, kind, replication, [&](const fs::directory_entry& entry, const std::string& name, bool) {
        std::error_code ec;
        if (!entry.is_regular_file(ec))
            return;
        // before is sorted by name (snapshot_run_files)
        auto was = std::lower_bound(before.begin(), before.end(), name,
                                    [](const file_state& s, const std::string& n) { return s.name < n; });
        // The end test must come first, as lower_bound returns end() for a name past the last one;
        // otherwise it may return the next larger name, hence the comparison.
        if (was == before.end() || was->name != name || was->time != entry.last_write_time(ec) ||
            was->size != entry.file_size(ec))
            written.push_back(name);
    });
    std::sort(written.begin(), written.end());
    return written;
}
