// The individual record: one per population. It holds the population's
// architecture flags (pop_params, the pop section of the configuration), its networks,
// and the robot's state during a lifetime. The network of the individual
// under evaluation is decoded into it from its genome.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/params.h"

constexpr int max_layers = 10;
constexpr int max_inputs = 200;
constexpr int max_output_units = 50;
constexpr int camera_receptors = 32;

struct individual : pop_params {
    // architecture
    int layer_descp[max_layers] = {}; // units per layer
    int nweights = 0;
    int nunits = 0;
    int ngenes = 0;

    // network 1; vectors sized once by alloc_networks
    std::vector<float> layerp[max_layers];      // activations, layer_descp[i] each
    std::vector<float> deltap[max_layers];      // back-propagation deltas
    std::vector<float> weightp[max_layers - 1]; // units(i+1) x units(i): entry t * units(i) + f
    std::vector<float> biasp[max_layers];
    std::vector<int> wrules[max_layers - 1];   // Hebbian rule 0..3 per weight
    std::vector<float> wrates[max_layers - 1]; // Hebbian rate per weight
    std::vector<int> brules[max_layers];
    std::vector<float> brates[max_layers];
    // Network 1's connections grouped by Hebbian rule when decoded, so the
    // update runs one loop per rule with no branch per connection: entry n
    // of layer i is matrix entry hebb_conn[i][n] (sending unit hebb_pre,
    // receiving unit hebb_post); rule r's run ends at hebb_end[i][r].
    // Valid only while hebb_grouped is set (rules written by hand are not
    // grouped: the update then reads wrules).
    std::vector<int> hebb_conn[max_layers - 1];
    std::vector<int> hebb_pre[max_layers - 1];
    std::vector<int> hebb_post[max_layers - 1];
    int hebb_end[max_layers - 1][4] = {};
    // For the four-wide step over a row: the four connections from matrix
    // entry e (a multiple of 4 past the row's start) find rule r's masks
    // (all ones where the connection has rule r) at 4 e + 4 r.
    std::vector<int> hebb_mask[max_layers - 1];
    bool hebb_grouped = false;
    // The correlation rule's tanh per connection, written by the update for
    // that rule's connections before the pass over the whole matrix.
    std::vector<float> hebb_corr[max_layers - 1];
    // network 2, only with autoteach 1 or emodularity 2
    std::vector<float> layerp2[max_layers];
    std::vector<float> weightp2[max_layers - 1];
    std::vector<float> biasp2[max_layers];

    float teach[max_output_units] = {}; // -999.0: no target for that output
    int noutputs = 0;                   // actuator outputs of one module

    float view[360] = {}; // camera scene, 320 pixels over 360 degrees
    float camera_act[camera_receptors] = {};
    int camera_peak = 0;
    double camera_contrast = 0.0;

    // robot state
    float x = 0.0f, y = 0.0f;
    double dir = 0.0; // degrees, counter-clockwise from x
    float oldx = 0.0f, oldy = 0.0f;
    double olddir = 0.0;
    float speed_left = 0.0f, speed_right = 0.0f;
    int carrying = 0;
    float old_pickup = 0.0f;
    float barrier = 0.0f;

    double fitness = 0.0;
    double epoch_fitness = 0.0;
    double cycle_fitness = 0.0;
    float energy = 0.0f;
    float error = 0.0f;
    double error_sum = 0.0;
    int error_count = 0;
    double error_mean = 0.0;
    int popn = 0;
    int cycle = 0;
    int lifecycles = 0;
    int current_ind = 0;
    float ir[8] = {};
    float light_act[8] = {};
    float ground_act = 0.0f;
};

// True when the record has a second network.
inline bool has_net2(const individual& ind) { return ind.autoteach == 1 || ind.emodularity == 2; }

// Units of the output layer: noutputs, doubled under e-modularity.
inline int output_units(const individual& ind) { return ind.layer_descp[ind.nlayers > 0 ? ind.nlayers - 1 : 0]; }

// Two fresh records, popn 0 and 1.
void alloc_individuals(individual pind[2]);

// Layer sizes, weights, units and genome length from the pop flags.
// Returns 0, or fills reason with the limit that the configuration
// exceeds (more than 200 inputs, 50 output units, 10 layers, ...).
int compute_architecture(individual& ind, char* reason, int reason_size);

// Sizes every network array once; failures go through show_error.
void alloc_networks(individual& ind);

void forward_net1(individual& ind);
void forward_net2(individual& ind);

// True when y, a double in the range of normal floats, lies within 2^-35
// of its power of two from the middle between two floats: a value off by
// that little could round to the other one. From the bits alone: the
// float's last bit is bit 29 of the double's, and the middle is where the
// 29 bits below read 2^28.
inline bool near_float_midpoint(double y)
{
    uint64_t bits;
    std::memcpy(&bits, &y, sizeof bits);
    const uint64_t below = bits & ((uint64_t{1} << 29) - 1);
    return below - ((uint64_t{1} << 28) - (uint64_t{1} << 17)) < (uint64_t{1} << 18);
}

// c[0] + c[1] h + ... + c[6] h^6, as the fast logistic and tanh evaluate
// their tables' polynomials.
inline double poly6(const double* c, double h)
{
    const double h2 = h * h;
    const double low = c[0] + c[1] * h;
    const double mid = c[2] + c[3] * h;
    const double high = (c[4] + c[5] * h) + c[6] * h2;
    return low + h2 * (mid + h2 * high);
}

// A unit's activation from its clamped net input:
// static_cast<float>(1.0 / (1.0 + std::exp(-static_cast<double>(x)))), the
// same float for every x, faster for x in [-10, 10].
float logistic(float x);

// Effective output c through the e-modularity selector; the module chosen
// goes to *selmodule when given. An output the network does not have reads 0.
// Inline: the lifetime loop reads the wheel outputs every cycle.
inline float effective_output(const individual& ind, int c, int* selmodule = nullptr)
{
    // An output the network does not have reads 0 (a run needing one is
    // refused before it starts; this keeps every read within the layer).
    if (c < 0 || c >= ind.noutputs || ind.nlayers < 1) {
        if (selmodule)
            *selmodule = 0;
        return 0.0f;
    }
    const std::vector<float>& out = ind.layerp[ind.nlayers - 1];
    const std::size_t need = static_cast<std::size_t>(ind.noutputs) * (ind.emodularity == 2 ? 2 : 1);
    if (out.size() < need || (ind.emodularity == 2 && ind.layerp2[ind.nlayers - 1].size() < need)) {
        if (selmodule)
            *selmodule = 0;
        return 0.0f;
    }
    int module = 0;
    if (ind.emodularity == 2) {
        const std::vector<float>& selector = ind.layerp2[ind.nlayers - 1];
        if (selector[ind.noutputs + c] > selector[c])
            module = 1;
    }
    if (selmodule)
        *selmodule = module;
    return out[module * ind.noutputs + c];
}

// Start of an epoch: activations to 0, teaching targets to -999.0.
void reset_net(individual& ind);
