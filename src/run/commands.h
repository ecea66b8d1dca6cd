// The run commands the worker thread serves, and the selection of the best
// individuals for the best-individual test.
#pragma once

#include <atomic>
#include <cstdio>

struct experiment;

// The environment check of the run menu: the current world has a size, or
// real-robot mode is on. Shows the warning and returns false otherwise.
bool environment_ready(experiment& ex);

// Test of the current individuals (drawind on). trace: a CSV file of every
// cycle, or null.
void run_test_command(experiment& ex, const char* trace);

// Evolution over nreplications seeds; "stat.fit" after more than one.
void run_evolution_command(experiment& ex);

// Master tournament of the best individuals of two co-evolved populations.
void run_master_command(experiment& ex);

// Reads the real robot's sensors until the stop request.
void run_serialtest_command(experiment& ex);

// current_ind of each population := the generation with the best fitness.
void select_best_individuals(experiment& ex);

// The worker thread of the desktop program: serves the run flags until
// quit is set.
void worker_main(experiment& ex, const std::atomic<int>& quit);

// Prints the parameter set and each population's architecture, worlds and
// tables.
void print_info(std::FILE* out, const experiment& ex);
