// The arena and the robots in it. The arena is drawn once per epoch; each
// cycle only the robots are redrawn: the patches saved under them in the
// previous cycle are put back (image slot = population), new patches are
// saved and the robots drawn over them. All sizes are arena units.
#pragma once

#include "display/view.h"

struct arena;
struct individual;
struct params;
struct world;

// Sizes of the drawing, in arena units.
constexpr float arena_border = 45.0f; // white border around the arena
constexpr float robot_body = 27.0f;
constexpr float light_radius = 10.0f;
constexpr float patch_half = 84.0f;  // half side of the patch saved around a robot
constexpr float sensor_mark = 15.0f; // also the ray of an activation of 1
constexpr float camera_ray = 27.0f;

// Walls, obstacles, target areas, lights and landmarks on a white square.
void draw_arena(view_state& v, const world& w);

// The robots after a cycle (0 for the first, which restores nothing), with
// their traces, sensors, camera and gripper as the display parameters ask.
// Clears the world's gripper event once it is drawn.
void draw_robots(view_state& v, arena& a, const params& par, int cycle);

// The sensor marks on the body outline and the infrared or light
// activations as rays inward from them.
void draw_sensors(view_state& v, const individual& ind, float x, float y, const params& par);

// The camera's panorama and receptors, or the five sectors of the 5-sector
// cameras.
void draw_camera(view_state& v, const individual& ind);

// The gripper at (x, y) facing d, open or holding, scaled by s (the carried
// object's radius is sround_radius x s).
void draw_gripper(view_state& v, float x, float y, double d, int carrying, float s, float sround_radius);

// Moves the origin to the next cell when every epoch or every individual is
// drawn side by side: first = 1 for the top-left cell; then right, then a new
// row, then back to the top-left when no room is left below.
void next_cell(view_state& v, int first, const world& w);
