// The dialogs of the Parameters menu in the desktop program's window: each
// edit reaches the experiment through the worker gate, so a run that goes
// on meets it between two cycles; "draw individual" fits the worker's view.
#pragma once

#include <functional>

#include "ui/command_window.h"

struct desktop;

// The window's handler of the Parameters menu's dialog items (21 to 25).
// It keeps the Populations dialog's state across openings.
std::function<void(command_window&, desktop&, int)> parameter_dialogs();
