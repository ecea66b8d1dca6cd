// The input vector as both robots build it: the simulated one while it
// senses, the real one from its readings. The blocks they share, in the
// input layer's order; what differs (the cameras, the gripper's barrier,
// the ground, the battery) each robot adds itself between them.
#pragma once

#include <cstring>
#include <vector>

#include "net/individual.h"

// Appends to the input vector, never past its end.
struct input_writer {
    float* in;
    int n = 0;
    void put(float v)
    {
        if (n < max_inputs)
            in[n] = v;
        ++n;
    }
    // Eight values as eight puts would append them, in one copy when all fit.
    void put8(const float* v)
    {
        if (n >= 0 && n <= max_inputs - 8) {
            std::memcpy(in + n, v, 8 * sizeof(float));
            n += 8;
        } else {
            for (int k = 0; k < 8; ++k)
                put(v[k]);
        }
    }
};

// Effective output c of the previous cycle; 0 for an output the network
// does not have.
inline float previous_output(const individual& ind, int c, int* selmodule)
{
    if (c < 0 || c >= ind.noutputs || ind.nlayers < 1)
        return 0.0f;
    size_t need = static_cast<size_t>(ind.noutputs) * (ind.emodularity == 2 ? 2 : 1);
    if (ind.layerp[ind.nlayers - 1].size() < need)
        return 0.0f;
    if (ind.emodularity == 2 && ind.layerp2[ind.nlayers - 1].size() < need)
        return 0.0f;
    return effective_output(ind, c, selmodule);
}

// Four infrared inputs average the two pairs of each side's front and back.
inline void put_infrared(input_writer& out, const individual& ind)
{
    if (ind.ninfrared == 4) {
        out.put(static_cast<float>((ind.ir[0] + ind.ir[1]) * 0.5));
        out.put(ind.ir[2]);
        out.put(ind.ir[3]);
        out.put(static_cast<float>((ind.ir[4] + ind.ir[5]) * 0.5));
    } else if (ind.ninfrared == 8) {
        out.put8(ind.ir);
    } else if (ind.ninfrared == 6) {
        for (int k = 0; k < 6; ++k)
            out.put(ind.ir[k]);
    }
}

inline void put_light(input_writer& out, const individual& ind)
{
    if (ind.lightfb == 1) {
        out.put(ind.light_act[2]);
        out.put(ind.light_act[6]);
    }
    if (ind.lightsens == 1)
        out.put8(ind.light_act);
}

// What the network did in the previous cycle: the motor outputs (when
// motor_memory), the context units, the extra outputs fed back.
inline void put_recurrent(input_writer& out, const individual& ind, bool motor_memory, int* selmodule)
{
    if (motor_memory) {
        out.put(previous_output(ind, 0, selmodule));
        out.put(previous_output(ind, 1, selmodule));
    }
    if (ind.elman == 1 && ind.nlayers > 2) {
        const std::vector<float>& hidden = ind.layerp[1];
        for (int i = 0; i < ind.layer_descp[1]; ++i)
            out.put(ind.cycle == 0 || i >= static_cast<int>(hidden.size()) ? 0.0f : hidden[i]);
    }
    if (ind.ninout > 0) {
        const int base = 2 * (ind.wheels + ind.gripper);
        for (int e = 0; e < ind.ninout; ++e)
            out.put(previous_output(ind, base + e, selmodule));
    }
}

// Inputs nothing filled (context units without a hidden layer) read 0, not
// what the other robot left in the vector.
inline void clear_rest(const input_writer& out, const individual& ind)
{
    for (int k = out.n; k < ind.layer_descp[0] && k < max_inputs; ++k)
        out.in[k] = 0.0f;
}
