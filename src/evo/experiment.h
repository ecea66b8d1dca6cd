// The top-level record: everything a program keeps for its run. Created once
// by each program's main and passed to the functions that need it.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/params.h"
#include "evo/genomes.h"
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

// Whether an evolution keeps its checkpoints (evo/checkpoint.h), and the
// fingerprint of the parameters they are made with. The replications of an
// evolution command set it; a tournament keeps none.
struct checkpointing {
    bool on = false;
    uint64_t params = 0;
};

struct experiment {
    params par;
    arena ar;                 // worlds, both records, inputs, random generator
    sample_tables tables;
    genome_store gs;
    statistics stats;
    run_flags run;
    robot_link link;          // serial line to the real robot
    sample_settings sampling; // the "Sample an Object" dialog's settings

    char cfname[256] = "robot.cf";
    char envfile[256] = "world1.env";
    world_series_status envstatus; // what the last load of the worlds found
    int params_loaded = 0;

    run_hooks* hooks = nullptr; // front end's observer of the run, may be null

    // opponent of the current epoch, for the display
    int oppsource = 0;
    int oppindex = 0;

    // Whether the generation a generation_done hook reports was evaluated
    // whole and written, or stopped: a summary counts only whole ones.
    bool generation_whole = false;

    checkpointing ckpt;
};
