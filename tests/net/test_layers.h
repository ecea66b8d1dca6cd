// Records with hand-set layer sizes, for shapes the sensor flags cannot give
// (two inputs and one output, say).
#pragma once

#include <initializer_list>

#include "net/individual.h"

// Sets the layers, weights, units and genome length as the architecture
// rule would, and sizes the networks.
inline void set_layers(individual& ind, std::initializer_list<int> units)
{
    ind.nlayers = static_cast<int>(units.size());
    int i = 0;
    for (int u : units)
        ind.layer_descp[i++] = u;
    ind.nweights = 0;
    ind.nunits = 0;
    for (i = 0; i < ind.nlayers; ++i) {
        ind.nunits += ind.layer_descp[i];
        if (i + 1 < ind.nlayers)
            ind.nweights += ind.layer_descp[i] * ind.layer_descp[i + 1];
    }
    ind.ngenes = ind.nweights + ind.nunits + 1;
    if (has_net2(ind))
        ind.ngenes *= 2;
    alloc_networks(ind);
}
