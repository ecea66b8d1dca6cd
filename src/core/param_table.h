// One row per parameter: its file section, letter and form, its place in
// the written line, identifier, type, default, valid range, one-line meaning
// and field. The configuration's reader and writer, info, --set and the
// generated reference all run from these rows; a new parameter is its field
// (params or pop_params) and one row.
#pragma once

#include <limits>
#include <string>

#include "core/params.h"

enum param_section { section_general, section_pop, section_ev, section_life, section_display };

enum param_type {
    type_int,   // decimal integer
    type_float, // decimal number, single precision
    type_switch // 0 or 1; its letter alone in the file stores 1
};

// How the file holds a parameter.
enum param_form {
    form_none,   // not in the file; a dialog edits it
    form_number, // the letter followed by the value: N2, I10.00
    form_flag,   // the letter alone stores flag_value: M, D
    form_digit   // a value of the row's list alone, as its digit: 4, 6, 8
};

// An open end of a valid range.
constexpr double no_limit = std::numeric_limits<double>::infinity();

struct param_row {
    param_section section;
    const char* letter; // as the reference shows it; "" when the file does not hold it
    const char* name;   // identifier, as --set and info use it
    param_type type;
    int params::*int_field; // general, ev, life and display parameters
    float params::*float_field;
    int pop_params::*pop_int_field; // pop parameters, in each individual record
    float pop_params::*pop_float_field;
    double def;        // default before any file is read
    double min, max;   // valid range; -no_limit / no_limit when open
    const int* values; // when only some values of the range are valid
    int nvalues;
    param_form form;
    int flag_value;      // form_flag: what the letter alone stores
    int place;           // order among the tokens of its line as written; -1 never written
    bool only_positive;  // form_number: written only when above 0
    bool zeroed;         // set to 0 at the start of every read
    const char* meaning; // one line
};

// The rows in file order: general, pop, ev, life, display.
const param_row* param_rows(int* count);

// The row of an identifier, or null.
const param_row* find_param(const char* name);

// The row that letter f stands for on a line of section s, or null.
const param_row* find_param_letter(param_section s, char f);

// The value a letter alone stores (form_flag and form_digit rows).
int param_flag_value(const param_row& row, char f);

// True when the writer puts the row's token in the file for value v.
bool param_written(const param_row& row, double v);

// The field of a row: in par for the general, ev, life and display rows, in
// pop (one population's record) for the pop rows.
double param_get(const param_row& row, const params& par, const pop_params& pop);
void param_store(const param_row& row, params& par, pop_params& pop, double v);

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
