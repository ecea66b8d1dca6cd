// The dialogs of the Parameters menu: "Populations", "Evolution",
// "Lifetime", "Display" and "Environment". Each edits the parameter set in
// place while it is open; none can be cancelled.
#pragma once

#include "ui/dialog_engine.h"

// Menu items of the Parameters menu that open a dialog.
enum dialog_item {
    populations_item = 21,
    evolution_item = 22,
    lifetime_item = 23,
    display_item = 24,
    environment_item = 25
};

// The dialog of a menu item, built and filled, not yet shown; null for
// another item. The caller shows it (exec) and deletes it.
QDialog* make_parameter_dialog(QWidget* parent, int item, experiment& ex, dialog_memory& mem, dialog_host& host);

// Opens the dialog of a menu item modally and returns when it is closed.
void run_parameter_dialog(QWidget* parent, int item, experiment& ex, dialog_memory& mem, dialog_host& host);

// After "OK" closed the Populations dialog: a change that reshapes the
// networks or the genome stores grays the run items until a restart and
// asks the user to save and restart. Returns true when it did.
bool check_architecture_change(experiment& ex, dialog_memory& mem, dialog_host& host);

// The dialogs' tables (the Environment dialog's in environment_dialog.h).
std::vector<control_spec> populations_table();
std::vector<control_spec> evolution_table();
std::vector<control_spec> lifetime_table();
std::vector<control_spec> display_table();
