// Small experiments for the genome tests: hand-set architectures, stores
// allocated, a temporary working directory for the files.
#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include "evo/experiment.h"
#include "evo/genomes.h"
#include "net/test_layers.h"
#include "support/support.h"

class genome_test : public message_test {
protected:
    // npops populations of nreprod x noffspring individuals plus oppgens
    // earlier-generation slots; population p gets layers[p].
    void configure(int npops, int nreprod, int noffspring, int oppgens,
                   std::initializer_list<std::initializer_list<int>> layers)
    {
        params& par = ex->par;
        par.npops = npops;
        par.nreprod = nreprod;
        par.noffspring = noffspring;
        par.oppgens = oppgens;
        par.popsize = nreprod * noffspring;
        int p = 0;
        for (auto units : layers)
            set_layers(ex->ar.pind[p++], units);
        ex->ar.rand_state = 1;
        alloc_genomes(*ex);
    }

    std::vector<int> genes_of(int p, int slot) const
    {
        const int* g = ex->gs.slot(p, slot);
        return std::vector<int>(g, g + ex->gs.ngenes[p]);
    }

    std::vector<int> best_of(int p, int j)
    {
        const int* g = ex->gs.best(p, j);
        return std::vector<int>(g, g + ex->gs.ngenes[p]);
    }

    void set_genes(int p, int slot, int value)
    {
        int* g = ex->gs.slot(p, slot);
        for (int i = 0; i < ex->gs.ngenes[p]; ++i)
            g[i] = value;
    }

    // Slot k of every population filled with 100 x p + 10 x k + gene index.
    void number_genes()
    {
        const int slots = ex->par.popsize + ex->par.oppgens;
        for (int p = 0; p < ex->par.npops; ++p)
            for (int k = 0; k < slots; ++k)
                for (int i = 0; i < ex->gs.ngenes[p]; ++i)
                    ex->gs.slot(p, k)[i] = 100 * p + 10 * k + i;
    }

    std::unique_ptr<experiment> ex = make_experiment();
    scoped_temp_dir dir;
};
