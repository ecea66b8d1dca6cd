// What reading a configuration does beyond storing each token's value: the
// checks of values against each other and against the fixed arrays, the
// population size, each population's architecture and stores, and the
// serial link in real-robot mode. The reader (run/config.cpp) calls these
// between its lines.
#pragma once

#include <string>
#include <vector>

#include "core/messages.h"

struct experiment;
struct individual;
struct params;
struct param_override;

// Where a fault of the values of a line lies: the overrides of the
// parameters named, when any was given (all of the pop section for "pop"),
// else the line of the file.
message_detail fault_at(const std::vector<param_override>& ovs, const std::vector<std::string>& names, int p,
                        const char* path, int line_number);

// Pop lines that follow the general line.
int pop_lines(const params& par);

// Layers of a population's computed architecture, one count each in
// layer_descp.
int architecture_layers(const individual& ind);

// Worlds the epochs go through.
int worlds_in_use(const params& par);

// Where a fault of a line after the general line lies: with another number
// of populations given on the command line than the file's file_pops, the
// lines are read for others and a fault there is the override's.
message_detail later_line_at(const params& par, int file_pops, const std::vector<param_override>& ovs, const char* path,
                             int line_number);

// After the general line: its values checked, the population size set.
void settle_general(params& par, const std::vector<param_override>& ovs, const char* path, int line_number);

// After the pop lines: population p checked, its architecture computed.
void settle_population(experiment& ex, int p, const std::vector<param_override>& ovs, const char* path,
                       int line_number);
