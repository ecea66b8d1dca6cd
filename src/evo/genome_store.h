// The genome stores and the fitness of the current generation, apart from
// what fills them (genomes.h) and the files they are read from and written
// to (genome_files.h), so that neither of those needs the other's header.
#pragma once

#include <cstddef>
#include <vector>

#include "core/params.h"

struct genome_store {
    // per population: popsize current-generation slots, then oppgens slots of
    // earlier generations' best individuals; ngenes genes each
    std::vector<int> genome[max_pops];
    // per population: nreprod parents of the last generation, best first
    std::vector<int> bestgenome[max_pops];
    int ngenes[max_pops] = {};
    // per population: fitness of every slot a run can evaluate, popsize +
    // oppgens (a test evaluates earlier-generation slots too); sized with
    // the store
    std::vector<double> popfit[max_pops];

    int* slot(int p, int k) { return genome[p].data() + static_cast<size_t>(k) * ngenes[p]; }
    const int* slot(int p, int k) const { return genome[p].data() + static_cast<size_t>(k) * ngenes[p]; }
    int* best(int p, int j) { return bestgenome[p].data() + static_cast<size_t>(j) * ngenes[p]; }
};
