// Random initial populations and reproduction by truncation selection and
// mutation, filling the genome stores (genome_store.h).
#pragma once

#include <cstdint>

#include "core/params.h"
#include "evo/genome_store.h"

struct experiment;
struct arena;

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
