// Sampling objects with the real robot: the robot turns once in place at a
// known distance from an object while it reads its sensors 180 times, and
// the readings become one distance of that object's sample table.
#pragma once

#include "core/params.h"
#include "robot/link.h"
#include "world/tables.h"

// The settings of the "Sample an Object" dialog; they keep their values for
// the whole program run.
struct sample_settings {
    int sample_kind = no_kind; // table to fill or save: wall_kind .. light_kind
    int sample_turn = 0;       // distance index being sampled ("current turn")
    int sample_nturns = 20;    // distances of the table ("n. turns"), 1..30
    int sample_initdist = 5;   // first distance, arena units ("init dist")
    int sample_interval = 2;   // step between distances ("interval")
    int sample_save = 0;       // 1 when the dialog was closed with SAVE
};

// The table and file of an object kind (wall_kind .. light_kind), null for
// another kind.
sample_table* sample_table_of(sample_tables& tables, int kind);
const char* sample_file_of(int kind);

// Turns the robot once and fills distance t of table: 180 readings of the
// sensors chosen by sel_object (infrared for wall, round and small, ambient
// light for light, none for no_kind), 2 degrees apart, each followed by the
// turning command and a pause of pause_ms; status texts "angle %d". 0 when
// the turn is whole, 1 when the link's stop request cut it short (the robot
// is stopped, the distance holds a part of the turn).
int sample_object(robot_link& link, int t, sample_table& table, int sel_object, int baudrate, int pause_ms);

// GO: limits "n. turns" and "current turn" with their warnings, writes the
// table's header and samples distance sample_turn. 0 when sampled, -1 when
// refused (no table chosen, "n. turns" or "interval" below 1, with a
// warning), 1 when a stop cut the turn short.
int sample_go(robot_link& link, sample_settings& s, sample_tables& tables, int sel_object, const params& par);

// SAVE: writes the table of sample_kind to its file, shows "saved file ...",
// clears sample_kind and sample_save. A file that cannot be written is fatal.
void sample_save_table(sample_settings& s, sample_tables& tables);
