// Start-up in its fixed order: configuration, worlds, motor table, sample
// tables. Shared by every front end.
#pragma once

struct experiment;

// Reads "robot.cf", the environment files, "motor.sam" and the four sample
// tables from the working directory. params_loaded tells whether the
// configuration was read.
void startup(experiment& ex);

// Opens the serial link for real-robot mode, as configured.
void open_configured_link(experiment& ex);
