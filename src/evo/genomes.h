// Genome stores, the fitness of the current generation, random initial
// populations and reproduction by truncation selection and mutation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/params.h"

struct experiment;
struct arena;

struct genome_store {
    // per population: popsize current-generation slots, then oppgens slots of
    // earlier generations' best individuals; ngenes genes each
    std::vector<int> genome[max_pops];
    // per population: nreprod parents of the last generation, best first
    std::vector<int> bestgenome[max_pops];
    int ngenes[max_pops] = {};
    // per population: fitness of every slot a run can evaluate, popsize +
    // oppgens (a test evaluates earlier-generation slots too); sized with
    // the store
    std::vector<double> popfit[max_pops];

    int* slot(int p, int k) { return genome[p].data() + static_cast<size_t>(k) * ngenes[p]; }
    const int* slot(int p, int k) const { return genome[p].data() + static_cast<size_t>(k) * ngenes[p]; }
    int* best(int p, int j) { return bestgenome[p].data() + static_cast<size_t>(j) * ngenes[p]; }
};

// Allocates the stores for the configured populations and fills every genome
// with random genes (population, slot, gene order).
void alloc_genomes(experiment& ex);

// Fresh random genes in every slot, same order as alloc_genomes.
void randomize_genomes(experiment& ex);

// Selection of generation g's parents, their "B" files, and the next
// generation unless g is the last.
void reproduce(experiment& ex, int g);

// Each bit of gene replaced by a random bit with probability mutation / 100.
int mutate_gene(int gene, int mutation, uint32_t& rand_state);

// Decodes individual ind of population pop (source 0: current generation,
// 1: earlier-generation slot) into that population's record in the arena.
void decode_genome(const genome_store& gs, const params& par, arena& a, int ind, int pop, int source);
