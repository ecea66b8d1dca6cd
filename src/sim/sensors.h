// Simulated sensors: infrared and ambient light looked up in the sample
// tables by object kind, distance and relative bearing, the linear camera
// painted from landmarks, and the other inputs. Fills the record's sensor
// fields and the arena's input vector in the order of the input layout.
#pragma once

#include "core/params.h"
#include "sim/arena.h"
#include "sim/geometry.h"
#include "world/tables.h"

// Senses the robot of population p in the current world; writes exactly
// layer_descp[0] inputs.
void compute_sensors(arena& a, int p, const params& par, const sample_tables& tables);

// 1-based index of the target area the robot of population p is in, 0 when
// none. On the real robot: 1 when the ground sensor reads above 0.5.
// Inline: the ground sensor and the fitness ask it every cycle.
inline int in_foodzone(const arena& a, int p, const params& par)
{
    const individual& ind = a.pind[p];
    if (par.real_robot)
        return ind.ground_act > 0.5f ? 1 : 0;
    const world& w = a.current_world();
    const int n = w.nfoodzones < 0 ? 0 : (w.nfoodzones > max_objects ? max_objects : w.nfoodzones);
    for (int i = 0; i < n; ++i) {
        const target_area& f = w.foodzones[i];
        if (dist(ind.x, ind.y, f.x, f.y) < f.radius)
            return i + 1;
    }
    return 0;
}

// The absolute bearings a landmark covers seen from (x, y): from start,
// span degrees counter-clockwise, the shorter way between its end points.
// False for a shape without an outline (not 0, 1 or 2).
bool landmark_arc(float x, float y, const landmark& lm, double& start, double& span);
