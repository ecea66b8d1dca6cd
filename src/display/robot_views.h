// Views of the real robot and of what a network does: the robot sensor
// view, the input/output maps, map files, and the picture of a sample
// table.
#pragma once

#include "display/view.h"

struct experiment;
struct individual;
struct sample_table;

// The real robot three times its size at (150, 150), heading up, with its
// infrared and light sensors, ground sensor, wheel speeds, gripper and
// camera and the readings as numbers. Cycle 0 clears the window; later
// cycles repaint the robot's square (50, 50)-(250, 250) only.
void draw_robot_sensors(view_state& v, const individual& ind, int gripper_missing, int camera_missing,
                        float sround_radius);

// The motor (and gripper) outputs of individual current_ind of population
// curpop for every orientation and distance of a wall, and of a small round
// obstacle when the world has some, with and without an object carried.
// Changes that population's record and the input vector as a run would.
// False, with a warning and nothing drawn, when the genome store holds no
// such individual.
bool draw_io_maps(view_state& v, experiment& ex);

// A map file: "nx ny", then ny lines of nx values, drawn as 2 x 2 grey
// blocks (red outside 0..1) in a green frame, at scale 1. A file that
// cannot be opened, or without its size, draws nothing and warns; a file
// cut short draws what it holds and warns. Each warning names the file.
// 1 when the whole file was drawn, 0 when part of it, -1 when nothing.
int load_map_file(view_state& v, const char* path);

// A sample table: one block per sensor, 180 orientations across (the object
// straight ahead in the middle) by 3 units per distance, grey by reading.
void show_samples(view_state& v, const sample_table& table);
