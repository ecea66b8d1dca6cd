// The parameter table applied to an experiment: the fields of each row, and
// overrides given by name (--set NAME=VALUE) that the configuration reader
// applies to each line right after the file's own tokens.
#pragma once

#include <string>
#include <vector>

#include "core/param_table.h"

struct experiment;
struct individual;

// Value of a row; p is the population of a pop row.
double param_value(const experiment& ex, const param_row& row, int p);

struct param_override {
    const param_row* row = nullptr;
    int pop = -1;   // pop rows: the population, -1 for every one
    int ivalue = 0; // int and switch rows
    float fvalue = 0.0f;
    std::string arg; // NAME=VALUE as given
};

// Parses NAME=VALUE or popP.NAME=VALUE (P 0 or 1) and checks the value
// against the row's range. Returns "" or what is wrong, with the nearest
// names when NAME is unknown.
std::string parse_override(const std::string& arg, param_override& ov);

// The identifiers nearest to an unknown name, "a, b, c"; for a single
// letter, the identifiers that letter stands for.
std::string nearest_param_names(const std::string& name);

// "--set ARG" of each override that sets a parameter named in names (all
// of the pop section when names holds "pop"), of population p for a pop
// row, joined by blanks; "" when none does. Tells a fault of a value given
// on the command line from one of the file's own.
std::string overrides_of(const std::vector<param_override>& ovs, const std::vector<std::string>& names, int p);

// Stores the overrides of section s, in order; for the pop section, those
// of population p.
void apply_overrides(experiment& ex, const std::vector<param_override>& ovs, param_section s, int p);
