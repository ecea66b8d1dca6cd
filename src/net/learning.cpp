#include "net/learning.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr float no_target = -999.0f;

// Reports the window's mean as one line of "<popn>.err"; a file that cannot
// be opened loses the line and the run goes on.
void append_error_line(const individual& ind, int step)
{
    char name[32];
    std::snprintf(name, sizeof name, "%d.err", ind.popn);
    std::FILE* f = std::fopen(name, "a");
    if (!f)
        return;
    std::fprintf(f, "%d\t1\t%.3f\n", step, ind.error_mean);
    std::fclose(f);
}

} // namespace

void teach_step(individual& ind, int step, int saveerror, float learnrate)
{
    if (ind.autoteach != 1 || ind.nlayers < 1)
        return;
    const int window = saveerror > 0 ? saveerror : 100;

    // Network 2's outputs are the targets of network 1.
    const int last = ind.nlayers - 1;
    const int outputs = ind.layer_descp[last];
    const float* taught = ind.layerp2[last].data();
    for (int t = 0; t < outputs && t < max_output_units; ++t)
        ind.teach[t] = taught[t];

    backprop(ind, ind.teach, learnrate);

    ind.error_sum += static_cast<double>(ind.error);
    ind.error_count += 1;
    // The count carries over between evaluations, so a window made smaller
    // in the meantime must still close.
    if (ind.error_count >= window) {
        ind.error_mean = ind.error_sum / ind.error_count;
        ind.error_count = 0;
        ind.error_sum = 0.0;
        if (saveerror > 0)
            append_error_line(ind, step);
    }
}

void backprop(individual& ind, const float* targets, float learnrate)
{
    if (ind.nlayers < 1)
        return;
    const int last = ind.nlayers - 1;

    // Output deltas and the squared error.
    {
        const int outputs = ind.layer_descp[last];
        const float* a = ind.layerp[last].data();
        float* delta = ind.deltap[last].data();
        float error = 0.0f;
        for (int t = 0; t < outputs; ++t) {
            const float d = targets[t] == no_target ? 0.0f : targets[t] - a[t];
            delta[t] = (1.0f - a[t]) * d * a[t];
            error += d * d;
        }
        ind.error = error;
    }

    // Hidden deltas, from the weights as they were in the forward pass:
    // nothing is updated until every delta is known.
    for (int n = last - 1; n >= 1; --n) {
        const int units = ind.layer_descp[n];
        const int above = ind.layer_descp[n + 1];
        const float* a = ind.layerp[n].data();
        const float* w = ind.weightp[n].data();
        const float* delta_above = ind.deltap[n + 1].data();
        float* delta = ind.deltap[n].data();
        for (int u = 0; u < units; ++u) {
            double sum = 0.0;
            for (int t = 0; t < above; ++t)
                sum += static_cast<double>(w[static_cast<size_t>(t) * units + u]) * delta_above[t];
            delta[u] = (1.0f - a[u]) * a[u] * static_cast<float>(sum);
        }
    }

    // Weight and bias updates, output layer first.
    for (int n = last; n >= 1; --n) {
        const int units = ind.layer_descp[n];
        const int below = ind.layer_descp[n - 1];
        const float* a = ind.layerp[n - 1].data();
        const float* delta = ind.deltap[n].data();
        float* w = ind.weightp[n - 1].data();
        float* bias = ind.biasp[n].data();
        for (int t = 0; t < units; ++t) {
            const float b = delta[t] * learnrate;
            float* row = w + static_cast<size_t>(t) * below;
            for (int f = 0; f < below; ++f)
                row[f] += a[f] * b;
            bias[t] += b;
        }
    }
}

void hebbian_update(individual& ind)
{
    if (ind.hebbian != 1)
        return;
    for (int i = 0; i + 1 < ind.nlayers; ++i) {
        const int from = ind.layer_descp[i];
        const int to = ind.layer_descp[i + 1];
        const float* pre = ind.layerp[i].data();
        const float* post = ind.layerp[i + 1].data();
        float* w = ind.weightp[i].data();
        const int* rules = ind.wrules[i].data();
        const float* rates = ind.wrates[i].data();
        for (int j = 0; j < to; ++j) {
            for (int k = 0; k < from; ++k) {
                const size_t e = static_cast<size_t>(j) * from + k;
                // The rules work on the magnitude; the gene's sign is put back.
                float v = w[e];
                const bool marked = v <= 0.0f;
                if (marked)
                    v = -v;
                v = v + rates[e] * hebb_rule(rules[e], pre[k], post[j], v);
                w[e] = marked ? -v : v;
            }
        }
    }
}

float hebb_rule(int rule, float pre, float post, float w)
{
    switch (rule) {
    case 0:
        return (1.0f - w) * post * pre;
    case 1:
        return ((1.0f - w) * post + w * (post - 1.0f)) * pre;
    case 2:
        return ((1.0f - w) * pre + w * (pre - 1.0f)) * post;
    case 3: {
        // Correlation: towards 1 when pre and post agree, towards 0 when not.
        const float x = 2.0f * (2.0f * (1.0f - std::fabs(pre - post)) - 1.0f);
        const float c = static_cast<float>(std::tanh(static_cast<double>(x)));
        return c > 0.0f ? c * (1.0f - w) : c * w;
    }
    default:
        return 0.0f;
    }
}
