#include "net/learning.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr float no_target = -999.0f;

// Four floats side by side, for the loops over a matrix row.
typedef float float4 __attribute__((vector_size(16)));
typedef int32_t int4 __attribute__((vector_size(16)));
typedef double double2 __attribute__((vector_size(16)));

template <typename V, typename T> inline V load4(const T* p)
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Reports the window's mean as one line of "<popn>.err", the file opened
// for appending and closed again for every line; a file that cannot be
// opened loses the line and the run goes on. Plain descriptor calls: a
// stream would allocate in the middle of a cycle and cost two more system
// calls per line.
void append_error_line(const individual& ind, int step)
{
    char name[32];
    std::snprintf(name, sizeof name, "%d.err", ind.popn);
    char line[400]; // the longest double in %.3f, whole
    const int n = std::snprintf(line, sizeof line, "%d\t1\t%.3f\n", step, ind.error_mean);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof line)
        return;
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    size_t left = static_cast<size_t>(n);
    const char* p = line;
    while (left > 0) {
        const ssize_t w = ::write(fd, p, left);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            break;
        p += w;
        left -= static_cast<size_t>(w);
    }
    ::close(fd);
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
        // two units side by side, each sum still in the order of the units above
        int u = 0;
        for (; u + 2 <= units; u += 2) {
            double2 sum = {0.0, 0.0};
            for (int t = 0; t < above; ++t) {
                const float* wt = w + static_cast<size_t>(t) * units + u;
                const double2 wu = {static_cast<double>(wt[0]), static_cast<double>(wt[1])};
                sum += wu * static_cast<double>(delta_above[t]);
            }
            delta[u] = (1.0f - a[u]) * a[u] * static_cast<float>(sum[0]);
            delta[u + 1] = (1.0f - a[u + 1]) * a[u + 1] * static_cast<float>(sum[1]);
        }
        for (; u < units; ++u) {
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
            const float4 b4 = {b, b, b, b};
            int f = 0;
            for (; f + 4 <= below; f += 4) {
                const float4 next = load4<float4>(row + f) + load4<float4>(a + f) * b4;
                std::memcpy(row + f, &next, sizeof next);
            }
            for (; f < below; ++f)
                row[f] += a[f] * b;
            bias[t] += b;
        }
    }
}

namespace {

// float(tanh(x)) for |x| up to 2 from a table of Taylor polynomials
// (degree 6 at every 1/128; the error is below 1e-13 of the value). When
// the value is that near to the middle between two floats, the library's
// own result could round the other way: the library decides. Elsewhere
// both round to the same float, so the results are the library's bit for
// bit (the test tries every float of the range).
struct tanh_table {
    static constexpr int steps = 128; // per unit of x
    static constexpr int entries = 2 * steps + 1;
    double c[entries][7];
    tanh_table()
    {
        for (int i = 0; i < entries; ++i) {
            const double t = std::tanh(static_cast<double>(i) / steps);
            const double t2 = t * t;
            const double s = 1.0 - t2;
            // the derivatives of tanh as polynomials in t, over k!
            c[i][0] = t;
            c[i][1] = s;
            c[i][2] = -2.0 * t * s / 2.0;
            c[i][3] = s * (6.0 * t2 - 2.0) / 6.0;
            c[i][4] = t * s * (16.0 - 24.0 * t2) / 24.0;
            c[i][5] = s * (16.0 - 120.0 * t2 + 120.0 * t2 * t2) / 120.0;
            c[i][6] = s * t * (-272.0 + 960.0 * t2 - 720.0 * t2 * t2) / 720.0;
        }
    }
};

const tanh_table tanh_poly;

// Inline in the rule's loop; the polynomial in Estrin's order, so that its
// terms overlap instead of waiting one for the other.
[[gnu::always_inline]] inline float tanh_inline(float x)
{
    const double d = std::fabs(static_cast<double>(x));
    // Below 2^-13 tanh(x) lies within half a float of x (zeros and
    // subnormals included).
    if (d < 0x1p-13)
        return x;
    if (!(d <= 2.0))
        return static_cast<float>(std::tanh(static_cast<double>(x)));
    const int i = static_cast<int>(d * tanh_table::steps);
    const double h = d - static_cast<double>(i) / tanh_table::steps;
    const double y = poly6(tanh_poly.c[i], h);
    if (near_float_midpoint(y))
        return static_cast<float>(std::tanh(static_cast<double>(x)));
    return std::copysign(static_cast<float>(y), x);
}

} // namespace

float float_tanh(float x) { return tanh_inline(x); }

namespace {

// The four rules, each the same expression as its case in hebb_rule.
// (F: a float, or four side by side.)
struct rule0 {
    template <typename F> static F change(F pre, F post, F w) { return (1.0f - w) * post * pre; }
};
struct rule1 {
    template <typename F> static F change(F pre, F post, F w) { return ((1.0f - w) * post + w * (post - 1.0f)) * pre; }
};
struct rule2 {
    template <typename F> static F change(F pre, F post, F w) { return ((1.0f - w) * pre + w * (pre - 1.0f)) * post; }
};
struct rule3 {
    static float change(float pre, float post, float w)
    {
        const float x = 2.0f * (2.0f * (1.0f - std::fabs(pre - post)) - 1.0f);
        const float c = tanh_inline(x);
        // c * (1 - w) or c * w, the factor chosen without a jump
        const float factor = c > 0.0f ? 1.0f - w : w;
        return c * factor;
    }
};

// The correlation rule's tanh for its own connections, gathered through
// the grouped indices.
inline void correlations(float* corr, const float* pre, const float* post, const int* conn, const int* from,
                         const int* to, int begin, int end)
{
    for (int n = begin; n < end; ++n) {
        const float a = pre[from[n]], b = post[to[n]];
        corr[conn[n]] = tanh_inline(2.0f * (2.0f * (1.0f - std::fabs(a - b)) - 1.0f));
    }
}

// One connection's step: every rule's change is worked out and the
// connection's own is chosen without a jump. Each change is the same
// expression as its rule's case in hebb_rule (c: the correlation rule's
// tanh); the rules work on the magnitude and the gene's sign is put back
// (a weight of 0 counts as negative).
inline float hebb_step(float pre, float post, float w, float c, int rule, float rate)
{
    const bool marked = w <= 0.0f;
    const float v = marked ? -w : w;
    const float c0 = rule0::change(pre, post, v);
    const float c1 = rule1::change(pre, post, v);
    const float c2 = rule2::change(pre, post, v);
    const float c3 = c * (c > 0.0f ? 1.0f - v : v);
    const float change = rule == 0 ? c0 : (rule == 1 ? c1 : (rule == 2 ? c2 : (rule == 3 ? c3 : 0.0f)));
    const float next = v + rate * change;
    return marked ? -next : next;
}

inline float4 as_float4(int4 v)
{
    float4 f;
    std::memcpy(&f, &v, sizeof f);
    return f;
}

inline int4 as_int4(float4 v)
{
    int4 i;
    std::memcpy(&i, &v, sizeof i);
    return i;
}

// hebb_step for four connections side by side. A negation is a flip of the
// sign bit, and the rule's change is picked by masks (a rule of none of the
// four would pick 0, as in hebb_rule).
inline float4 hebb_step4(float4 pre, float4 post, float4 w, float4 c, const int* mask, float4 rate)
{
    const int4 flip = (w <= 0.0f) & INT32_MIN;
    const float4 v = as_float4(as_int4(w) ^ flip);
    const float4 c0 = rule0::change(pre, post, v);
    const float4 c1 = rule1::change(pre, post, v);
    const float4 c2 = rule2::change(pre, post, v);
    const float4 c3 = c * (c > 0.0f ? 1.0f - v : v);
    const int4 change = (as_int4(c0) & load4<int4>(mask)) | (as_int4(c1) & load4<int4>(mask + 4)) |
                        (as_int4(c2) & load4<int4>(mask + 8)) | (as_int4(c3) & load4<int4>(mask + 12));
    const float4 next = v + rate * as_float4(change);
    return as_float4(as_int4(next) ^ flip);
}

// One row of the matrix (receiving unit with activation b), four
// connections at a time.
inline void update_row(float* w, const float* rates, const int* rules, const int* masks, const float* corr,
                       const float* pre, float b, int from)
{
    const float4 b4 = {b, b, b, b};
    int k = 0;
    for (; k + 4 <= from; k += 4) {
        const float4 next = hebb_step4(load4<float4>(pre + k), b4, load4<float4>(w + k), load4<float4>(corr + k),
                                       masks + 4 * k, load4<float4>(rates + k));
        std::memcpy(w + k, &next, sizeof next);
    }
    for (; k < from; ++k)
        w[k] = hebb_step(pre[k], b, w[k], corr[k], rules[k], rates[k]);
}

} // namespace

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
        const float* rates = ind.wrates[i].data();
        // Each weight's step reads only the activations and its own
        // magnitude, so the order of the steps does not matter.
        if (ind.hebb_grouped) {
            const int* end = ind.hebb_end[i];
            float* corr = ind.hebb_corr[i].data();
            correlations(corr, pre, post, ind.hebb_conn[i].data(), ind.hebb_pre[i].data(), ind.hebb_post[i].data(),
                         end[2], end[3]);
            const int* rules = ind.wrules[i].data();
            const int* masks = ind.hebb_mask[i].data();
            if (from % 4 == 0) {
                // rows of whole fours: one loop over the matrix, four at a time
                const size_t n = static_cast<size_t>(from) * to;
                int j = 0, k = 0;
                for (size_t e = 0; e < n; e += 4) {
                    const float b = post[j];
                    const float4 b4 = {b, b, b, b};
                    const float4 next = hebb_step4(load4<float4>(pre + k), b4, load4<float4>(w + e),
                                                   load4<float4>(corr + e), masks + 4 * e, load4<float4>(rates + e));
                    std::memcpy(w + e, &next, sizeof next);
                    k += 4;
                    if (k == from) {
                        k = 0;
                        ++j;
                    }
                }
                continue;
            }
            for (int j = 0; j < to; ++j) {
                const size_t row = static_cast<size_t>(j) * from;
                update_row(w + row, rates + row, rules + row, masks + 4 * row, corr + row, pre, post[j], from);
            }
            continue;
        }
        const int* rules = ind.wrules[i].data();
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
        return rule0::change(pre, post, w);
    case 1:
        return rule1::change(pre, post, w);
    case 2:
        return rule2::change(pre, post, w);
    case 3:
        // Correlation: towards 1 when pre and post agree, towards 0 when not.
        return rule3::change(pre, post, w);
    default:
        return 0.0f;
    }
}
