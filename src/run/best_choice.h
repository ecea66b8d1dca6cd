// The selection of the best individuals for the best-individual test.
#pragma once

#include <string>
#include <vector>

#include "core/params.h"
#include "run/problems.h"

struct experiment;

// What the best-individual test plays for one population.
struct best_choice {
    int generation = -1; // the best generation of the statistics; -1 none
    int slot = -1;       // the genome slot played; -1 keeps current_ind
    int entry = -1;      // the entry of the best-individual file read into slot first, or -1
    bool best = false;   // slot holds (or will) the best individual of generation
    std::string file;    // the best-individual file entry is read from, when not the one loaded
};

// The choice of the best-individual test for each population: the best
// generation of the statistics loaded or computed last, and the slot that
// holds its best individual when a best-individual file of the population
// was loaded (read from the file when the store cannot hold it). Returns
// what refuses the test (statistics without a row, a best generation the
// file does not hold or no slot can hold), and, not refusing it, what is
// played when no statistics or no best-individual file were loaded. Reads
// the file only to count its entries. With ex.loaded.test_generation set,
// the best individual of that generation instead, from the best-individual
// file loaded or else the one of the configured seed.
std::vector<validation_problem> choose_best_individuals(const experiment& ex, best_choice choice[max_pops]);

// current_ind of each population := its choice, reading an entry of the
// best-individual file where the choice needs it. chosen, when given,
// receives the choices.
void select_best_individuals(experiment& ex, best_choice* chosen = nullptr);

// The generation with the best fitness of population p in the statistics
// loaded or computed last, over all their rows whatever ngenerations is
// now; -1 when they hold no row.
int best_generation(const experiment& ex, int p);
