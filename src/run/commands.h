// The run commands the worker thread serves, and the selection of the best
// individuals for the best-individual test.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "core/params.h"
#include "run/validate.h"

struct experiment;
struct replication_plan;
struct run_lock;

// The environment check of the run menu: the current world has a size, or
// real-robot mode is on. Shows the warning and returns false otherwise.
bool environment_ready(experiment& ex);

// Each run command first checks that its run can be sound (run/validate.h)
// and, when it cannot, shows every problem as a warning, clears its flag and
// returns false without running. It returns true when it ran (also when it
// was stopped).

// Test of the current individuals (drawind on). trace: a CSV file of every
// cycle, or null.
bool run_test_command(experiment& ex, const char* trace);

// What the best-individual test plays for one population.
struct best_choice {
    int generation = -1; // the best generation of the statistics; -1 none
    int slot = -1;       // the genome slot played; -1 keeps current_ind
    int entry = -1;      // the entry of the best-individual file read into slot first, or -1
    bool best = false;   // slot holds (or will) the best individual of generation
    std::string file;    // the best-individual file entry is read from, when not the one loaded
};

// The best-individual test: prepare_best_test, then the test. chosen, when
// given, receives what each population played.
bool run_test_best_command(experiment& ex, const char* trace, best_choice* chosen = nullptr);

// Evolution over nreplications seeds; "stat.fit" after more than one. With
// a plan: N replications at a time, or only one (run/replications.h). The
// run holds the lock on the experiment directory (run/run_lock.h): held, one
// its caller took already, or its own, refused when another run holds it.
bool run_evolution_command(experiment& ex);
bool run_evolution_command(experiment& ex, const replication_plan& plan, run_lock* held = nullptr);

// Master tournament of the best individuals of two co-evolved populations,
// with the directory locked as for an evolution of every seed.
bool run_master_command(experiment& ex);

// Reads the real robot's sensors until the stop request.
bool run_serialtest_command(experiment& ex);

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

// The check of the best-individual test (its problems and notes shown as
// warnings), then select_best_individuals and a status line naming what
// each population plays. False when the test is refused. Every front end
// calls it before the test.
bool prepare_best_test(experiment& ex, best_choice* chosen = nullptr);

// The generation with the best fitness of population p in the statistics
// loaded or computed last, over all their rows whatever ngenerations is
// now; -1 when they hold no row.
int best_generation(const experiment& ex, int p);
