#include "net/decode.h"

#include <cmath>

#include "core/random.h"

namespace {

// A weight or bias from one gene; a negative range ignores the gene and
// draws a fresh value in [r, -r].
float plain_value(int gene, float r, uint32_t& rand_state)
{
    if (r < 0.0f)
        return static_cast<float>(rand_sym(rand_state, -static_cast<double>(r)));
    return gene_weight(gene, r);
}

struct hebbian_gene {
    int rule;     // b0 + 2 b1
    float rate;   // by b2 + 2 b3
    float weight; // small random magnitude, negative when b4 is set
};

// Every Hebbian gene draws once, bias genes too, so the draws stay in gene order.
hebbian_gene decode_hebbian(int gene, uint32_t& rand_state)
{
    static const float rates[4] = {0.0f, 0.33f, 0.66f, 0.99f};
    hebbian_gene h;
    h.rule = (gene & 1) + 2 * ((gene >> 1) & 1);
    h.rate = rates[((gene >> 2) & 1) + 2 * ((gene >> 3) & 1)];
    const float magnitude = static_cast<float>(std::fabs(rand_sym(rand_state, 0.1)));
    h.weight = ((gene >> 4) & 1) ? -magnitude : magnitude;
    return h;
}

// Layer i's connections in runs of one rule each, matrix order within a run.
// False when the arrays were not sized for this layer.
bool group_rules(individual& ind, int i)
{
    const int from = ind.layer_descp[i];
    const size_t n = static_cast<size_t>(from) * ind.layer_descp[i + 1];
    if (ind.wrules[i].size() < n || ind.hebb_conn[i].size() < n || ind.hebb_pre[i].size() < n ||
        ind.hebb_post[i].size() < n || ind.hebb_mask[i].size() < 4 * n)
        return false;
    const int* rules = ind.wrules[i].data();
    for (size_t row = 0; row < n; row += static_cast<size_t>(from))
        for (size_t e = row; e + 4 <= row + static_cast<size_t>(from); e += 4)
            for (int r = 0; r < 4; ++r)
                for (size_t l = 0; l < 4; ++l)
                    ind.hebb_mask[i][4 * e + 4 * static_cast<size_t>(r) + l] = rules[e + l] == r ? -1 : 0;
    size_t k = 0;
    for (int r = 0; r < 4; ++r) {
        for (size_t e = 0; e < n; ++e)
            if (ind.wrules[i][e] == r) {
                ind.hebb_conn[i][k] = static_cast<int>(e);
                ind.hebb_pre[i][k] = static_cast<int>(e % from);
                ind.hebb_post[i][k] = static_cast<int>(e / from);
                ++k;
            }
        ind.hebb_end[i][r] = static_cast<int>(k);
    }
    return true;
}

// Network 1 under Hebbian learning: rules, rates and initial weights; every
// bias is 0 and is never learned.
const int* decode_net1_hebbian(individual& ind, const int* genes, uint32_t& rand_state)
{
    ind.hebb_grouped = false;
    for (int i = 0; i + 1 < ind.nlayers; ++i) {
        const int from = ind.layer_descp[i];
        const int to = ind.layer_descp[i + 1];
        for (int f = 0; f < from; ++f)
            for (int t = 0; t < to; ++t) {
                const hebbian_gene h = decode_hebbian(*genes++, rand_state);
                const size_t e = static_cast<size_t>(t) * from + f;
                ind.wrules[i][e] = h.rule;
                ind.wrates[i][e] = h.rate;
                ind.weightp[i][e] = h.weight;
            }
    }
    bool grouped = true;
    for (int i = 0; i + 1 < ind.nlayers; ++i)
        grouped = group_rules(ind, i) && grouped;
    ind.hebb_grouped = grouped;
    for (int i = 0; i < ind.nlayers; ++i)
        for (int j = 0; j < ind.layer_descp[i]; ++j) {
            const hebbian_gene h = decode_hebbian(*genes++, rand_state);
            ind.brules[i][j] = h.rule;
            ind.biasp[i][j] = 0.0f;
            ind.brates[i][j] = 0.0f;
        }
    return genes;
}

// Plain weights (sending unit outer, receiving unit inner), then the biases
// of every layer, the input layer included.
const int* decode_plain(const individual& ind, std::vector<float>* weights, std::vector<float>* biases,
                        const int* genes, uint32_t& rand_state)
{
    const float r = ind.wrange;
    for (int i = 0; i + 1 < ind.nlayers; ++i) {
        const int from = ind.layer_descp[i];
        const int to = ind.layer_descp[i + 1];
        for (int f = 0; f < from; ++f)
            for (int t = 0; t < to; ++t)
                weights[i][static_cast<size_t>(t) * from + f] = plain_value(*genes++, r, rand_state);
    }
    for (int i = 0; i < ind.nlayers; ++i)
        for (int j = 0; j < ind.layer_descp[i]; ++j)
            biases[i][j] = plain_value(*genes++, r, rand_state);
    return genes;
}

} // namespace

float gene_weight(int gene, float r)
{
    const double range = r;
    return static_cast<float>(range - ((static_cast<double>(gene) + 1.0) * 0.00390625) * (2.0 * range));
}

void decode_genes(individual& ind, const int* genes, uint32_t& rand_state)
{
    if (ind.hebbian == 1)
        genes = decode_net1_hebbian(ind, genes, rand_state);
    else
        genes = decode_plain(ind, ind.weightp, ind.biasp, genes, rand_state);
    // Network 2 starts with the gene after network 1's last bias.
    if (has_net2(ind))
        decode_plain(ind, ind.weightp2, ind.biasp2, genes, rand_state);
}
