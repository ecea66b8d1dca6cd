// The replications of an evolution: one after another, N at a time on
// threads, or a single one for a cluster task, and the merge of the
// per-seed statistics into "stat.fit".
//
// Every replication starts from the state the command started with (worlds,
// records, tables, genomes), so its files depend on its seed alone: running
// them in sequence, side by side or one per process gives the same bytes.
// A replication run alone (a cluster task) also writes its statistics with
// every digit ("statS<s>.exact", after its seed and a fingerprint of the
// parameters that shape them), from which merge-stats computes the
// averages with the same arithmetic as a run of them all. A run removes the
// files it replaces before it writes (run/run_files.h).
#pragma once

struct experiment;

struct replication_plan {
    int jobs = 1;        // replications at a time; 0: one per core
    int only = -1;       // >= 0: only replication K (seed + K), and no averages
    bool resume = false; // each seed goes on from its checkpoint
};

// Runs the replications of the plan. Returns false when the plan is refused
// (a warning says why): a replication out of range, or replications that
// would write the same file or share the real robot.
//
// Every replication keeps a checkpoint of its seed (evo/checkpoint.h). With
// resume each goes on from its own: a finished one writes nothing, one
// whose checkpoint is not there starts anew when all of them run (the run
// stopped before it), and the run is refused, writing nothing, when no
// checkpoint is there, one is not this run's (another seed, population,
// network or parameters) or a file it knows is gone or shorter.
bool run_replications(experiment& ex, const replication_plan& plan);

// "stat.fit" from the exact per-seed files of seeds seed .. seed +
// nreplications - 1, with the directory locked (run/run_lock.h). Returns
// false, writing nothing, when one is missing or short, or was made for
// another seed or with other parameters (a warning names it).
bool merge_statistics(experiment& ex);

// Clears the statistics summed over replications (statsum), as each
// replication and the tournament start.
void zero_statsum(experiment& ex);

// Cores this process may run on.
int available_cores();
