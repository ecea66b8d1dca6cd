// The run commands the worker thread serves.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "core/params.h"
#include "run/best_choice.h"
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

// The check of the best-individual test (its problems and notes shown as
// warnings), then select_best_individuals and a status line naming what
// each population plays. False when the test is refused. Every front end
// calls it before the test.
bool prepare_best_test(experiment& ex, best_choice* chosen = nullptr);
