// tarsimel-run new: a ready experiment directory made from an example.
#pragma once

#include <string>
#include <vector>

// The examples directory: share/tarsimel/examples next to the program's
// bin directory (the build tree links it to the sources' examples/).
std::string examples_directory();

// Example names (directories holding a robot.cf), sorted.
std::vector<std::string> example_names(const std::string& examples);

// new DIR [--from EXAMPLE] | new --list, with args after "new". Returns the
// exit status: 0 made, 1 refused, 2 usage error.
int new_experiment_command(const std::vector<std::string>& args);
