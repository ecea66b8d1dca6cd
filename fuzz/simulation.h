// An environment file that the reader accepts, lived in: the low three bits
// of the input's first byte pick one of the configurations below, the next
// two one of its four individuals (their random genomes drive the robot,
// and the gripper, differently); the rest of the input is "world1.env". The
// individual (and, with two populations, its opponent) lives a short
// lifetime there with sample tables and a motor table from the model. The
// simulation must end without undefined behaviour and with a finite fitness
// and pose; a fault found here is a fault of the simulation (or of a reader
// that let the file through).
#pragma once

#include <cmath>
#include <memory>

#include "evo/lifetime.h"
#include "readers.h"
#include "world/table_model.h"

namespace fuzz {

// Short lifetimes (2 epochs of 30 cycles) so that every input stays fast;
// together they switch on every sensor, actuator and placement rule.
inline const char* const simulation_configurations[] = {
    // every sensor of the robot and its modules, the gripper whose target
    // jumps away (function 6), scattered small obstacles, noise
    "N1 B4 C1\n8 l g8 q90 c a b n h G M L3 H4 F6\nG1 R0\ne2 s30 n0.05 A p w1\n\n",
    // pursuer and evader that carry lights, face to face, crashes end the
    // epoch (functions 10 and 11)
    "N2 B4 C1\n8 l o c M L3 H4 F10\n8 l o a p M L3 H4 F11\nG1 R0\ne2 s30 n0.05 c f w1\n\n",
    // obstacle avoidance (function 1) from far starts among scattered
    // obstacles of both kinds, with wheel memory, context units and Hebbian
    // rules
    "N1 B4 C1\n8 m e M L3 H4 W F1\nG1 R0\ne2 s30 n0.10 A C B w1\n\n",
    // the random rectangle of function 4, scattered target areas, ground
    // sensor and the wide sector camera
    "N1 B4 C1\n8 b a M L3 H4 F4\nG1 R0\ne2 s30 F w1\n\n",
    // homing (function 7) from the first target area: lights, ground,
    // battery
    "N1 B4 C1\n8 l b n M L3 H4 F7\nG1 R0\ne2 s30 n0.02 o w1\n\n",
    // cleaning (function 6) with scattered small obstacles, the light
    // barrier and a camera all round; two movement steps per cycle
    "N1 B4 C1\n8 h G g32 q360 M L3 H6 F6\nG1 R0\ne2 s30 L2 A w1\n\n",
    // pursuit with six and four infrared sensors from far starts, every
    // kind of obstacle scattered
    "N2 B4 C1\n6 o l c M L3 H3 F10\n4 o l a g8 q90 M L3 H3 F11\nG1 R0\ne2 s30 n0.05 B A C w1\n\n",
    // the first target area's bearing on the wide sector camera (function
    // 21, which scores nothing), e-modularity, input-output units, scattered
    // target areas and a start on the first one
    "N1 B4 C1\n8 p a g4 q60 D P2 M L3 H4 F21\nG1 R0\ne2 s30 L2 F o w1\n\n",
};

constexpr int simulation_configuration_count = 8;
static_assert(sizeof simulation_configurations / sizeof simulation_configurations[0] == 8,
              "the first byte's low three bits pick a configuration");

// The four sample tables and the motor table of the model, made once.
inline const sample_tables& model_tables()
{
    static const sample_tables* tables = [] {
        auto* t = new sample_tables;
        fill_model_tables(*t);
        return t;
    }();
    return *tables;
}

// One configured experiment and its arena as configured, which every input
// starts from so that an input always runs the same way.
struct simulation_setup {
    std::unique_ptr<experiment> ex;
    std::unique_ptr<arena> start;
};

inline void run_simulation(const uint8_t* data, size_t size)
{
    static simulation_setup setups[simulation_configuration_count];
    if (size == 0)
        return;
    const int cfg = data[0] & 7;
    const int ind = (data[0] >> 3) & 3;
    simulation_setup& s = setups[cfg];
    if (!s.ex) {
        s.ex = configured_experiment(simulation_configurations[cfg]);
        s.ex->tables = model_tables();
        s.start = std::make_unique<arena>(s.ex->ar);
    }
    experiment& ex = *s.ex;
    ex.ar = *s.start;

    write_bytes("world1.env", data + 1, size - 1);
    int nworlds = 1;
    if (load_worlds(ex.ar.worlds, nworlds, "world1.env") != 1)
        return;
    evaluate(ex, 0, 0, ind, auto_opponent);

    require(std::isfinite(ex.gs.popfit[0][ind]), "fitness");
    for (int q = 0; q < ex.par.npops; ++q) {
        const individual& r = ex.ar.pind[q];
        require(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.dir), "pose");
        require(std::isfinite(r.fitness), "fitness");
    }
    // The input vector holds the last robot sensed.
    for (int k = 0; k < ex.ar.pind[ex.par.npops - 1].layer_descp[0]; ++k)
        require(std::isfinite(ex.ar.inputs[k]), "inputs");
}

inline const reader_entry simulation_entry = {"simulation", run_simulation};

} // namespace fuzz
