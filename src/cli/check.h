// The check of an experiment without running it: start-up with every
// message collected instead of shown, then the run-time validation of every
// run command on what was loaded. tarsimel-run check prints it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct experiment;
struct param_override;

struct check_problem {
    std::string file; // the file involved, or empty
    int line = 0;     // its line, or 0
    std::string text;
    std::vector<std::string> commands; // the run commands it refuses, if any
};

struct check_report {
    std::vector<check_problem> problems;
    std::vector<std::string> notes; // worth knowing, not a problem
};

// Start-up as a run makes it, every warning and error it meets added to
// report as a problem; a missing or unreadable world file too, which
// start-up itself passes over. False when an error cut start-up short: the
// files it did not reach are then read on their own, for their problems.
bool checked_startup(experiment& ex, const std::vector<param_override>* overrides, check_report& report);

// The problems a run of each command would meet on the experiment as loaded:
// evolve and test always, test-best once statistics are loaded and master
// once its best-individual files exist (a note otherwise), the serial test
// in real-robot mode; and, for a simulated run, an arena too small for the
// robot and stored starting positions where it would start in a crash.
// A problem of a value that overrides gave names the override. Changes
// nothing.
void check_experiment(const experiment& ex, check_report& report,
                      const std::vector<param_override>* overrides = nullptr);

// One problem a line ("FILE:LINE: TEXT", "FILE: TEXT" or "TEXT", then the
// runs it refuses), each once, the notes, then "ok" or the number of
// problems. Returns that number.
size_t print_check(std::FILE* out, const check_report& report);
