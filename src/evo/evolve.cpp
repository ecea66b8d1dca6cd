#include "evo/evolve.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "evo/experiment.h"
#include "core/input_files.h"
#include "core/messages.h"
#include "core/params.h"
#include "core/result_files.h"
#include "evo/checkpoint.h"
#include "evo/coevolution.h"
#include "evo/genome_files.h"
#include "evo/genomes.h"
#include "evo/lifetime.h"
#include "evo/parallel_eval.h"
#include "world/tables.h"

namespace {

bool stopped(const experiment& ex) { return ex.run.stop_requested.load() != 0; }

void write_fitness_lines(experiment& ex, int g)
{
    const params& par = ex.par;
    for (int p = 0; p < par.npops; ++p) {
        char name[64];
        std::snprintf(name, sizeof name, "FitP%dS%d.txt", p, ex.now.seed);
        std::FILE* f = open_result_file(name, g == 0 ? "w" : "a");
        if (!f)
            show_error("unable to save individual fitnesses on a file", system_detail(name, errno).text);
        for (int k = 0; k < par.popsize; ++k)
            std::fprintf(f, "%.2f ", ex.gs.popfit[p][k]);
        std::fprintf(f, "\n");
        if (!close_result_file(f))
            show_error("unable to save individual fitnesses on a file", system_detail(name, errno).text);
    }
}

void write_statistics_line(experiment& ex, int g)
{
    const params& par = ex.par;
    char name[64];
    std::snprintf(name, sizeof name, "statS%d.fit", ex.now.seed);
    std::FILE* f = open_result_file(name, g == 0 ? "w" : "a");
    if (!f)
        show_error("unable to save statistics on a file", system_detail(name, errno).text);
    for (int p = 0; p < par.npops; ++p) {
        double best = -99990.0;
        double sum = 0.0;
        for (int k = 0; k < par.popsize; ++k) {
            double v = ex.gs.popfit[p][k];
            if (v >= best)
                best = v;
            sum += v;
        }
        double mean = par.popsize > 0 ? sum / par.popsize : 0.0;
        std::fprintf(f, "%.3f %.3f ", best, mean);
        if (g < stat_rows) {
            ex.stats.statsum[g][2 * p] += best;
            ex.stats.statsum[g][2 * p + 1] += mean;
            ex.stats.statcurve[g][2 * p] = best;
            ex.stats.statcurve[g][2 * p + 1] = mean;
            if (g + 1 < stat_rows)
                ex.stats.statcurve[g + 1][0] = stat_end;
        }
    }
    std::fprintf(f, "\n");
    if (!close_result_file(f))
        show_error("unable to save statistics on a file", system_detail(name, errno).text);
}

// Where the entry of number n (from 0) starts, an entry being a line that
// begins with head (every line, for an empty head); -1 when the file holds
// no such entry.
long entry_offset(std::FILE* f, long n, const char* head)
{
    const size_t head_size = std::strlen(head);
    char* line = nullptr;
    size_t capacity = 0;
    long at = 0, count = 0, found = -1;
    for (ssize_t got; (got = getline(&line, &capacity, f)) > 0; at += got) {
        if (std::strncmp(line, head, head_size) != 0)
            continue;
        if (count++ == n) {
            found = at;
            break;
        }
    }
    std::free(line);
    return found;
}

// Cuts a result file back to its first n entries. A file that is not there
// or holds no more is left alone; one that cannot be read is the later
// write's fault to report.
void cut_file(const char* name, int n, const char* head)
{
    std::FILE* f = std::fopen(name, "r");
    if (!f)
        return;
    const long at = entry_offset(f, n, head);
    std::fclose(f);
    if (at >= 0 && truncate(name, static_cast<off_t>(at)) != 0)
        show_errorf_detail(system_detail(name, errno).text, "cannot cut %s back to its first %d generations", name, n);
}

// What follows the evaluation of individual i, in index order.
void individual_evaluated(experiment& ex, int g, int p, int i)
{
    const params& par = ex.par;
    const bool master = ex.run.mastermode.load() == 1;
    if (master && par.drawind == 0 && i < stat_rows) {
        ex.stats.statsum[i][2 * p] += ex.gs.popfit[p][i];
        ex.stats.statcurve[i][2 * p] = ex.gs.popfit[p][i];
        ex.stats.statcurve[i][2 * p + 1] = 0.0;
        if (p == 0) {
            ex.stats.statcurve[i][2] = 0.0;
            ex.stats.statcurve[i][3] = 0.0;
        }
    }
    show_statusf("Seed %d Pop %d Gen.%d  Ind.%d  Fit.%.3f", ex.now.seed, p, g, i, ex.gs.popfit[p][i]);
    if (ex.hooks)
        ex.hooks->individual_done(ex, g, p, i);
}

void evaluate_population(experiment& ex, int g, int p)
{
    if (threads_usable(ex)) {
        evaluate_on_threads(ex, g, p, individual_evaluated);
        return;
    }
    const params& par = ex.par;
    for (int i = 0; i < par.popsize; ++i) {
        if (ex.hooks)
            ex.hooks->individual_starting(ex, g, p, i);
        evaluate(ex, g, p, i, auto_opponent);
        if (stopped(ex))
            break;
        individual_evaluated(ex, g, p, i);
    }
}

} // namespace

void evolve(experiment& ex) { evolve(ex, ex.par.startgen); }

void evolve(experiment& ex, int from)
{
    params& par = ex.par;
    const bool master = ex.run.mastermode.load() == 1;
    for (int g = from; g < par.ngenerations; ++g) {
        if (par.altwalls == 1) {
            const char* table = g % 2 == 0 ? "wall1.sam" : "wall2.sam";
            show_statusf("we load %s", table);
            load_sample_table(table, ex.tables.wall);
        }

        for (int p = 0; p < par.npops; ++p) {
            if (ex.ar.pind[p].fixed == 1) {
                for (int k = 0; k < par.popsize; ++k)
                    ex.gs.popfit[p][k] = ex.gs.popfit[p][0];
                continue;
            }
            evaluate_population(ex, g, p);
        }

        // Read once: the rows, the save and the end of the run follow one
        // answer. A stopped generation was not evaluated whole (the
        // individuals chosen last time still hold their -9999 mark), so it
        // leaves no row in the fitness and statistics files nor in the tables
        // the fitness graph and the best-individual test read; its genomes
        // are saved, and a run continued from it evaluates it anew. A stop
        // that comes after this still ends the run, after the next
        // generation's first cycle.
        const bool stop = stopped(ex);
        if (!master) {
            if (!stop) {
                write_fitness_lines(ex, g);
                write_statistics_line(ex, g);
            }
        } else {
            write_master_results(ex);
        }
        if (g == 0 || stop || par.savebest == 0 || g == par.ngenerations - 1)
            save_generation(ex, g);
        ex.generation_whole = !stop;
        if (ex.hooks)
            ex.hooks->generation_done(ex, g);
        if (stop)
            return;
        if (!master)
            reproduce(ex, g);
        if (par.npops == 2 && par.oppgens > 0 && g + 1 < par.ngenerations)
            load_opponents(ex, g);
        // Everything generation g + 1 reads is in place: its genomes, its
        // opponents, the generator.
        if (ex.ckpt.on && !master)
            save_checkpoint(ex, g + 1);
    }
}

void cut_results(experiment& ex, int g)
{
    const params& par = ex.par;
    char name[64];
    std::snprintf(name, sizeof name, "statS%d.fit", ex.now.seed);
    cut_file(name, g, "");
    const int npops = par.npops < max_pops ? par.npops : max_pops;
    for (int p = 0; p < npops; ++p) {
        std::snprintf(name, sizeof name, "FitP%dS%d.txt", p, ex.now.seed);
        cut_file(name, g, "");
        if (ex.ar.pind[p].fixed == 1)
            continue;
        for (int r = 1; r <= par.savebest && r <= par.nreprod; ++r) {
            std::snprintf(name, sizeof name, "B%dP%dS%d.gen", r, p, ex.now.seed);
            cut_file(name, g, "**NET");
        }
    }
}

bool load_stats(experiment& ex, const char* path)
{
    std::FILE* f = open_input_file(path);
    if (!f) {
        show_warning("error loading statistics file", system_detail(path, errno).text);
        return false;
    }
    const int tokens = ex.par.npops == 2 ? 4 : 2;
    char line[128];
    char token[128];
    int row = 0;
    while (row < 1000 && std::fgets(line, sizeof line, f)) {
        double values[4] = {};
        bool complete = true;
        for (int t = 0; t < tokens; ++t) {
            if (next_token(token, line, ' ') == 0) {
                complete = false;
                break;
            }
            values[t] = std::atof(token);
        }
        for (int t = 0; t < tokens; ++t)
            ex.stats.statcurve[row][t] = values[t];
        if (!complete)
            ex.stats.statcurve[row][0] = stat_end;
        ++row;
    }
    ex.stats.statcurve[row][0] = stat_end;
    std::fclose(f);
    ex.loaded.stats_from = stats_file;
    std::snprintf(ex.loaded.stats_file, sizeof ex.loaded.stats_file, "%s", path);
    return true;
}
