// The run commands the worker thread serves, and the selection of the best
// individuals for the best-individual test.
#pragma once

#include <atomic>
#include <cstdio>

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

// The best-individual test: select_best_individuals, then the test.
bool run_test_best_command(experiment& ex, const char* trace);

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

// current_ind of each population := the generation with the best fitness.
void select_best_individuals(experiment& ex);

// The generation with the best fitness of population p in the statistics
// loaded or computed last; -1 when they hold no row.
int best_generation(const experiment& ex, int p);

// The worker thread of the desktop program: serves the run flags until
// quit is set.
void worker_main(experiment& ex, const std::atomic<int>& quit);

// Prints the parameter set and each population's architecture, worlds and
// tables.
void print_info(std::FILE* out, const experiment& ex);
