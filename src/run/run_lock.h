// The lock a run holds on its experiment directory, so that two runs never
// mix their lines in one result file. Advisory locks (flock) on lock files
// in the working directory: the system releases them when the process
// ends, however it ends, so a killed run leaves no stale lock.
//
// A run that writes every seed's files or the directory's own ("stat.fit",
// "master.fit", "<p>.err": a whole evolution, a tournament, merge-stats)
// holds ".lock" alone. A replication run alone (evolve --replication K)
// shares ".lock" with the other replications' tasks and holds its seed's
// ".lockS<seed>" alone, so the tasks of a job array run side by side while
// two tasks of one seed do not. Each file is removed by its last holder.
#pragma once

struct experiment;

struct run_lock {
    bool held = false;   // taken (without files where the file system has no locks)
    int dir_fd = -1;     // ".lock"
    bool shared = false; // held shared, with the seed's file
    long long seed = 0;
    int seed_fd = -1; // ".lockS<seed>"
};

// Why two replications of this experiment cannot run apart (a file every
// replication writes), or null.
const char* shared_replication_file(const experiment& ex, char* text, int text_size);

// Takes the lock for a run of the experiment's seeds (replication -1) or
// of seed + replication alone. Returns false, holding nothing, after a
// warning that names the process holding it (or why it cannot be taken).
bool lock_run(run_lock& lock, const experiment& ex, int replication);

// True while lock holds something.
bool run_lock_held(const run_lock& lock);

// Removes the files no other run holds and lets go.
void unlock_run(run_lock& lock);
