// Start-up in its fixed order: configuration, worlds, motor table, sample
// tables. Shared by every front end.
#pragma once

#include <vector>

struct experiment;
struct param_override;

// Reads "robot.cf", the environment files, "motor.sam" and the four sample
// tables from the working directory. params_loaded tells whether the
// configuration was read. overrides: parameters given by name, stored as
// the file is read (load_parameters).
void startup(experiment& ex, const std::vector<param_override>* overrides = nullptr);

// What follows from a configuration just read, in this order: the genome
// stores sized and filled with random genes, the networks sized, the serial
// link opened in real-robot mode; the run record starts at the first seed.
void settle_experiment(experiment& ex);

// Opens the serial link for real-robot mode, as configured.
void open_configured_link(experiment& ex);
