/*
 * Checks how a flat gene array becomes the weights and biases of one or two networks, and how many
 * random draws that costs. A decode_genes test first sets the mode fields it needs, then calls
 * set_layers, which fixes the sizes and the gene count from them, then decodes and compares exact
 * floats. The generator state rs is checked as well: replaying the same seed predicts the drawn
 * values, and the final state tells how many draws were made.
 */
#include "net/decode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "net/test_layers.h"
#include "core/random.h"

namespace {

// The state of a generator seeded with seed after n draws.
uint32_t after_draws(uint32_t seed, int n)
{
    // rand_draw advances its argument in place; seed is a copy here, so the caller's state stays
    // where it was.
    for (int i = 0; i < n; ++i)
        rand_draw(seed);
    return seed;
}

TEST(gene_weight, steps_of_range_over_128_from_just_below_plus_range)
{
    // The weight is (127 - gene) x range / 128: gene 0 gives 127 x 10 / 128 = 9.921875, gene 127
    // gives 0 and gene 255 gives -128 x 10 / 128 = -10. The full range is thus reached on the
    // negative side only.
    const struct {
        int gene;
        float expected;
    } cases[] = {{0, 9.921875f}, {127, 0.0f}, {128, -0.078125f}, {255, -10.0f}, {1, 9.84375f}};
    for (const auto& c : cases)
        EXPECT_EQ(gene_weight(c.gene, 10.0f), c.expected) << "gene " << c.gene;
    EXPECT_EQ(gene_weight(0, 1.0f), 127.0f / 128.0f);
}

TEST(decode_genes, weights_are_read_sending_unit_outer_then_all_biases)
{
    individual ind{};
    // 6 weights and 5 biases use 11 genes; the twelfth, 99, feeds none of the values checked.
    set_layers(ind, {2, 3});
    // weights (f, t): (0,0) (0,1) (0,2) (1,0) (1,1) (1,2), then biases 2 + 3
    const std::vector<int> genes = {0, 1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 99};
    uint32_t rs = 7;
    decode_genes(ind, genes.data(), rs);

    EXPECT_EQ(rs, 7u) << "a positive range draws nothing";
    // Genes run sender by sender, the matrix is stored receiver by receiver: gene 1, sender 0 into
    // receiver 1, lands at index 1 x 2 + 0 = 2. All the genes differ, so a transposed read cannot
    // pass.
    for (int f = 0; f < 2; ++f)
        for (int t = 0; t < 3; ++t)
            EXPECT_EQ(ind.weightp[0][t * 2 + f], gene_weight(f * 3 + t, 10.0f)) << f << "->" << t;
    EXPECT_EQ(ind.biasp[0], (std::vector<float>{gene_weight(10, 10.0f), gene_weight(11, 10.0f)}));
    EXPECT_EQ(ind.biasp[1],
              (std::vector<float>{gene_weight(12, 10.0f), gene_weight(13, 10.0f), gene_weight(14, 10.0f)}));
}

TEST(decode_genes, negative_range_draws_every_value_and_ignores_the_genes)
{
    individual ind{};
    // The sign selects drawing, the size bounds the values to [-2, 2].
    ind.wrange = -2.0f;
    set_layers(ind, {3, 2});
    // 6 weights and 5 biases make 11 draws; the one gene beyond them costs none.
    const int values = ind.nweights + ind.nunits;
    std::vector<int> genes(ind.ngenes, 0);

    uint32_t rs = 11;
    decode_genes(ind, genes.data(), rs);
    EXPECT_EQ(rs, after_draws(11, values)) << "one draw per gene";
    const std::vector<float> first_weights = ind.weightp[0];
    const std::vector<float> first_biases = ind.biasp[1];
    for (float w : first_weights) {
        EXPECT_GE(w, -2.0f);
        EXPECT_LE(w, 2.0f);
    }

    // The first draw goes to the first weight gene: sender 0 into receiver 0.
    uint32_t replay = 11;
    EXPECT_EQ(first_weights[0], static_cast<float>(rand_sym(replay, 2.0)));
    // The second gene is sender 0 into receiver 1, stored at index 3: draws follow gene order, not
    // storage order.
    EXPECT_EQ(first_weights[1 * 3 + 0], static_cast<float>(rand_sym(replay, 2.0)));

    // A second decoding, of other genes, gives new values all the same.
    for (int& g : genes)
        g = 255;
    // rs continues from where the first decoding left it, so the values differ because of the
    // state and not because of the new genes.
    decode_genes(ind, genes.data(), rs);
    EXPECT_NE(ind.weightp[0], first_weights);
    EXPECT_NE(ind.biasp[1], first_biases);
}

TEST(decode_genes, negative_zero_range_is_not_negative)
{
    individual ind{};
    // -0.0f < 0 is false, so the genes are read and nothing is drawn. Gene 0 then gives a zero,
    // which compares equal to 0.0f whatever its sign.
    ind.wrange = -0.0f;
    set_layers(ind, {1, 1});
    const std::vector<int> genes = {0, 128, 255, 0};
    uint32_t rs = 3;
    decode_genes(ind, genes.data(), rs);
    EXPECT_EQ(rs, 3u);
    EXPECT_EQ(ind.weightp[0][0], 0.0f);
}

TEST(decode_genes, hebbian_gene_gives_rule_rate_and_signed_small_weight)
{
    // Bits 0 and 1 give the rule, bits 2 and 3 the rate in steps of 0.33, and bit 4 makes the
    // weight negative. Gene 234 is 11101010 in binary: rule 2, rate step 2 for 0.66, bit 4 clear
    // and so positive.
    const struct {
        int gene;
        int rule;
        float rate;
        bool negative;
    } cases[] = {
        {19, 3, 0.0f, true},    // b0 b1 b4
        {12, 0, 0.99f, false},  // b2 b3
        {5, 1, 0.33f, false},   // b0 b2
        {234, 2, 0.66f, false}, // b1 b3 and the unused b5..b7
        {16, 0, 0.0f, true},
    };
    for (const auto& c : cases) {
        individual ind{};
        ind.hebbian = 1;
        set_layers(ind, {1, 1});
        const std::vector<int> genes = {c.gene, 0, 0, 0};
        uint32_t rs = 5;
        decode_genes(ind, genes.data(), rs);

        uint32_t replay = 5;
        // The gene decides only the sign; the size is the absolute value of the first draw within
        // 0.1.
        const float magnitude = static_cast<float>(std::fabs(rand_sym(replay, 0.1)));
        EXPECT_EQ(ind.wrules[0][0], c.rule) << "gene " << c.gene;
        EXPECT_EQ(ind.wrates[0][0], c.rate) << "gene " << c.gene;
        EXPECT_EQ(ind.weightp[0][0], c.negative ? -magnitude : magnitude) << "gene " << c.gene;
        EXPECT_LE(std::fabs(ind.weightp[0][0]), 0.1f);
        EXPECT_EQ(std::signbit(ind.weightp[0][0]), c.negative) << "gene " << c.gene;
    }
}

TEST(decode_genes, hebbian_biases_are_zero_but_keep_their_rule_and_their_draw)
{
    // Network 2 with a negative range draws right after network 1, so its
    // first weight shows that every network-1 gene, bias genes included,
    // took exactly one draw.
    individual ind{};
    ind.hebbian = 1;
    ind.autoteach = 1;
    ind.wrange = -1.0f;
    // autoteach has to be set before this call, since the second network doubles the gene count: 2
    // x (2 weights + 3 biases + 1) = 12.
    set_layers(ind, {2, 1});
    ASSERT_EQ(ind.ngenes, 12);
    std::vector<int> genes(ind.ngenes, 0);
    genes[0] = 1;  // weight: rule 1
    genes[2] = 3;  // input bias 0: rule 3
    genes[3] = 14; // input bias 1: rule 2, rate bits set
    genes[4] = 7;  // output bias: rule 3
    uint32_t rs = 21;
    decode_genes(ind, genes.data(), rs);

    EXPECT_EQ(ind.wrules[0][0], 1);
    EXPECT_EQ(ind.brules[0], (std::vector<int>{3, 2}));
    EXPECT_EQ(ind.brules[1], (std::vector<int>{3}));
    for (int l = 0; l < 2; ++l)
        for (size_t j = 0; j < ind.biasp[l].size(); ++j) {
            EXPECT_EQ(ind.biasp[l][j], 0.0f);
            EXPECT_EQ(ind.brates[l][j], 0.0f);
        }

    // Network 1 takes draws 1 to 5, so draw 6 is network 2's first weight, and that network's own
    // 5 values bring the total to 10. A bias that skipped its draw because it ends at 0 would
    // shift both checks.
    uint32_t replay = after_draws(21, 5);
    EXPECT_EQ(ind.weightp2[0][0], static_cast<float>(rand_sym(replay, 1.0)));
    EXPECT_EQ(rs, after_draws(21, 10));
}

TEST(decode_genes, second_network_reads_on_from_the_first_and_ignores_the_last_two_genes)
{
    individual ind{};
    ind.autoteach = 1;
    set_layers(ind, {2, 2, 1});
    ASSERT_EQ(ind.ngenes, 24);
    std::vector<int> genes(24);
    // Distinct values, at most 230, so that a read from the wrong position shows.
    for (int i = 0; i < 24; ++i)
        genes[i] = 10 * i;
    uint32_t rs = 1;
    decode_genes(ind, genes.data(), rs);

    // network 1: genes 0..5 weights, 6..10 biases; network 2: 11..16, 17..21
    const std::vector<float>* weights[2] = {ind.weightp, ind.weightp2};
    const std::vector<float>* biases[2] = {ind.biasp, ind.biasp2};
    for (int net = 0; net < 2; ++net) {
        // Network 2 starts right after network 1's last bias, at gene 11 and not at 12, which
        // leaves both spare genes at the tail.
        const int base = 11 * net;
        EXPECT_EQ(weights[net][0][0 * 2 + 0], gene_weight(genes[base + 0], 10.0f));
        EXPECT_EQ(weights[net][0][1 * 2 + 0], gene_weight(genes[base + 1], 10.0f));
        EXPECT_EQ(weights[net][0][0 * 2 + 1], gene_weight(genes[base + 2], 10.0f));
        EXPECT_EQ(weights[net][0][1 * 2 + 1], gene_weight(genes[base + 3], 10.0f));
        EXPECT_EQ(weights[net][1][0], gene_weight(genes[base + 4], 10.0f));
        EXPECT_EQ(weights[net][1][1], gene_weight(genes[base + 5], 10.0f));
        EXPECT_EQ(biases[net][0][0], gene_weight(genes[base + 6], 10.0f));
        // Biases go layer by layer: base + 6 and 7 for the inputs, 8 and 9 for the hidden units,
        // 10 for the output.
        EXPECT_EQ(biases[net][1][1], gene_weight(genes[base + 9], 10.0f));
        EXPECT_EQ(biases[net][2][0], gene_weight(genes[base + 10], 10.0f));
    }

    // Genes 22 and 23 change nothing.
    individual other = ind;
    // Had network 2 started at gene 12, its last bias would come from gene 22 and this change
    // would show in biasp2[2].
    genes[22] = 1;
    genes[23] = 2;
    decode_genes(other, genes.data(), rs);
    for (int l = 0; l < 3; ++l) {
        EXPECT_EQ(other.biasp2[l], ind.biasp2[l]);
        EXPECT_EQ(other.biasp[l], ind.biasp[l]);
    }
}

TEST(decode_genes, second_network_stays_plain_under_hebbian)
{
    individual ind{};
    ind.hebbian = 1;
    ind.emodularity = 2;
    // emodularity 2 brings a second network just as autoteach does: 2 x (2 + 3 + 1) = 12 genes.
    set_layers(ind, {1, 2});
    ASSERT_EQ(ind.ngenes, 12);
    std::vector<int> genes(12, 0);
    genes[5] = 255; // network 2's first weight
    genes[7] = 127; // network 2's input bias
    uint32_t rs = 9;
    decode_genes(ind, genes.data(), rs);
    // Read as plain genes, 255 gives -10, 127 gives 0, and gene 8, left at 0, gives 9.921875.
    // Hebbian decoding would keep the weight within 0.1 and the biases at 0.
    EXPECT_EQ(ind.weightp2[0][0], -10.0f);
    EXPECT_EQ(ind.biasp2[0][0], 0.0f);
    EXPECT_EQ(ind.biasp2[1][0], 9.921875f);
    EXPECT_EQ(rs, after_draws(9, 5)) << "draws for network 1's five genes only";
}

} // namespace
