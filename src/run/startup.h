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

// Opens the serial link for real-robot mode, as configured.
void open_configured_link(experiment& ex);
