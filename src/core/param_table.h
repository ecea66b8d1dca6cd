// One row per parameter of the configuration: its file section and letter,
// identifier, type, default, valid range and a one-line meaning. The
// reference of the configuration is generated from it and --set looks names
// up in it. The reader and writer of the file keep their own code, whose
// token order and formats are fixed.
#pragma once

#include <limits>
#include <string>

#include "core/params.h"

enum param_section { section_general, section_pop, section_ev, section_life, section_display };

enum param_type {
    type_int,    // decimal integer
    type_float,  // decimal number, single precision
    type_switch  // 0 or 1; its letter alone in the file stores 1
};

// The pop parameters are fields of the individual records, which live above
// this module; run/ maps each of these to its field.
enum pop_field {
    no_pop_field = -1,
    pop_nlayers,
    pop_nhiddens,
    pop_wrange,
    pop_ffunction,
    pop_ninout,
    pop_ncamera,
    pop_camangle,
    pop_ninfrared,
    pop_lightsens,
    pop_ground,
    pop_camera5,
    pop_camera5b,
    pop_opponent,
    pop_lightbarrier,
    pop_battery,
    pop_lightfb,
    pop_elman,
    pop_motmemory,
    pop_wheels,
    pop_gripper,
    pop_emodularity,
    pop_autoteach,
    pop_hebbian,
    pop_randomw,
    pop_fixed,
    pop_field_count
};

// An open end of a valid range.
constexpr double no_limit = std::numeric_limits<double>::infinity();

struct param_row {
    param_section section;
    const char* letter;          // flag in the file; "" when the file does not hold it
    const char* name;            // identifier, as --set and info use it
    param_type type;
    int params::*int_field;      // general, ev, life and display parameters
    float params::*float_field;
    pop_field pfield;            // pop parameters
    double def;                  // default before any file is read
    double min, max;             // valid range; -no_limit / no_limit when open
    const int* values;           // when only some values of the range are valid
    int nvalues;
    const char* meaning;         // one line
};

// The rows in file order: general, pop, ev, life, display.
const param_row* param_rows(int* count);

// The row of an identifier, or null.
const param_row* find_param(const char* name);

// Title of a section as the file calls its line.
const char* section_name(param_section s);

// True when v is a valid value of the row (range and value list).
bool param_value_valid(const param_row& row, double v);

// The valid values as the reference writes them: "0 or 1", "0, 4, 6 or 8",
// "1 to 10", "0 or more", "any".
std::string param_range_text(const param_row& row);

// The type as the reference writes it: "int", "float" or "switch".
const char* param_type_name(param_type t);

// A value as the reference writes it: a float with two decimals, any other
// type as a whole number.
std::string param_value_text(double v, param_type t);
