// Genome decoding: genes (0..255) into the weights and biases of a record's
// networks, or, under Hebbian learning, into a rule, a rate and the sign of a
// small random initial weight per connection.
#pragma once

#include <cstdint>

#include "net/individual.h"

// Decodes ngenes genes into network 1 (and network 2 when present), reading
// them strictly in sequence. Draws from rand_state for Hebbian genes and for
// every gene when wrange is negative.
void decode_genes(individual& ind, const int* genes, uint32_t& rand_state);

// The weight value of one plain gene for weight range r >= 0.
float gene_weight(int gene, float r);
