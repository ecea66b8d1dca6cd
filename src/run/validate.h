// The check before a run: whether a configuration, with its worlds, tables
// and files, can give a sound run of a command. Every run command makes it
// before it starts, in every front end; `tarsimel-run check` prints it.
#pragma once

#include <string>

#include "run/problems.h"

struct experiment;

enum class run_command { evolve, test, test_best, master, serial_test };

// Every problem that would make a run of command crash, read or write out
// of bounds, stop with a fatal message after it has written files, or do
// nothing while reporting success; and, not refusing the run, what runs
// soundly but likely not as meant. Reads the files the run would read
// (genome files to continue from or to play, alternate wall tables) only to
// see that they are there and long enough. Changes nothing. replication:
// an evolution of that replication alone (evolve --replication K), which
// reads only its own seed's files; -1 for all of them.
validation_report validate_run(const experiment& ex, run_command command, int replication = -1);

// True when the file is a regular file that opens for reading; else
// errnum, when given, receives the reason (core/input_files.h).
bool file_readable(const char* name, int* errnum = nullptr);

// The command as the run actions spell it: "evolve", "test", "test-best",
// "master", "serial-test".
const char* run_command_name(run_command command);

// One problem on one line: "FILE:LINE: TEXT", "FILE: TEXT" or
// "PARAMETER: TEXT" (the text's own detail lines joined with "; ").
std::string format_problem(const validation_problem& problem);

// Shows each problem as one warning with its text (whose first line names
// the parameter or the file, later lines the detail). Returns report.ok().
bool show_validation_report(const validation_report& report);

// validate_run, then show_validation_report: true when the run may start.
bool run_allowed(const experiment& ex, run_command command, int replication = -1);
