#include "run/commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "evo/experiment.h"
#include "core/messages.h"
#include "core/result_files.h"
#include "evo/coevolution.h"
#include "evo/evolve.h"
#include "evo/genome_files.h"
#include "evo/genomes.h"
#include "evo/lifetime.h"
#include "net/individual.h"
#include "robot/link.h"
#include "run/replications.h"
#include "run/run_lock.h"
#include "run/validate.h"

namespace {

// Writes one CSV row per population per cycle while a test runs, then hands
// the event on to the front end's own hooks.
struct trace_writer : chained_hooks {
    std::FILE* file = nullptr;
    int outputs = 0;

    void cycle_done(const experiment& ex, int p) override
    {
        const individual& ind = ex.ar.pind[p];
        std::fprintf(file, "%d,%d,%d,%.9g,%.9g,%.17g,%.9g,%.9g", ex.ar.epoch, ex.ar.sweep, p, ind.x, ind.y, ind.dir,
                     ind.speed_left, ind.speed_right);
        for (float v : ind.ir)
            std::fprintf(file, ",%.9g", v);
        for (float v : ind.light_act)
            std::fprintf(file, ",%.9g", v);
        for (int c = 0; c < outputs; ++c) {
            if (c < ind.noutputs)
                std::fprintf(file, ",%.9g", effective_output(ind, c));
            else
                std::fputs(",", file);
        }
        std::fprintf(file, ",%.17g\n", ind.fitness);
        // A robot link that fails ends the program at once: the trace keeps
        // its whole lines. A cycle on the robot costs several exchanges.
        if (ex.par.real_robot == 1)
            std::fflush(file);
        chained_hooks::cycle_done(ex, p);
    }
};

void disable_run_menu(experiment& ex)
{
    if (ex.hooks)
        ex.hooks->disable_run_menu(ex);
}

void enable_run_menu(experiment& ex)
{
    if (ex.hooks)
        ex.hooks->enable_run_menu(ex);
}

// A refused run gives the run items back: the front end grayed them when
// it asked for the run.
void refused(experiment& ex) { enable_run_menu(ex); }

void write_header(std::FILE* f, int outputs)
{
    std::fputs("epoch,cycle,pop,x,y,dir,speed_left,speed_right", f);
    for (int k = 0; k < 8; ++k)
        std::fprintf(f, ",ir%d", k);
    for (int k = 0; k < 8; ++k)
        std::fprintf(f, ",light%d", k);
    for (int c = 0; c < outputs; ++c)
        std::fprintf(f, ",out%d", c);
    std::fputs(",fitness\n", f);
}

// "stat.fit" and "master.fit": rows of statsum averaged over replications.
void write_averages(experiment& ex, const char* name, int rows)
{
    std::FILE* f = std::fopen(name, "w");
    if (!f)
        show_error("cannot write stat.fit file", system_detail(name, errno).text);
    const params& par = ex.par;
    for (int g = 0; g < rows && g < stat_rows; ++g) {
        for (int c = 0; c < 2 * par.npops; ++c)
            std::fprintf(f, "%.3f ", ex.stats.statsum[g][c] / par.nreplications);
        std::fprintf(f, "\n");
    }
    if (!close_result_file(f))
        show_error("cannot write stat.fit file", system_detail(name, errno).text);
}

} // namespace

bool environment_ready(experiment& ex)
{
    const world& w = ex.ar.current_world();
    if ((w.dimx != 0 && w.dimy != 0) || ex.par.real_robot == 1)
        return true;
    show_warning("the environment has not been properly set");
    return false;
}

bool run_test_command(experiment& ex, const char* trace)
{
    if (!run_allowed(ex, run_command::test)) {
        ex.run.run_test = 0;
        ex.run.stop_requested = 0;
        refused(ex);
        return false;
    }
    disable_run_menu(ex);
    params& par = ex.par;
    const int saved_drawind = par.drawind;
    const int saved_allepochs = par.allepochs;
    par.drawind = 1;
    if (ex.hooks)
        ex.hooks->run_starting(ex, run_kind::test);

    trace_writer writer;
    if (trace) {
        writer.file = std::fopen(trace, "w");
        if (!writer.file)
            show_errorf_detail(system_detail(trace, errno).text, "cannot write the trace file %s", trace);
        for (int p = 0; p < par.npops; ++p)
            if (ex.ar.pind[p].noutputs > writer.outputs)
                writer.outputs = ex.ar.pind[p].noutputs;
        write_header(writer.file, writer.outputs);
        writer.next = ex.hooks;
        ex.hooks = &writer;
    }

    const int i0 = ex.ar.pind[0].current_ind;
    const int i1 = par.npops > 1 ? ex.ar.pind[1].current_ind : 0;
    const int slots = par.popsize + par.oppgens;
    const bool in_range = i0 >= 0 && i0 < slots && i1 >= 0 && i1 < slots;
    if (in_range)
        evaluate(ex, par.startgen, i0, 0, i1);
    else
        show_warning("current individual out of range");

    if (trace) {
        ex.hooks = writer.next;
        if (!close_result_file(writer.file))
            show_errorf_detail(system_detail(trace, errno).text, "cannot write the trace file %s", trace);
    }
    par.drawind = saved_drawind;
    ex.run.run_test = 0;
    ex.run.stop_requested = 0;
    par.allepochs = saved_allepochs;
    enable_run_menu(ex);
    return in_range;
}

bool run_test_best_command(experiment& ex, const char* trace, best_choice* chosen)
{
    if (!prepare_best_test(ex, chosen)) {
        ex.run.run_test = 0;
        ex.run.stop_requested = 0;
        refused(ex);
        return false;
    }
    return run_test_command(ex, trace);
}

bool run_evolution_command(experiment& ex, const replication_plan& plan, run_lock* held)
{
    run_lock own;
    if (!run_allowed(ex, run_command::evolve, plan.only) ||
        (!(held && run_lock_held(*held)) && !lock_run(own, ex, plan.only))) {
        ex.run.run_evolution = 0;
        ex.run.stop_requested = 0;
        refused(ex);
        return false;
    }
    disable_run_menu(ex);
    const bool ran = run_replications(ex, plan);
    unlock_run(own);
    // The statistics are the run's now, and the genome stores its last
    // generation's.
    ex.loaded.stats_from = stats_run;
    ex.loaded.stats_file[0] = '\0';
    for (int& slots : ex.loaded.best_slots)
        slots = 0;
    ex.run.run_evolution = 0;
    ex.run.stop_requested = 0;
    enable_run_menu(ex);
    return ran;
}

bool run_evolution_command(experiment& ex) { return run_evolution_command(ex, replication_plan{}); }

bool run_master_command(experiment& ex)
{
    disable_run_menu(ex);
    params& par = ex.par;
    const int saved_ngenerations = par.ngenerations;
    const int saved_nepochs = par.nepochs;
    const int saved_seed = par.seed;
    const int saved_allepochs = par.allepochs;
    const int saved_allpops = par.allpops;
    par.nepochs = par.popsize;
    par.ngenerations = 1;
    par.startgen = 0;
    ex.run.mastermode = 1;
    par.allepochs = 0;

    // Checked with the tournament's own settings; a refusal still leaves
    // startgen at 0, as the tournament always does.
    run_lock lock;
    const bool allowed = run_allowed(ex, run_command::master) && lock_run(lock, ex, -1);
    if (allowed) {
        if (ex.hooks)
            ex.hooks->run_starting(ex, run_kind::tournament);
        // The averages of an earlier tournament go first: a stopped one
        // writes none, and must not leave those beside its own files. (A
        // link or a directory of that name stays, for the end to meet.)
        struct stat st;
        if (par.nreplications > 1 && lstat("master.fit", &st) == 0 && S_ISREG(st.st_mode))
            unlink("master.fit");
        zero_statsum(ex);
        for (int r = 0; r < par.nreplications; ++r) {
            char name[64];
            std::snprintf(name, sizeof name, "B1P0S%d.gen", par.seed);
            load_generation(ex, -1, name);
            std::snprintf(name, sizeof name, "B1P1S%d.gen", par.seed);
            load_generation(ex, -1, name);
            evolve(ex);
            if (ex.run.stop_requested.load())
                break;
            if (r + 1 < par.nreplications)
                par.seed = par.seed + 1;
            randomize_genomes(ex);
            par.startgen = 0;
        }
        if (!ex.run.stop_requested.load() && par.nreplications > 1)
            write_averages(ex, "master.fit", par.popsize);
        // The stores were randomised after each replication; without the
        // views the statistics hold the scores.
        for (int& slots : ex.loaded.best_slots)
            slots = 0;
        if (par.drawind == 0) {
            ex.loaded.stats_from = stats_tournament;
            ex.loaded.stats_file[0] = '\0';
        }
    }
    unlock_run(lock);

    par.ngenerations = saved_ngenerations;
    par.nepochs = saved_nepochs;
    par.seed = saved_seed;
    par.allepochs = saved_allepochs;
    par.allpops = saved_allpops;
    ex.run.stop_requested = 0;
    ex.run.run_master = 0;
    ex.run.mastermode = 0;
    enable_run_menu(ex);
    return allowed;
}

bool run_serialtest_command(experiment& ex)
{
    const bool allowed = run_allowed(ex, run_command::serial_test);
    if (allowed) {
        while (ex.run.stop_requested.load() == 0) {
            robot_read_sensors(ex.link, ex.ar, 0, ex.par);
            if (ex.hooks)
                ex.hooks->robot_sensors_read(ex);
        }
    }
    ex.run.run_serialtest = 0;
    ex.run.stop_requested = 0;
    return allowed;
}

int best_generation(const experiment& ex, int p)
{
    // Every row the statistics hold: a file loaded, or a run made, with
    // another number of generations than the one set now is read whole.
    double best = -9999.9;
    int best_gen = -1;
    for (int g = 0; g < stat_rows && ex.stats.statcurve[g][0] != stat_end; ++g) {
        double v = ex.stats.statcurve[g][2 * p];
        if (v > best) {
            best = v;
            best_gen = g;
        }
    }
    return best_gen;
}

namespace {

validation_problem best_problem(bool refuses, const char* parameter, const std::string& file, const char* format,
                                ...) __attribute__((format(printf, 4, 5)));

validation_problem best_problem(bool refuses, const char* parameter, const std::string& file, const char* format,
                                ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    validation_problem p;
    p.parameter = parameter;
    p.file = file;
    p.text = text;
    p.refuses = refuses;
    return p;
}

// The statistics the choice comes from, as the messages name them.
std::string statistics_name(const experiment& ex)
{
    switch (ex.loaded.stats_from) {
    case stats_file:
        return std::string("the statistics ") + ex.loaded.stats_file;
    case stats_run:
        return "the statistics of the evolution just run";
    case stats_tournament:
        return "the scores of the master tournament just played";
    default:
        return "no statistics";
    }
}

// The best-individual file of population p that goes with the statistics:
// the seed of a "statS%d.fit" file loaded, else the configured one.
std::string best_file_name(const experiment& ex, int p)
{
    int seed = ex.par.seed;
    char end = 0;
    const char* base = std::strrchr(ex.loaded.stats_file, '/');
    base = base ? base + 1 : ex.loaded.stats_file;
    if (ex.loaded.stats_from == stats_file && std::sscanf(base, "statS%d.fit%c", &seed, &end) != 1)
        seed = ex.par.seed;
    char name[64];
    std::snprintf(name, sizeof name, "B1P%dS%d.gen", p, seed);
    return name;
}

// The best individual of generation g of each population, whatever the
// statistics say: slot g when the whole best-individual file is in the
// store, else entry g of the file read into the last slot.
std::vector<validation_problem> choose_generation(const experiment& ex, best_choice choice[max_pops], int g)
{
    const params& par = ex.par;
    const loaded_sources& src = ex.loaded;
    std::vector<validation_problem> problems;
    const int slots = par.popsize + par.oppgens;
    for (int p = 0; p < par.npops && p < max_pops; ++p) {
        best_choice& c = choice[p];
        c.generation = g;
        const individual& ind = ex.ar.pind[p];
        if (ind.fixed == 1 || ind.randomw == 1) {
            // Its genomes are never read from a file: the slot as chosen.
            if (g < slots)
                c.slot = g;
            else
                problems.push_back(best_problem(true, "current_ind", "",
                                                "generation %d is beyond the %d individuals of the genome store "
                                                "of population %d, whose genomes are not read from a file",
                                                g, slots, p));
            continue;
        }
        if (src.best_slots[p] > g) {
            c.slot = g;
            c.best = true;
            continue;
        }
        const std::string file = src.best_slots[p] > 0 ? std::string(src.best_file[p]) : best_file_name(ex, p);
        const int n = genome_file_entries(file.c_str());
        if (n < 0) {
            problems.push_back(best_problem(true, "current_ind", file,
                                            "cannot open file %s: test-best --generation %d reads the best "
                                            "individual of population %d from it",
                                            file.c_str(), g, p));
        } else if (n <= g) {
            problems.push_back(best_problem(true, "current_ind", file,
                                            "%s holds the best individuals of generations 0 to %d: it has no "
                                            "generation %d",
                                            file.c_str(), n - 1, g));
        } else {
            c.slot = slots - 1;
            c.entry = g;
            c.best = true;
            c.file = file;
        }
    }
    return problems;
}

} // namespace

std::vector<validation_problem> choose_best_individuals(const experiment& ex, best_choice choice[max_pops])
{
    const params& par = ex.par;
    const loaded_sources& src = ex.loaded;
    std::vector<validation_problem> problems;
    const int slots = par.popsize + par.oppgens;
    const int npops = par.npops < max_pops ? par.npops : max_pops;
    for (int p = 0; p < max_pops; ++p)
        choice[p] = best_choice{};
    if (src.test_generation >= 0)
        return choose_generation(ex, choice, src.test_generation);
    if (src.stats_from == stats_none) {
        // Nothing to choose from: every row is zero, so generation 0's slot.
        for (int p = 0; p < npops; ++p)
            choice[p].slot = 0;
        std::string files = "statS" + std::to_string(par.seed) + ".fit";
        for (int p = 0; p < npops; ++p)
            files += (p + 1 < npops ? ", " : " and ") + best_file_name(ex, p);
        problems.push_back(best_problem(false, "", "",
                                        "no statistics are loaded to choose the best generation from: test-best "
                                        "plays individual 0 of each population (load %s first)",
                                        files.c_str()));
        return problems;
    }
    const std::string stats = statistics_name(ex);
    for (int p = 0; p < npops; ++p) {
        best_choice& c = choice[p];
        const int g = best_generation(ex, p);
        if (g < 0) {
            problems.push_back(best_problem(true, "statcurve", "",
                                            "no generation to choose the best individual of population %d from: "
                                            "%s hold no row (load a .fit file)",
                                            p, stats.c_str()));
            return problems;
        }
        c.generation = g;
        const individual& ind = ex.ar.pind[p];
        if (ind.fixed == 1 || ind.randomw == 1) {
            // Its genomes are never read from a file: the slot as chosen.
            c.slot = g < slots ? g : -1;
            continue;
        }
        const std::string wanted = best_file_name(ex, p);
        if (src.best_slots[p] > g) {
            c.slot = g;
            c.best = true;
        } else if (src.best_slots[p] > 0) {
            // The store holds fewer generations than the file: the entry is
            // read into the last slot.
            const char* file = src.best_file[p];
            const int n = genome_file_entries(file);
            if (n < 0) {
                problems.push_back(best_problem(true, "current_ind", file,
                                                "cannot open file %s: test-best reads the best individual of "
                                                "generation %d of population %d from it",
                                                file, g, p));
            } else if (n <= g) {
                problems.push_back(best_problem(true, "current_ind", file,
                                                "%s holds the best individuals of %d generations, but the best "
                                                "generation of population %d in %s is %d: the statistics and the "
                                                "genome file are not of one run",
                                                file, n, p, stats.c_str(), g));
            } else {
                c.slot = slots - 1;
                c.entry = g;
                c.best = true;
            }
        } else if (g < slots) {
            c.slot = g;
            problems.push_back(best_problem(false, "", "",
                                            "no best-individual file of population %d is loaded: test-best plays "
                                            "individual %d of its genome store, which is not the best of "
                                            "generation %d (load %s first)",
                                            p, g, g, wanted.c_str()));
        } else {
            problems.push_back(best_problem(true, "current_ind", "",
                                            "the best generation of population %d in %s is %d, beyond the %d "
                                            "individuals of the genome store, and no best-individual file is "
                                            "loaded to read its best from (load %s first)",
                                            p, stats.c_str(), g, slots, wanted.c_str()));
        }
    }
    return problems;
}

void select_best_individuals(experiment& ex, best_choice* chosen)
{
    best_choice choice[max_pops];
    choose_best_individuals(ex, choice);
    const int slots = ex.par.popsize + ex.par.oppgens;
    for (int p = 0; p < ex.par.npops && p < max_pops; ++p) {
        best_choice& c = choice[p];
        if (c.entry >= 0) {
            // The last slot no longer holds its own generation's best.
            const char* file = c.file.empty() ? ex.loaded.best_file[p] : c.file.c_str();
            if (!load_genome_entry(ex, file, p, c.entry, c.slot)) {
                c.slot = -1;
                c.best = false;
            } else if (ex.loaded.best_slots[p] > slots - 1) {
                ex.loaded.best_slots[p] = slots - 1;
            }
        }
        if (c.slot >= 0)
            ex.ar.pind[p].current_ind = c.slot;
    }
    if (chosen)
        for (int p = 0; p < max_pops; ++p)
            chosen[p] = choice[p];
}

bool prepare_best_test(experiment& ex, best_choice* chosen)
{
    if (!run_allowed(ex, run_command::test_best))
        return false;
    best_choice choice[max_pops];
    select_best_individuals(ex, choice);
    std::string line = "test best:";
    for (int p = 0; p < ex.par.npops && p < max_pops; ++p) {
        char part[96];
        if (choice[p].best)
            std::snprintf(part, sizeof part, "%s pop %d the best of generation %d", p > 0 ? "," : "", p,
                          choice[p].generation);
        else
            std::snprintf(part, sizeof part, "%s pop %d individual %d", p > 0 ? "," : "", p,
                          ex.ar.pind[p].current_ind);
        line += part;
    }
    show_status(line.c_str());
    if (chosen)
        for (int p = 0; p < max_pops; ++p)
            chosen[p] = choice[p];
    return true;
}
