// The top-level record: everything a program keeps for its run. Created once
// by each program's main and passed to the functions that need it. Its base,
// the simulation, is what a replication or an evaluation reads and writes;
// it copies whole.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/params.h"
#include "core/run_state.h"
#include "evo/genome_store.h"
#include "evo/hooks.h"
#include "evo/stats.h"
#include "robot/link.h"
#include "robot/sampling.h"
#include "sim/arena.h"
#include "world/tables.h"

// Flags shared by the window thread and the worker thread.
struct run_flags {
    std::atomic<int> run_test{0};
    std::atomic<int> run_evolution{0};
    std::atomic<int> run_master{0};
    std::atomic<int> run_serialtest{0};
    std::atomic<int> stop_requested{0};
    std::atomic<int> mastermode{0};
};

// What the statistics table and the genome stores hold, as the best-
// individual test and the fitness picture need to know it.
enum stats_origin { stats_none, stats_file, stats_run, stats_tournament };

struct loaded_sources {
    int stats_from = stats_none; // what filled statcurve last
    char stats_file[256] = "";   // the statistics file, when one did
    // Per population: the best-individual file loaded last, and how many of
    // the first genome slots hold, in order, its best individuals of
    // generations 0, 1, ...
    char best_file[max_pops][256] = {};
    int best_slots[max_pops] = {};
    // The generation whose best individual the best-individual test plays,
    // from the best-individual file; -1: the best generation of the
    // statistics.
    int test_generation = -1;
};

struct eval_pool;

// Individuals of a generation evaluated on threads: taken as evaluated, or
// evaluated again from their true start because the guess was wrong.
struct thread_counts {
    long taken = 0;
    long rerun = 0;
};

// Whether an evolution keeps its checkpoints (evo/checkpoint.h), and the
// fingerprint of the parameters they are made with. The replications of an
// evolution command set it; a tournament keeps none.
struct checkpointing {
    bool on = false;
    uint64_t params = 0;
};

// All a replication or one individual's evaluation reads and writes. It
// copies as a whole with its own assignment: a field added here is copied
// with the rest.
struct simulation {
    params par;
    arena ar; // worlds, both records, inputs, random generator
    sample_tables tables;
    genome_store gs;
    statistics stats;
    run_state now; // the run's own values (seed now running, layout)

    // opponent of the current epoch, for the display
    int oppsource = 0;
    int oppindex = 0;
};

// The front end's state beside the simulation: flags shared with the window,
// the serial link, dialogs' settings, file names and what was loaded, the
// hooks and the threads.
struct experiment : simulation {
    run_flags run;
    robot_link link;          // serial line to the real robot
    sample_settings sampling; // the "Sample an Object" dialog's settings

    char cfname[256] = "robot.cf";
    char envfile[256] = "world1.env";
    world_series_status envstatus; // what the last load of the worlds found
    int params_loaded = 0;
    loaded_sources loaded;

    run_hooks* hooks = nullptr; // front end's observer of the run, may be null

    // Whether the generation a generation_done hook reports was evaluated
    // whole and written, or stopped: a summary counts only whole ones.
    bool generation_whole = false;

    // Threads that evaluate the individuals of one generation (1: this
    // thread alone), their workers once started, and what they did.
    int threads = 1;
    std::shared_ptr<eval_pool> eval_threads;
    thread_counts thread_work;
    checkpointing ckpt;
};

// The simulation of from, copied whole into to; the front end of to stays.
inline void copy_simulation_state(experiment& to, const experiment& from)
{
    static_cast<simulation&>(to) = static_cast<const simulation&>(from);
}
