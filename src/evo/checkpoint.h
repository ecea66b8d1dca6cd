// Checkpoints: after every whole generation an evolution keeps, per seed,
// "ckptS<seed>.txt" with what the next generation reads that the result
// files do not hold (the generator, every genome, the statistics tables,
// the worlds and both robot records as the last evaluation left them) and
// the length of each of the seed's result files then. Resuming from it cuts
// the files back to those lengths and goes on, so that every file ends as
// the run's would have, had it never stopped.
//
// The file is text: a header of named lines, then the state as numbers,
// floats and doubles by their bits in hexadecimal, so that they read back
// exactly. It is written under a temporary name and renamed when whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "evo/genomes.h"
#include "sim/arena.h"

struct experiment;

// A result file of the seed and its length at the checkpoint; -1: it was
// not there.
struct checkpoint_file {
    std::string name;
    long long length = -1;
};

struct checkpoint {
    int seed = 0;
    uint64_t params = 0;   // fingerprint of the parameters of the run
    int generation = 0;    // the next generation to evaluate
    bool finished = false; // every generation was evaluated
    arena ar;
    genome_store gs;
    std::vector<double> statcurve; // rows x 4, the end mark's row included
    std::vector<double> statsum;   // rows x 4
    std::vector<checkpoint_file> files;
};

// "ckptS<seed>.txt".
void checkpoint_name(char* name, int size, int seed);

// The checkpoint of the seed in ex.now.seed before generation next (the run
// has finished when next is ngenerations), with ex.ckpt.params.
void save_checkpoint(experiment& ex, int next);

// Reads the checkpoint name into ck, its arrays sized as ex's. Returns an
// empty string, or why it cannot be resumed, naming the file: unreadable or
// cut short, or made for another seed, population size, network or
// parameters (fingerprint: that of this run's parameters).
std::string read_checkpoint(const experiment& ex, const char* name, int seed, uint64_t fingerprint, checkpoint& ck);

// Whether the files ck recorded are still there and at least as long; an
// empty string, or the first that is not.
std::string check_checkpoint_files(const checkpoint& ck);

// The state of ck into ex: arena, genomes and the statistics tables.
void restore_checkpoint(experiment& ex, const checkpoint& ck);

// The seed's result files back to their lengths at the checkpoint; files
// written after it (a generation's genome file, a file the checkpoint did
// not see yet) removed.
void cut_to_checkpoint(const experiment& ex, const checkpoint& ck);

// A run killed while it wrote one of the seed's genome files, checkpoint or
// exact statistics leaves it whole under its temporary ".NAME.XXXXXX" in
// the working directory: removes those. The seed's own lock keeps other
// runs' temporaries out of it.
void remove_seed_temporaries(int seed);
