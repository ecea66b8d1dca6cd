/*
 * Checks the sizes computed for a record, the forward pass through its layers and the logistic
 * function behind each unit. The order of steps matters: the fields are set first,
 * compute_architecture derives the layer, weight, unit and gene counts from them, and
 * alloc_networks then makes the arrays. The network tests go on to fill weights and activations by
 * hand, run one operation and compare with values worked out separately, in places bit for bit.
 */
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "core/random.h"
#include "net/individual.h"
#include "net/every_float.h"
#include "support/support.h"

namespace {

individual make_record(int ninfrared, int nlayers, int nhiddens)
{
    individual ind;
    ind.ninfrared = ninfrared;
    // wheels brings two outputs, so no record made here lacks an output layer.
    ind.wheels = 1;
    ind.nlayers = nlayers;
    ind.nhiddens = nhiddens;
    return ind;
}

TEST(architecture, hidden_layers_weights_units_and_genes)
{
    individual ind = make_record(8, 4, 4);
    char reason[100];
    ASSERT_EQ(compute_architecture(ind, reason, sizeof reason), 0);
    EXPECT_EQ(ind.layer_descp[0], 8);
    EXPECT_EQ(ind.layer_descp[1], 4);
    EXPECT_EQ(ind.layer_descp[2], 4);
    EXPECT_EQ(ind.layer_descp[3], 2);
    // 8 x 4 + 4 x 4 + 4 x 2 = 56 weights and 8 + 4 + 4 + 2 = 18 units; one gene for each and one
    // more make 75.
    EXPECT_EQ(ind.nweights, 56);
    EXPECT_EQ(ind.nunits, 18);
    EXPECT_EQ(ind.ngenes, 75);
}

TEST(architecture, emodularity_doubles_outputs_and_genes)
{
    individual ind = make_record(8, 2, 0);
    ind.gripper = 1;
    ind.emodularity = 2;
    char reason[100];
    ASSERT_EQ(compute_architecture(ind, reason, sizeof reason), 0);
    // wheels and gripper give 4 outputs. noutputs keeps that count while the layer holds 4 x 2 = 8
    // units, and the whole gene set is there twice, for two networks.
    EXPECT_EQ(ind.noutputs, 4);
    EXPECT_EQ(ind.layer_descp[1], 8);
    EXPECT_EQ(ind.ngenes, 2 * (64 + 16 + 1));
}

TEST(architecture, every_input_group_counts)
{
    individual ind = make_record(4, 3, 3);
    ind.lightfb = 1;
    ind.lightsens = 1;
    ind.ncamera = 6;
    ind.camera5 = 1;
    ind.camera5b = 1;
    ind.lightbarrier = 1;
    ind.ground = 1;
    ind.battery = 1;
    ind.motmemory = 1;
    ind.elman = 1;
    ind.ninout = 2;
    ind.opponent = 1;
    char reason[100];
    ASSERT_EQ(compute_architecture(ind, reason, sizeof reason), 0);
    // 40 inputs, the terms in the order the fields are set above. elman adds nhiddens, here 3;
    // opponent has no term.
    EXPECT_EQ(ind.layer_descp[0], 4 + 2 + 8 + 6 + 5 + 5 + 1 + 1 + 1 + 2 + 3 + 2);
    // ninout counts on both sides: its 2 outputs join the 2 of wheels.
    EXPECT_EQ(ind.noutputs, 4);
}

TEST(architecture, elman_without_hidden_layer_still_counts_its_inputs)
{
    individual ind = make_record(8, 2, 5);
    ind.elman = 1;
    char reason[100];
    ASSERT_EQ(compute_architecture(ind, reason, sizeof reason), 0);
    // Two layers leave no room for hidden units, yet nhiddens still widens the input: 8 + 5 = 13,
    // and 13 x 2 = 26 weights.
    EXPECT_EQ(ind.layer_descp[0], 13);
    EXPECT_EQ(ind.nweights, 26);
}

class network : public ::testing::Test {
protected:
    // ASSERT_EQ needs a function that returns void, so the finished record is left in ind.
    // Allocation comes last because it needs the computed sizes.
    void build(int inputs_ir, int nlayers, int nhiddens)
    {
        ind = make_record(inputs_ir, nlayers, nhiddens);
        char reason[100];
        ASSERT_EQ(compute_architecture(ind, reason, sizeof reason), 0);
        alloc_networks(ind);
    }
    // GoogleTest makes a new fixture for each test, so no weight or activation carries over.
    individual ind;
};

TEST_F(network, forward_pass_is_the_logistic_of_the_clamped_net_input)
{
    build(4, 2, 0);
    // four inputs into two outputs
    for (int f = 0; f < 4; ++f)
        ind.layerp[0][f] = 1.0f;
    // The weight from f into t is at t x 4 + f. Output 0 gets 4 x 0.25 - 0.5 = 0.5, output 1 gets
    // 4 x 6.25 = 25.
    for (int f = 0; f < 4; ++f) {
        ind.weightp[0][0 * 4 + f] = 0.25f;
        ind.weightp[0][1 * 4 + f] = 6.25f;
    }
    ind.biasp[1][0] = -0.5f;
    ind.biasp[1][1] = 0.0f;
    forward_net1(ind);
    EXPECT_FLOAT_EQ(ind.layerp[1][0], static_cast<float>(1.0 / (1.0 + std::exp(-0.5))));
    // 25 clamps to 10
    EXPECT_FLOAT_EQ(ind.layerp[1][1], static_cast<float>(1.0 / (1.0 + std::exp(-10.0))));
    // The other end of the clamp: -25 becomes -10.
    for (int f = 0; f < 4; ++f)
        ind.weightp[0][1 * 4 + f] = -6.25f;
    forward_net1(ind);
    EXPECT_FLOAT_EQ(ind.layerp[1][1], static_cast<float>(1.0 / (1.0 + std::exp(10.0))));
}

// Every unit's sum adds its terms in input order in double, whether the
// unit is taken four, two or one at a time: a layer of 7 (4 + 2 + 1) and
// one of 2, against the sums written out, bit for bit.
TEST_F(network, units_in_blocks_sum_in_input_order)
{
    build(8, 3, 7);
    uint32_t state = 11;
    for (int i = 0; i < 2; ++i)
        for (float& w : ind.weightp[i])
            w = static_cast<float>(rand_sym(state, 3.0));
    for (float& b : ind.biasp[1])
        b = static_cast<float>(rand_sym(state, 1.0));
    for (float& b : ind.biasp[2])
        b = static_cast<float>(rand_sym(state, 1.0));
    // Shifts the draws from [-1, 1] to [0, 1], the range of a logistic activation.
    for (float& a : ind.layerp[0])
        a = static_cast<float>(rand_sym(state, 1.0) + 1.0) / 2.0f;
    // Input 5 into unit 3. The huge term must not disturb the units summed in the same block of
    // four.
    ind.weightp[0][3 * 8 + 5] = 1e30f; // one unit clamped
    forward_net1(ind);
    for (int i = 0; i < 2; ++i) {
        const int from = ind.layer_descp[i], to = ind.layer_descp[i + 1];
        for (int t = 0; t < to; ++t) {
            // The rounding steps are part of the expected value: products summed in double, the
            // sum cut to float, the bias added in float, then the clamp. Another order could
            // change the last bit, and EXPECT_EQ allows no difference.
            double sum = 0.0;
            for (int f = 0; f < from; ++f)
                sum += static_cast<double>(ind.weightp[i][static_cast<size_t>(t) * from + f]) * ind.layerp[i][f];
            const float net = std::min(10.0f, std::max(-10.0f, static_cast<float>(sum) + ind.biasp[i + 1][t]));
            const float want = static_cast<float>(1.0 / (1.0 + std::exp(-static_cast<double>(net))));
            EXPECT_EQ(ind.layerp[i + 1][t], want) << "layer " << i + 1 << " unit " << t;
        }
    }
}

TEST_F(network, hidden_layers_see_this_cycles_inputs)
{
    build(4, 3, 1);
    for (float& w : ind.weightp[0])
        w = 1.0f;
    for (float& w : ind.weightp[1])
        w = 2.0f;
    ind.layerp[0].assign(4, 0.5f);
    forward_net1(ind);
    // The hidden unit gets 4 x 0.5 = 2 and gives about 0.881, so an output gets about 1.76 and
    // gives 0.853. An output computed from a hidden activation still at 0 would be 0.5.
    float hidden = static_cast<float>(1.0 / (1.0 + std::exp(-2.0)));
    EXPECT_FLOAT_EQ(ind.layerp[1][0], hidden);
    EXPECT_FLOAT_EQ(ind.layerp[2][0], static_cast<float>(1.0 / (1.0 + std::exp(-2.0 * hidden))));
}

TEST_F(network, emodularity_selects_the_module_with_the_stronger_selector)
{
    // build() takes no emodularity, which has to be set before the sizes are computed, so its
    // steps are written out here.
    ind = make_record(4, 2, 0);
    ind.emodularity = 2;
    char reason[100];
    ASSERT_EQ(compute_architecture(ind, reason, sizeof reason), 0);
    alloc_networks(ind);
    ASSERT_EQ(ind.noutputs, 2);
    // Network 1 holds the values, network 2 the selectors. For output 1 the selector 0.6 of module
    // 1 beats 0.5, which picks the value 0.4.
    ind.layerp[1] = {0.1f, 0.2f, 0.3f, 0.4f};
    ind.layerp2[1] = {0.5f, 0.5f, 0.5f, 0.6f};
    // Neither module's number, so the 0 expected below must have been written by the call.
    int module = -1;
    // a tie keeps module 0
    EXPECT_FLOAT_EQ(effective_output(ind, 0, &module), 0.1f);
    EXPECT_EQ(module, 0);
    EXPECT_FLOAT_EQ(effective_output(ind, 1, &module), 0.4f);
    EXPECT_EQ(module, 1);
}

TEST_F(network, reset_clears_activations_and_teaching_targets)
{
    build(8, 3, 2);
    ind.layerp[1][0] = 0.7f;
    ind.teach[0] = 0.3f;
    reset_net(ind);
    EXPECT_EQ(ind.layerp[1][0], 0.0f);
    // -999 marks an output without a target, which backprop leaves alone; a reset to 0 would
    // instead teach towards 0.
    EXPECT_EQ(ind.teach[0], -999.0f);
    EXPECT_EQ(ind.teach[1], -999.0f);
}

} // namespace

// The fast logistic of every unit is the library's, cast to float, on every
// float of [-10, 10] (the clamped net input: all a unit can get) and on a
// sample beyond.
TEST(logistic, the_library_float_on_every_float_up_to_ten)
{
    // Bit patterns from 0 up to the limit are the positive floats in rising order, and the sign
    // bit adds the negative ones: about 2.2 billion inputs, hence the threads.
    expect_library_float_on_every_float(
        0x41200000u /* 10.0f */, [](float x) { return logistic(x); },
        [](float x) { return static_cast<float>(1.0 / (1.0 + std::exp(-static_cast<double>(x)))); });

    // 10.000001f is the next float above 10. The infinities must give exactly 1 and 0.
    for (float x : {10.000001f, -10.000001f, 30.0f, -80.0f, INFINITY, -INFINITY}) {
        const float want = static_cast<float>(1.0 / (1.0 + std::exp(-static_cast<double>(x))));
        EXPECT_EQ(logistic(x), want) << x;
    }
    // NaN compares unequal even to itself, so it cannot go through the loop above.
    EXPECT_TRUE(std::isnan(logistic(NAN)));
}
