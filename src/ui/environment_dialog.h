// The "Environment" dialog: edits the current world in place (its counts,
// the two radii and the coordinates of the first objects of each list),
// chooses the current world, the number of worlds and the environment file
// name, and saves the series of environment files.
#pragma once

#include "ui/dialog_engine.h"

// Object lists of a world whose first rows the dialog shows.
enum env_list { env_walls, env_rounds, env_srounds, env_foodzones, env_lights, env_starts };

// The identifier of column c of row k of a list's coordinates; 0 for a row
// or a column the dialog does not show.
int coordinate_id(int list, int k, int c);

// The dialog's table: its fields made from a pattern per object list.
std::vector<control_spec> environment_table();

// The dialog, filled from cworld, nworlds, envfile and worlds[cworld].
QDialog* make_environment_dialog(QWidget* parent, experiment& ex, dialog_host& host);
