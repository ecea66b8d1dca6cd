#include "net/individual.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "core/messages.h"

void alloc_individuals(individual pind[2])
{
    for (int p = 0; p < 2; ++p) {
        pind[p] = individual{};
        pind[p].popn = p;
    }
}

int compute_architecture(individual& ind, char* reason, int reason_size)
{
    int inputs = 0;
    if (ind.ninfrared == 4 || ind.ninfrared == 6 || ind.ninfrared == 8)
        inputs += ind.ninfrared;
    if (ind.lightfb == 1)
        inputs += 2;
    if (ind.lightsens == 1)
        inputs += 8;
    if (ind.ncamera > 0)
        inputs += ind.ncamera;
    if (ind.camera5 == 1)
        inputs += 5;
    if (ind.camera5b == 1)
        inputs += 5;
    if (ind.lightbarrier == 1)
        inputs += 1;
    if (ind.ground == 1)
        inputs += 1;
    if (ind.battery == 1)
        inputs += 1;
    if (ind.motmemory == 1)
        inputs += 2;
    if (ind.elman == 1)
        inputs += ind.nhiddens;
    if (ind.ninout > 0)
        inputs += ind.ninout;

    int outputs = 0;
    if (ind.wheels == 1)
        outputs += 2;
    if (ind.gripper == 1)
        outputs += 2;
    if (ind.ninout > 0)
        outputs += ind.ninout;
    ind.noutputs = outputs;
    if (ind.emodularity == 2)
        outputs *= 2;

    // Every fixed array must hold what the configuration asks for.
    if (ind.nlayers < 1 || ind.nlayers > max_layers) {
        std::snprintf(reason, reason_size, "number of layers <%d> outside 1..%d", ind.nlayers, max_layers);
        return -1;
    }
    if (inputs > max_inputs) {
        std::snprintf(reason, reason_size, "too many inputs <%d>, at most %d", inputs, max_inputs);
        return -1;
    }
    if (outputs > max_output_units) {
        std::snprintf(reason, reason_size, "too many output units <%d>, at most %d", outputs, max_output_units);
        return -1;
    }
    if (ind.nhiddens < 0) {
        std::snprintf(reason, reason_size, "negative number of hiddens <%d>", ind.nhiddens);
        return -1;
    }
    if (ind.ncamera > camera_receptors) {
        std::snprintf(reason, reason_size, "too many camera receptors <%d>, at most %d", ind.ncamera, camera_receptors);
        return -1;
    }

    for (int i = 0; i < max_layers; ++i)
        ind.layer_descp[i] = 0;
    ind.layer_descp[0] = inputs;
    for (int i = 1; i < ind.nlayers - 1; ++i)
        ind.layer_descp[i] = ind.nhiddens;
    ind.layer_descp[ind.nlayers - 1] = outputs;

    ind.nweights = 0;
    ind.nunits = 0;
    for (int i = 0; i < ind.nlayers; ++i) {
        ind.nunits += ind.layer_descp[i];
        if (i + 1 < ind.nlayers)
            ind.nweights += ind.layer_descp[i] * ind.layer_descp[i + 1];
    }
    ind.ngenes = ind.nweights + ind.nunits + 1;
    if (has_net2(ind))
        ind.ngenes *= 2;
    return 0;
}

namespace {

// The pointer tables are inline arrays; only the per-layer arrays can fail.
template <typename T> void size_layers(std::vector<T>* arrays, int count, const int* sizes, const char* layer_message)
{
    try {
        for (int i = 0; i < count; ++i)
            arrays[i].assign(static_cast<size_t>(sizes[i]), T{});
    } catch (const std::bad_alloc&) {
        show_error(layer_message);
    }
}

} // namespace

void alloc_networks(individual& ind)
{
    const int layers = ind.nlayers;
    int matrix_sizes[max_layers - 1] = {};
    for (int i = 0; i + 1 < layers; ++i)
        matrix_sizes[i] = ind.layer_descp[i] * ind.layer_descp[i + 1];

    size_layers(ind.layerp, layers, ind.layer_descp, "System error: lp malloc");
    size_layers(ind.biasp, layers, ind.layer_descp, "System error: bp malloc");
    size_layers(ind.weightp, layers - 1, matrix_sizes, "System error: wp malloc");
    size_layers(ind.deltap, layers, ind.layer_descp, "System error: dp malloc");
    size_layers(ind.wrules, layers - 1, matrix_sizes, "System error: wrules-gpi malloc");
    size_layers(ind.wrates, layers - 1, matrix_sizes, "System error: wrates-lp malloc");
    size_layers(ind.brules, layers, ind.layer_descp, "System error: gpi-rules");
    size_layers(ind.brates, layers, ind.layer_descp, "System error: bp-rates");
    size_layers(ind.hebb_conn, layers - 1, matrix_sizes, "System error: wrules-gpi malloc");
    size_layers(ind.hebb_pre, layers - 1, matrix_sizes, "System error: wrules-gpi malloc");
    size_layers(ind.hebb_post, layers - 1, matrix_sizes, "System error: wrules-gpi malloc");
    size_layers(ind.hebb_corr, layers - 1, matrix_sizes, "System error: wrules-gpi malloc");
    int mask_sizes[max_layers - 1] = {};
    for (int i = 0; i + 1 < layers; ++i)
        mask_sizes[i] = 4 * matrix_sizes[i];
    size_layers(ind.hebb_mask, layers - 1, mask_sizes, "System error: wrules-gpi malloc");
    ind.hebb_grouped = false;
    if (has_net2(ind)) {
        size_layers(ind.layerp2, layers, ind.layer_descp, "System error: lp malloc");
        size_layers(ind.weightp2, layers - 1, matrix_sizes, "System error: wp malloc");
        size_layers(ind.biasp2, layers, ind.layer_descp, "System error: bp malloc");
    }
    for (int k = 0; k < max_output_units; ++k)
        ind.teach[k] = -999.0f;
}

namespace {

// The library's logistic in double, rounded to float.
inline float library_logistic(float x) { return static_cast<float>(1.0 / (1.0 + std::exp(-static_cast<double>(x)))); }

// float(1 / (1 + exp(-x))) for x in [-10, 10] from a table of Taylor
// polynomials (degree 6 at every 1/32; the error is below 1e-13 of the
// value). Where the value is that near to the middle between two floats,
// the library's own result could round the other way: the library decides.
// Elsewhere both round to the same float, so the results are the library's
// bit for bit (the test tries every float of the range).
struct logistic_table {
    static constexpr int steps = 32; // per unit of x
    static constexpr int entries = 20 * steps + 1;
    static constexpr int degree = 6;
    double c[entries][degree + 1];
    logistic_table()
    {
        // The k-th derivative of the logistic s is a polynomial p[k] in s:
        // p[0] = s, p[k + 1] = p[k]' * s * (1 - s).
        double p[degree + 1][degree + 2] = {};
        p[0][1] = 1.0;
        for (int k = 0; k < degree; ++k)
            for (int j = 1; j <= k + 1; ++j) {
                const double d = j * p[k][j]; // of s^(j-1)
                p[k + 1][j] += d;
                p[k + 1][j + 1] -= d;
            }
        for (int i = 0; i < entries; ++i) {
            const double s = 1.0 / (1.0 + std::exp(-(static_cast<double>(i) / steps - 10.0)));
            double factorial = 1.0;
            for (int k = 0; k <= degree; ++k) {
                if (k > 0)
                    factorial *= k;
                double v = 0.0;
                for (int j = degree + 1; j >= 0; --j)
                    v = v * s + p[k][j];
                c[i][k] = v / factorial;
            }
        }
    }
};

const logistic_table logistic_poly;

// Every unit of every cycle goes through here; the polynomial in Estrin's
// order, so that its terms overlap instead of waiting one for the other.
inline float fast_logistic(float x)
{
    const double d = static_cast<double>(x);
    if (!(std::fabs(d) <= 10.0))
        return library_logistic(x);
    const int i = static_cast<int>((d + 10.0) * logistic_table::steps);
    const double h = d - (static_cast<double>(i) / logistic_table::steps - 10.0);
    const double y = poly6(logistic_poly.c[i], h);
    // y is at least 4.5e-5: a normal float
    if (near_float_midpoint(y))
        return library_logistic(x);
    return static_cast<float>(y);
}

// Two doubles side by side.
typedef double double2 __attribute__((vector_size(16)));

// A unit's clamped net input: the weighted sum in single precision plus
// the bias, clamped to [-10, 10].
inline float net_input(double sum, float bias)
{
    float net = static_cast<float>(sum);
    net = net + bias;
    if (net < -10.0f)
        net = -10.0f;
    else if (net > 10.0f)
        net = 10.0f;
    return net;
}

// n units of a layer side by side: each sum still adds its terms in input
// order, but the n chains of additions overlap, two to a register.
template <int n> inline void unit_block(const float* w, int from, const float* a, const float* b, float* out)
{
    static_assert(n % 2 == 0, "units in pairs");
    double2 sum[n / 2] = {};
    for (int f = 0; f < from; ++f) {
        const double af = a[f];
        for (int j = 0; j < n / 2; ++j) {
            const double2 wf = {static_cast<double>(w[2 * j * from + f]),
                                static_cast<double>(w[(2 * j + 1) * from + f])};
            sum[j] += wf * af;
        }
    }
    for (int j = 0; j < n / 2; ++j) {
        out[2 * j] = fast_logistic(net_input(sum[j][0], b[2 * j]));
        out[2 * j + 1] = fast_logistic(net_input(sum[j][1], b[2 * j + 1]));
    }
}

inline void one_unit(const float* w, int from, const float* a, const float* b, float* out)
{
    double sum = 0.0;
    for (int f = 0; f < from; ++f)
        sum += static_cast<double>(w[f]) * a[f];
    *out = fast_logistic(net_input(sum, *b));
}

void forward(const int* layer_descp, int nlayers, std::vector<float>* layer, const std::vector<float>* weight,
             const std::vector<float>* bias)
{
    for (int i = 0; i + 1 < nlayers; ++i) {
        const int from = layer_descp[i];
        const int to = layer_descp[i + 1];
        const float* a = layer[i].data();
        const float* w = weight[i].data();
        const float* b = bias[i + 1].data();
        float* out = layer[i + 1].data();
        int t = 0;
        for (; t + 4 <= to; t += 4)
            unit_block<4>(w + static_cast<size_t>(t) * from, from, a, b + t, out + t);
        for (; t + 2 <= to; t += 2)
            unit_block<2>(w + static_cast<size_t>(t) * from, from, a, b + t, out + t);
        for (; t < to; ++t)
            one_unit(w + static_cast<size_t>(t) * from, from, a, b + t, out + t);
    }
}

} // namespace

float logistic(float x) { return fast_logistic(x); }

void forward_net1(individual& ind) { forward(ind.layer_descp, ind.nlayers, ind.layerp, ind.weightp, ind.biasp); }

void forward_net2(individual& ind) { forward(ind.layer_descp, ind.nlayers, ind.layerp2, ind.weightp2, ind.biasp2); }

void reset_net(individual& ind)
{
    for (int i = 0; i < ind.nlayers; ++i)
        for (float& v : ind.layerp[i])
            v = 0.0f;
    int outputs = ind.nlayers > 0 ? ind.layer_descp[ind.nlayers - 1] : 0;
    for (int k = 0; k < outputs && k < max_output_units; ++k)
        ind.teach[k] = -999.0f;
    if (has_net2(ind))
        for (int i = 0; i < ind.nlayers; ++i)
            for (float& v : ind.layerp2[i])
                v = 0.0f;
}
