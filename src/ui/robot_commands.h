// The window's commands on the robot's tables and on what a network does:
// Run > "Sample Object", Display > "Sampled object" and "Input/Outputs
// maps", and the map files of File > Load. They run on the window thread
// and draw on its own view of the client area.
#pragma once

#include "ui/command_window.h"

struct desktop;

// The sampling command with its dialog, over the worker gate; a table just
// sampled is drawn.
void sample_object_item(command_window& window, desktop& d);

// "Select Object", then the client area cleared, the view at scale 1 and
// offsets 20, and the chosen table drawn; no choice draws no table.
void sampled_object_item(command_window& window, desktop& d);

// The input/output maps of the watched individual; nothing while a run
// goes on (the item is grayed then).
void io_maps_item(desktop& d);

// A map file drawn where the window's view stands; false without a view.
bool load_map_item(desktop& d, const char* name);
