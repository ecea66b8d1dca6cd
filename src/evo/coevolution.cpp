/*
 * Picks each epoch's opponent from one of two sources, the other population's current genomes (s =
 * 0) or stored best individuals of earlier generations (s = 1), and writes the tournament's
 * results. evolve calls load_opponents between generations, after saving, so the slots are filled
 * before choose_opponent decodes from them. The map functions bracket one individual's row; the
 * score file is written from popfit after the evaluations.
 */
#include "evo/coevolution.h"

#include <cerrno>
#include <cstdio>

#include "evo/experiment.h"
#include "core/messages.h"
#include "core/result_files.h"
#include "evo/genome_files.h"
#include "evo/genomes.h"
#include "core/random.h"

void choose_opponent(experiment& ex, int g, int p, int ind, int e, int o)
{
    (void)ind;
    const params& par = ex.par;
    // With no store of earlier generations and no explicit opponent, epoch e
    // meets individual e of the other population, as in a tournament.
    int s = 0;
    int k = e;
    if (par.oppgens > 0) {
        s = 1;
        if (g > e && par.halloffame != 1)
            k = e;
        else if (g > 0)
            k = rand_int(ex.ar.rand_state, g);
        else
            k = e;
        // Generation 0 has no earlier bests to meet, so a random individual of the current
        // population replaces the k set above.
        if (g == 0) {
            s = 0;
            k = rand_int(ex.ar.rand_state, par.popsize);
        }
    }
    if (ex.run.mastermode.load() == 1) {
        s = 0;
        k = e;
    }
    // An explicit opponent overrides everything above: 3 means individual 3 of the current
    // population, -3 stored slot 3. Out of range, it falls back to individual 0 instead of
    // reaching the errors below.
    if (o != -999) {
        if (o >= 0) {
            s = 0;
            k = o;
        } else {
            s = 1;
            k = -o;
        }
        if ((s == 0 && k >= par.popsize) || (s == 1 && k >= par.oppgens)) {
            s = 0;
            k = 0;
        }
    }
    if (s == 0 && k >= par.popsize)
        show_error("no enough opponents in the current generation");
    if (s == 1 && k >= par.oppgens)
        show_error("no enough opponents from previous generatios specified");
    // Population p is skipped because its own record holds the individual under evaluation.
    for (int q = 0; q < par.npops; ++q)
        if (q != p)
            decode_genome(ex.gs, par, ex.ar, k, q, s);
    ex.oppsource = s;
    ex.oppindex = k;
}

void load_opponents(experiment& ex, int count)
{
    const params& par = ex.par;
    for (int p = 0; p < par.npops; ++p) {
        if (ex.ar.pind[p].fixed == 1)
            continue;
        char name[64];
        std::snprintf(name, sizeof name, "B%dP%dS%d.gen", 1, p, ex.now.seed);
        std::FILE* f = std::fopen(name, "r");
        if (!f)
            show_errorf_detail(system_detail(name, errno).text, "cannot open file %s \n", name);
        int j = 0;
        // Every entry is read, but j moves on only for the last oppgens of them; earlier ones are
        // overwritten in slot 0. With count 5 and oppgens 3, entries 0, 1 and 2 go to slot 0, then
        // 3 to slot 1 and 4 to slot 2.
        for (int k = 0; k < count; ++k) {
            char word[128];
            if (std::fscanf(f, "**NET : %127s\n", word) != 1) {
                message_detail at = read_detail(f, name);
                std::fclose(f);
                show_errorf_detail(at.text, "loading file %s: it holds fewer than %d entries", name, count);
            }
            read_genome_block(f, ex, j, p, 1, name);
            if (k >= count - par.oppgens)
                j = j + 1;
        }
        std::fclose(f);
    }
}

std::FILE* open_master_map(experiment& ex, int ind, int p)
{
    char name[64];
    std::snprintf(name, sizeof name, "masterP%dS%d.map", p, ex.now.seed);
    std::FILE* f = open_result_file(name, ind == 0 ? "w" : "a");
    if (!f)
        show_error("unable to save master.mas data", system_detail(name, errno).text);
    // Individual 0 must come first, since its "w" empties the file.
    if (ind == 0)
        std::fprintf(f, "%d %d\n", ex.par.popsize, ex.par.popsize);
    return f;
}

void close_master_map(std::FILE* f)
{
    std::fprintf(f, "\n");
    if (!close_result_file(f))
        show_error("unable to save master.mas data");
}

void write_master_results(experiment& ex)
{
    const params& par = ex.par;
    char name[64];
    std::snprintf(name, sizeof name, "MasterS%d.fit", ex.now.seed);
    std::FILE* f = open_result_file(name, "w");
    if (!f)
        show_error("unable to save master turnament data on a file", system_detail(name, errno).text);
    for (int i = 0; i < par.popsize; ++i) {
        // The constant second number keeps two columns per population, the layout load_stats
        // reads.
        for (int p = 0; p < par.npops; ++p)
            std::fprintf(f, "%.2f %.2f ", ex.gs.popfit[p][i], 0.0);
        std::fprintf(f, "\n");
        std::fflush(f);
    }
    if (!close_result_file(f))
        show_error("unable to save master turnament data on a file", system_detail(name, errno).text);
}
