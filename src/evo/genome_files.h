// Genome files: entries of a header line and a genome block laid out like a
// network weight file, with integer genes in place of weights.
#pragma once

#include <cstdio>

struct experiment;

// Writes the block of current-generation slot k of population p.
void write_genome_block(std::FILE* f, const experiment& ex, int k, int p);

// Reads one block into slot k of population p: source 0 the current
// generation, 1 the earlier-generation slot k. path names the file in
// messages. A malformed block is fatal.
void read_genome_block(std::FILE* f, experiment& ex, int k, int p, int source, const char* path);

// "G%dP%dS%d.gen" for every configured population.
void save_generation(experiment& ex, int g);

// g >= 0: "G%dP%dS%d.gen" of generation g; g = -1: the file path, for the
// population named by its last "P". Records in ex.loaded how many of the
// first slots now hold the best individuals of generations 0, 1, ... (the
// entries of a "B" file).
void load_generation(experiment& ex, int g, const char* path);

// The entries of a genome file (its header lines); -1 when it cannot be
// opened.
int genome_file_entries(const char* path);

// Reads entry (0 the first) of a genome file into slot of population p
// (an earlier-generation slot from popsize on); false when the file holds
// fewer entries. A malformed block is fatal, as in load_generation.
bool load_genome_entry(experiment& ex, const char* path, int p, int entry, int slot);
