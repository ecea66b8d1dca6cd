#include "net/learning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/random.h"
#include "net/decode.h"
#include "net/individual.h"
#include "net/every_float.h"
#include "support/support.h"

namespace {

struct net_shape {
    int ninfrared = 0;
    int wheels = 0;
    int ninout = 0;
    int nhiddens = 0;
    int nlayers = 2;
    int autoteach = 0;
    int hebbian = 0;
};

// A record sized as the configuration would size it; every weight, bias and
// activation starts at 0.
individual make_net(const net_shape& s)
{
    individual ind{};
    ind.ninfrared = s.ninfrared;
    ind.wheels = s.wheels;
    ind.ninout = s.ninout;
    ind.nhiddens = s.nhiddens;
    ind.nlayers = s.nlayers;
    ind.autoteach = s.autoteach;
    ind.hebbian = s.hebbian;
    char reason[128] = "";
    EXPECT_EQ(compute_architecture(ind, reason, sizeof reason), 0) << reason;
    alloc_networks(ind);
    return ind;
}

// One input, one output, no hidden layer; network 2 for teaching.
individual make_teacher_pair()
{
    net_shape s;
    s.ninout = 1;
    s.autoteach = 1;
    individual ind = make_net(s);
    ind.layerp[0] = {0.5f};
    ind.layerp[1] = {0.5f};
    ind.weightp[0] = {0.25f};
    return ind;
}

// Target of step s in the file tests: the error is (k / 16)^2, k = s mod 8.
void set_step_target(individual& ind, int s) { ind.layerp2[1][0] = 0.5f + 0.0625f * static_cast<float>(s % 8); }

} // namespace

TEST(backprop, identical_networks_learn_nothing)
{
    net_shape s;
    s.ninout = 2;
    s.nhiddens = 3;
    s.nlayers = 3;
    s.autoteach = 1;
    individual ind = make_net(s);
    ind.weightp[0] = {0.5f, -1.0f, 2.0f, 0.25f, -0.75f, 1.5f};
    ind.weightp[1] = {-2.0f, 1.0f, 0.5f, 3.0f, -0.5f, 0.125f};
    ind.biasp[1] = {0.1f, -0.2f, 0.3f};
    ind.biasp[2] = {-0.4f, 0.5f};
    for (int i = 0; i < 2; ++i)
        ind.weightp2[i] = ind.weightp[i];
    for (int i = 0; i < 3; ++i)
        ind.biasp2[i] = ind.biasp[i];
    ind.layerp[0] = {0.3f, 0.9f};
    ind.layerp2[0] = ind.layerp[0];
    forward_net1(ind);
    forward_net2(ind);

    const individual before = ind;
    teach_step(ind, 0, 0, 0.5f);

    EXPECT_EQ(ind.error, 0.0f);
    EXPECT_EQ(ind.error_sum, 0.0);
    EXPECT_EQ(ind.error_count, 1);
    EXPECT_EQ(ind.teach[0], ind.layerp2[2][0]);
    EXPECT_EQ(ind.teach[1], ind.layerp2[2][1]);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(ind.weightp[i], before.weightp[i]) << "matrix " << i;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ind.biasp[i], before.biasp[i]) << "layer " << i;
}

TEST(backprop, one_output_error_delta_and_update)
{
    net_shape s;
    s.ninout = 1;
    individual ind = make_net(s);
    ind.layerp[0] = {0.5f};
    ind.layerp[1] = {0.5f};
    ind.weightp[0] = {1.0f};
    ind.biasp[1] = {-0.25f};
    const float target = 1.0f;

    backprop(ind, &target, 0.5f);

    EXPECT_EQ(ind.error, 0.25f);
    EXPECT_EQ(ind.deltap[1][0], 0.125f);
    // b = 0.125 x 0.5; the weight moves by the input's activation times b.
    EXPECT_EQ(ind.weightp[0][0], 1.0f + 0.5f * 0.0625f);
    EXPECT_EQ(ind.biasp[1][0], -0.25f + 0.0625f);
    // The input layer has no delta and its bias is not learned.
    EXPECT_EQ(ind.deltap[0][0], 0.0f);
    EXPECT_EQ(ind.biasp[0][0], 0.0f);
}

TEST(backprop, outputs_without_target_are_left_alone)
{
    net_shape s;
    s.ninout = 3;
    individual ind = make_net(s);
    ind.layerp[0] = {1.0f, 0.5f, 0.25f};
    ind.layerp[1] = {0.5f, 0.9f, 0.75f};
    ind.weightp[0] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const float targets[3] = {1.0f, -999.0f, 0.0f};

    backprop(ind, targets, 1.0f);

    // d = (0.5, none, -0.75): the error sums the squares of the two.
    EXPECT_EQ(ind.error, 0.25f + 0.5625f);
    EXPECT_EQ(ind.deltap[1][0], 0.125f);
    EXPECT_EQ(ind.deltap[1][1], 0.0f);
    EXPECT_EQ(ind.deltap[1][2], -0.140625f);
    const std::vector<float> expected = {1.125f, 2.0625f, 3.03125f, 4, 5, 6, 6.859375f, 7.9296875f, 8.96484375f};
    EXPECT_EQ(ind.weightp[0], expected);
    EXPECT_EQ(ind.biasp[1], (std::vector<float>{0.125f, 0.0f, -0.140625f}));
}

TEST(backprop, no_target_anywhere_changes_nothing)
{
    net_shape s;
    s.ninout = 2;
    s.nhiddens = 2;
    s.nlayers = 3;
    individual ind = make_net(s);
    ind.layerp[0] = {0.2f, 0.7f};
    ind.layerp[1] = {0.4f, 0.6f};
    ind.layerp[2] = {0.3f, 0.8f};
    ind.weightp[0] = {1, -1, 2, -2};
    ind.weightp[1] = {0.5f, 0.25f, -0.5f, 4};
    const individual before = ind;
    const float targets[2] = {-999.0f, -999.0f};

    backprop(ind, targets, 1.0f);

    EXPECT_EQ(ind.error, 0.0f);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(ind.weightp[i], before.weightp[i]);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ind.biasp[i], before.biasp[i]);
}

// Units (1, 2, 2, 1). Had the output weights been updated before the hidden
// deltas were taken, delta(2, 0) would be 0.25 x 2.03125 x 0.125; had the
// hidden matrix been read transposed, delta(1, 0) would be 0.0625.
TEST(backprop, every_delta_comes_from_the_weights_before_the_step)
{
    net_shape s;
    s.ninout = 1;
    s.nhiddens = 2;
    s.nlayers = 4;
    individual ind = make_net(s);
    ind.layerp[0] = {1.0f};
    ind.layerp[1] = {0.5f, 0.5f};
    ind.layerp[2] = {0.5f, 0.25f};
    ind.layerp[3] = {0.5f};
    ind.weightp[0] = {0.5f, -0.5f};
    ind.weightp[1] = {1.0f, 2.0f, 3.0f, 4.0f}; // row t: weights into hidden unit t
    ind.weightp[2] = {2.0f, 4.0f};
    const float target = 1.0f;

    backprop(ind, &target, 0.5f);

    EXPECT_EQ(ind.deltap[3], (std::vector<float>{0.125f}));
    EXPECT_EQ(ind.deltap[2], (std::vector<float>{0.0625f, 0.09375f}));
    EXPECT_EQ(ind.deltap[1], (std::vector<float>{0.0859375f, 0.125f}));

    EXPECT_EQ(ind.weightp[2], (std::vector<float>{2.03125f, 4.015625f}));
    EXPECT_EQ(ind.weightp[1], (std::vector<float>{1.015625f, 2.015625f, 3.0234375f, 4.0234375f}));
    EXPECT_EQ(ind.weightp[0], (std::vector<float>{0.54296875f, -0.4375f}));
    EXPECT_EQ(ind.biasp[3], (std::vector<float>{0.0625f}));
    EXPECT_EQ(ind.biasp[2], (std::vector<float>{0.03125f, 0.046875f}));
    EXPECT_EQ(ind.biasp[1], (std::vector<float>{0.04296875f, 0.0625f}));
    EXPECT_EQ(ind.biasp[0], (std::vector<float>{0.0f}));
}

// Hidden deltas taken two units at a time and the odd one alone: each sum
// still adds the units above in order, in double (3 hiddens, 2 outputs).
TEST(backprop, hidden_deltas_in_pairs_sum_in_order)
{
    net_shape s;
    s.ninout = 2;
    s.nhiddens = 3;
    s.nlayers = 3;
    individual ind = make_net(s);
    uint32_t state = 5;
    for (float& w : ind.weightp[1])
        w = static_cast<float>(rand_sym(state, 2.0));
    ind.layerp[1] = {0.3f, 0.6f, 0.9f};
    ind.layerp[2] = {0.2f, 0.7f};
    const individual before = ind;
    const float targets[2] = {0.9f, 0.1f};
    backprop(ind, targets, 0.25f);
    for (int u = 0; u < 3; ++u) {
        double sum = 0.0;
        for (int t = 0; t < 2; ++t)
            sum += static_cast<double>(before.weightp[1][static_cast<size_t>(t) * 3 + u]) * ind.deltap[2][t];
        const float a = before.layerp[1][u];
        EXPECT_EQ(ind.deltap[1][u], (1.0f - a) * a * static_cast<float>(sum)) << "unit " << u;
    }
}

TEST(teach_step, window_of_100_without_a_file)
{
    scoped_temp_dir dir;
    individual ind = make_teacher_pair();
    for (int step = 0; step < 99; ++step) {
        set_step_target(ind, step % 4);
        teach_step(ind, step, 0, 0.5f);
    }
    EXPECT_EQ(ind.error_count, 99);
    EXPECT_EQ(ind.error_mean, 0.0);

    set_step_target(ind, 99 % 4);
    teach_step(ind, 99, 0, 0.5f);
    // Errors 0, 1/256, 4/256, 9/256 in turn.
    EXPECT_EQ(ind.error_mean, 14.0 / 1024.0);
    EXPECT_EQ(ind.error_count, 0);
    EXPECT_EQ(ind.error_sum, 0.0);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(teach_step, saveerror_10_over_25_steps)
{
    scoped_temp_dir dir;
    individual ind = make_teacher_pair();
    for (int step = 0; step < 25; ++step) {
        set_step_target(ind, step);
        teach_step(ind, step, 10, 0.5f);
    }
    // Means 141/2560 and 153/2560; errors of steps 20..24 (126/256) wait.
    EXPECT_EQ(read_file("0.err"), "9\t1\t0.055\n19\t1\t0.060\n");
    EXPECT_EQ(ind.error_mean, 153.0 / 2560.0);
    EXPECT_EQ(ind.error_count, 5);
    EXPECT_EQ(ind.error_sum, 126.0 / 256.0);
}

TEST(teach_step, lines_are_appended_to_the_population_file)
{
    scoped_temp_dir dir;
    individual ind = make_teacher_pair();
    ind.popn = 1;
    write_file("1.err", "3\t1\t0.500\n");
    for (int step = 0; step < 4; ++step) {
        set_step_target(ind, 5);
        teach_step(ind, step, 2, 0.5f);
    }
    EXPECT_EQ(read_file("1.err"), "3\t1\t0.500\n1\t1\t0.098\n3\t1\t0.098\n");
    EXPECT_FALSE(file_exists("0.err"));
}

TEST(teach_step, unwritable_error_file_is_skipped)
{
    scoped_temp_dir dir;
    individual ind = make_teacher_pair();
    std::filesystem::create_directory("0.err");
    for (int step = 0; step < 2; ++step) {
        set_step_target(ind, 5);
        teach_step(ind, step, 2, 0.5f);
    }
    EXPECT_EQ(ind.error_mean, 25.0 / 256.0);
    EXPECT_EQ(ind.error_count, 0);
    EXPECT_TRUE(std::filesystem::is_directory("0.err"));
}

// The count carries over between evaluations; a window made smaller in the
// meantime closes at once instead of never.
TEST(teach_step, count_beyond_a_smaller_window_closes_it)
{
    scoped_temp_dir dir;
    individual ind = make_teacher_pair();
    ind.error_count = 50;
    ind.error_sum = 0.5;
    set_step_target(ind, 5);
    teach_step(ind, 7, 10, 0.5f);
    EXPECT_EQ(ind.error_count, 0);
    EXPECT_EQ(ind.error_mean, (0.5 + 25.0 / 256.0) / 51.0);
    EXPECT_EQ(read_file("0.err"), "7\t1\t0.012\n");
}

TEST(hebb_rule, changes_of_the_four_rules)
{
    const double t2 = std::tanh(2.0), t1 = std::tanh(1.0);
    struct row {
        int rule;
        float pre, post, w;
        double change;
    };
    const row rows[] = {
        {0, 0.5f, 0.25f, 0.25f, 0.09375},
        {0, 1.0f, 1.0f, 0.05f, 0.95},
        {1, 0.5f, 0.25f, 0.25f, 0.0},
        {1, 0.5f, 1.0f, 0.25f, 0.375},
        {2, 0.5f, 0.25f, 0.25f, 0.0625},
        {2, 1.0f, 0.5f, 0.25f, 0.375},
        // rule 3: towards 1 when pre and post agree, towards 0 when opposite
        {3, 0.3f, 0.3f, 0.25f, t2 * 0.75},
        {3, 1.0f, 0.0f, 0.25f, -t2 * 0.25},
        {3, 0.0f, 1.0f, 0.5f, -t2 * 0.5},
        {3, 0.75f, 0.5f, 0.25f, t1 * 0.75},
        {3, 0.25f, 0.75f, 0.25f, 0.0},
    };
    for (const row& r : rows)
        EXPECT_NEAR(hebb_rule(r.rule, r.pre, r.post, r.w), r.change, 1e-6)
            << "rule " << r.rule << " pre " << r.pre << " post " << r.post << " w " << r.w;
}

TEST(hebbian_update, magnitude_changes_and_sign_is_kept)
{
    net_shape s;
    s.ninout = 1;
    s.hebbian = 1;
    individual ind = make_net(s);
    ind.layerp[0] = {1.0f};
    ind.layerp[1] = {1.0f};
    ind.wrules[0] = {0};
    ind.wrates[0] = {0.99f};
    ind.weightp[0] = {-0.05f};

    hebbian_update(ind);
    EXPECT_NEAR(ind.weightp[0][0], -0.9905f, 1e-6);

    // Rule 3: agreeing units grow a negative weight's magnitude, opposite
    // ones shrink a positive weight; neither changes sign.
    ind.wrules[0] = {3};
    ind.weightp[0] = {-0.5f};
    hebbian_update(ind);
    EXPECT_NEAR(ind.weightp[0][0], -(0.5 + 0.99 * std::tanh(2.0) * 0.5), 1e-6);

    ind.layerp[1] = {0.0f};
    ind.weightp[0] = {0.5f};
    hebbian_update(ind);
    EXPECT_NEAR(ind.weightp[0][0], 0.5 - 0.99 * std::tanh(2.0) * 0.5, 1e-6);
    EXPECT_GT(ind.weightp[0][0], 0.0f);
}

// w <= 0 takes positive zero too: a zero weight learns as a negative one.
TEST(hebbian_update, zero_weight_of_either_sign_learns_as_negative)
{
    for (float zero : {0.0f, -0.0f}) {
        net_shape s;
        s.ninout = 1;
        s.hebbian = 1;
        individual ind = make_net(s);
        ind.layerp[0] = {1.0f};
        ind.layerp[1] = {1.0f};
        ind.wrules[0] = {0};
        ind.wrates[0] = {0.99f};
        ind.weightp[0] = {zero};
        hebbian_update(ind);
        EXPECT_EQ(ind.weightp[0][0], -0.99f) << "signbit " << std::signbit(zero);
    }
}

TEST(hebbian_update, every_layer_in_matrix_order_and_biases_untouched)
{
    net_shape s;
    s.ninfrared = 4;
    s.wheels = 1;
    s.nhiddens = 3;
    s.nlayers = 3;
    s.hebbian = 1;
    individual ind = make_net(s); // units (4, 3, 2)
    ind.layerp[0] = {0.25f, 0.5f, 0.75f, 1.0f};
    ind.layerp[1] = {0.5f, 1.0f, 0.25f};
    ind.layerp[2] = {0.75f, 0.5f};
    for (int i = 0; i < 2; ++i) {
        for (size_t e = 0; e < ind.weightp[i].size(); ++e) {
            ind.weightp[i][e] = 0.5f;
            ind.wrules[i][e] = 0;
            ind.wrates[i][e] = 1.0f;
        }
    }
    for (int i = 0; i < 3; ++i) {
        for (size_t u = 0; u < ind.biasp[i].size(); ++u) {
            ind.biasp[i][u] = 0.125f;
            ind.brules[i][u] = 0;
            ind.brates[i][u] = 1.0f;
        }
    }
    // One weight with rate 0 stays where it is.
    ind.wrates[1][4] = 0.0f;

    hebbian_update(ind);

    for (int i = 0; i < 2; ++i) {
        const int from = ind.layer_descp[i];
        for (int j = 0; j < ind.layer_descp[i + 1]; ++j) {
            for (int k = 0; k < from; ++k) {
                const float pre = ind.layerp[i][k], post = ind.layerp[i + 1][j];
                const float rate = ind.wrates[i][j * from + k];
                EXPECT_EQ(ind.weightp[i][j * from + k], 0.5f + rate * (0.5f * post * pre))
                    << "matrix " << i << " into " << j << " from " << k;
            }
        }
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ind.biasp[i], std::vector<float>(ind.biasp[i].size(), 0.125f)) << "layer " << i;
}

// The update of decoded rules (four connections side by side, the rest one
// by one) gives every weight bit for bit what the matrix-order walk over the
// rules gives, step after step, signs and zeros included; rows of 8 and 4,
// and of 6 and 3 (a remainder after the fours).
TEST(hebbian_update, rules_grouped_when_decoded_as_in_matrix_order)
{
    struct shape {
        int inputs, hiddens;
    };
    for (const shape& sh : {shape{8, 4}, shape{6, 3}}) {
        SCOPED_TRACE("inputs " + std::to_string(sh.inputs) + " hiddens " + std::to_string(sh.hiddens));
        net_shape s;
        s.ninfrared = sh.inputs;
        s.wheels = 1;
        s.nhiddens = sh.hiddens;
        s.nlayers = 3;
        s.hebbian = 1;
        individual grouped = make_net(s);
        uint32_t genes_state = 99;
        std::vector<int> genes(static_cast<size_t>(grouped.ngenes));
        for (int& g : genes)
            g = static_cast<int>(rand_int(genes_state, 256));
        uint32_t rs = 7;
        decode_genes(grouped, genes.data(), rs);
        ASSERT_TRUE(grouped.hebb_grouped);
        int counts[4] = {};
        for (int r : grouped.wrules[0])
            ++counts[r];
        for (int c : counts)
            EXPECT_GT(c, 0) << "every rule in the first matrix";
        grouped.weightp[0][3] = 0.0f; // zeros of both signs learn as negative
        grouped.weightp[0][5] = -0.0f;
        individual walked = grouped;
        walked.hebb_grouped = false;

        uint32_t act = 3;
        for (int step = 0; step < 300; ++step) {
            for (int l = 0; l < 3; ++l)
                for (size_t u = 0; u < grouped.layerp[l].size(); ++u) {
                    // every eighth activation an exact 0, 1 or 0.5
                    const int r = rand_draw(act);
                    const float v =
                        r % 8 == 0 ? 0.5f * static_cast<float>(r % 3) : static_cast<float>(r % 4096) / 4096.0f;
                    grouped.layerp[l][u] = walked.layerp[l][u] = v;
                }
            hebbian_update(grouped);
            hebbian_update(walked);
            for (int i = 0; i < 2; ++i)
                ASSERT_EQ(std::memcmp(grouped.weightp[i].data(), walked.weightp[i].data(),
                                      grouped.weightp[i].size() * sizeof(float)),
                          0)
                    << "matrix " << i << " step " << step;
        }
    }
}

// The fast tanh of the correlation rule is the library's, cast to float, on
// every float of [-2, 2] (the rule's whole range: activations are in
// [0, 1]) and on a sample beyond.
TEST(float_tanh, the_library_float_on_every_float_up_to_two)
{
    expect_library_float_on_every_float(
        0x40000000u /* 2.0f */, [](float x) { return float_tanh(x); },
        [](float x) { return static_cast<float>(std::tanh(static_cast<double>(x))); });

    for (float x : {2.0000002f, 3.0f, 25.0f, -7.5f, INFINITY, -INFINITY}) {
        const float want = static_cast<float>(std::tanh(static_cast<double>(x)));
        EXPECT_EQ(float_tanh(x), want) << x;
    }
    EXPECT_TRUE(std::isnan(float_tanh(NAN)));
}
