#include "evo/genomes.h"

#include <cerrno>
#include <cstdio>
#include <new>
#include <stdexcept>

#include "evo/experiment.h"
#include "core/messages.h"
#include "core/result_files.h"
#include "evo/genome_files.h"
#include "net/decode.h"
#include "core/random.h"

namespace {

int configured_pops(const params& par) { return par.npops < max_pops ? par.npops : max_pops; }

// One gene per draw, in the order population, slot, gene.
void fill_random(experiment& ex)
{
    for (int p = 0; p < configured_pops(ex.par); ++p)
        for (int& gene : ex.gs.genome[p])
            gene = rand_int(ex.ar.rand_state, 256);
}

// The parents of population p, best first; each goes to bestgenome and, when
// its rank is saved, to its "B" file.
void select_parents(experiment& ex, int p, int g)
{
    genome_store& gs = ex.gs;
    const params& par = ex.par;
    const int ngenes = gs.ngenes[p];
    for (int j = 0; j < par.nreprod; ++j) {
        // The running best is single precision: later entries are compared
        // with the rounded value, and ties go to the higher index.
        float best = -9999.0f;
        int col = 0;
        for (int k = 0; k < par.popsize; ++k)
            if (gs.popfit[p][k] >= best) {
                best = static_cast<float>(gs.popfit[p][k]);
                col = k;
            }
        const int* from = gs.slot(p, col);
        int* to = gs.best(p, j);
        for (int i = 0; i < ngenes; ++i)
            to[i] = from[i];
        gs.popfit[p][col] = -9999.0;

        // A continued run writes its start generation too: the continuation
        // cut the file back to the generations before it.
        if (j + 1 <= par.savebest) {
            char name[64];
            std::snprintf(name, sizeof name, "B%dP%dS%d.gen", j + 1, p, ex.now.seed);
            std::FILE* f = open_result_file(name, g == 0 ? "w" : "a");
            if (!f)
                show_errorf_detail(system_detail(name, errno).text, "I cannot open file %s", name);
            std::fprintf(f, "**NET : s%d_%d.wts\n", g, col);
            write_genome_block(f, ex, col, p);
            if (!close_result_file(f))
                show_errorf_detail(system_detail(name, errno).text, "I cannot open file %s", name);
        }
    }
}

// Every offspring is a mutated copy of its parent; no parent survives as is.
void make_offspring(experiment& ex, int p)
{
    genome_store& gs = ex.gs;
    const params& par = ex.par;
    const int ngenes = gs.ngenes[p];
    for (int j = 0; j < par.nreprod; ++j) {
        const int* parent = gs.best(p, j);
        for (int k = 0; k < par.noffspring; ++k) {
            int* child = gs.slot(p, j * par.noffspring + k);
            for (int i = 0; i < ngenes; ++i)
                child[i] = mutate_gene(parent[i], par.mutation, ex.ar.rand_state);
        }
    }
}

} // namespace

void alloc_genomes(experiment& ex)
{
    const params& par = ex.par;
    genome_store& gs = ex.gs;
    for (int p = 0; p < configured_pops(par); ++p) {
        const int ngenes = ex.ar.pind[p].ngenes;
        gs.ngenes[p] = ngenes;
        const size_t slots = static_cast<size_t>(par.popsize) + static_cast<size_t>(par.oppgens);
        // Each store is one block, so a failure is that of the whole table.
        try {
            gs.genome[p].assign(slots * static_cast<size_t>(ngenes), 0);
        } catch (const std::bad_alloc&) {
            show_error("System error: genome malloc");
        } catch (const std::length_error&) {
            show_error("System error: genome malloc");
        }
        try {
            gs.popfit[p].assign(slots, 0.0);
        } catch (const std::bad_alloc&) {
            show_error("System error: popfit malloc");
        } catch (const std::length_error&) {
            show_error("System error: popfit malloc");
        }
        try {
            gs.bestgenome[p].assign(static_cast<size_t>(par.nreprod) * static_cast<size_t>(ngenes), 0);
        } catch (const std::bad_alloc&) {
            show_error("System error: bestgenome malloc");
        } catch (const std::length_error&) {
            show_error("System error: bestgenome malloc");
        }
    }
    fill_random(ex);
}

void randomize_genomes(experiment& ex) { fill_random(ex); }

void reproduce(experiment& ex, int g)
{
    const int npops = configured_pops(ex.par);
    for (int p = 0; p < npops; ++p)
        if (!ex.ar.pind[p].fixed)
            select_parents(ex, p, g);

    // The last generation keeps its genomes: they are the ones evaluated.
    if (g + 1 >= ex.par.ngenerations)
        return;
    for (int p = 0; p < npops; ++p)
        if (!ex.ar.pind[p].fixed)
            make_offspring(ex, p);
}

int mutate_gene(int gene, int mutation, uint32_t& rand_state)
{
    int result = 0;
    for (int b = 0; b < 8; ++b) {
        int bit = (gene >> b) & 1;
        if (rand_int(rand_state, 100) < mutation)
            bit = rand_int(rand_state, 2);
        result |= bit << b;
    }
    return result;
}

void decode_genome(const genome_store& gs, const params& par, arena& a, int ind, int pop, int source)
{
    const int slot = source == 0 ? ind : par.popsize + ind;
    decode_genes(a.pind[pop], gs.slot(pop, slot), a.rand_state);
}
