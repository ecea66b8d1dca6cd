/*
 * Carries out the run commands: test, best-individual test, evolution, master tournament and
 * sensor reading. Each checks with run_allowed before its run starts, and on the way out clears
 * its own run flag and stop_requested, whether it ran or was refused. The front end is reached
 * through ex.hooks, which may be null. Settings that a command changes for its run, such as
 * drawind or ngenerations, are put back afterwards. The best-individual test first sets
 * current_ind and then goes through the ordinary test.
 */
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
    // Opened and closed by run_test_command; this struct just writes to it.
    std::FILE* file = nullptr;
    int outputs = 0;

    void cycle_done(const experiment& ex, int p) override
    {
        // The fields must keep the order of write_header. Nine significant digits bring a float
        // back exactly, and 17 do so for a double.
        const individual& ind = ex.ar.pind[p];
        std::fprintf(file, "%d,%d,%d,%.9g,%.9g,%.17g,%.9g,%.9g", ex.ar.epoch, ex.ar.sweep, p, ind.x, ind.y, ind.dir,
                     ind.speed_left, ind.speed_right);
        for (float v : ind.ir)
            std::fprintf(file, ",%.9g", v);
        for (float v : ind.light_act)
            std::fprintf(file, ",%.9g", v);
        // Populations may differ in their number of outputs. A row is filled up with empty fields
        // to the largest number, so with 3 output columns an individual with 2 outputs leaves the
        // third empty and fitness stays in its column.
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

// Names eight infrared and eight light columns, while cycle_done writes as many values as the
// arrays hold; a change of either array size must be made here too.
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
        // Divides by the full number of replications, so statsum must hold the sums of all of
        // them; the tournament calls this just when it was not stopped.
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
    // One dimension of zero is enough to count as unset. On the real robot the size of the
    // simulated world does not matter.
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
    // The test runs with drawind at 1, whatever the user chose; the saved value is put back before
    // returning.
    const int saved_drawind = par.drawind;
    par.drawind = 1;
    ex.now.seed = par.seed;
    ex.now.allepochs = par.allepochs;
    ex.now.allpops = par.allpops;
    if (ex.hooks)
        ex.hooks->run_starting(ex, run_kind::test);

    trace_writer writer;
    if (trace) {
        writer.file = std::fopen(trace, "w");
        if (!writer.file)
            show_errorf_detail(system_detail(trace, errno).text, "cannot write the trace file %s", trace);
        // The widest population sets the number of output columns, and this has to be known before
        // the header is written.
        for (int p = 0; p < par.npops; ++p)
            if (ex.ar.pind[p].noutputs > writer.outputs)
                writer.outputs = ex.ar.pind[p].noutputs;
        write_header(writer.file, writer.outputs);
        // The writer takes the place of the front end's hooks and passes events on to them through
        // next.
        writer.next = ex.hooks;
        ex.hooks = &writer;
    }

    const int i0 = ex.ar.pind[0].current_ind;
    // With a single population the second index is 0, which passes the range check below.
    const int i1 = par.npops > 1 ? ex.ar.pind[1].current_ind : 0;
    const int slots = par.popsize + par.oppgens;
    const bool in_range = i0 >= 0 && i0 < slots && i1 >= 0 && i1 < slots;
    if (in_range)
        evaluate(ex, par.startgen, 0, i0, i1);
    else
        show_warning("current individual out of range");

    if (trace) {
        // The writer is a local object, so the hooks must be put back before this function
        // returns.
        ex.hooks = writer.next;
        if (!close_result_file(writer.file))
            show_errorf_detail(system_detail(trace, errno).text, "cannot write the trace file %s", trace);
    }
    par.drawind = saved_drawind;
    ex.run.run_test = 0;
    ex.run.stop_requested = 0;
    enable_run_menu(ex);
    return in_range;
}

bool run_test_best_command(experiment& ex, const char* trace, best_choice* chosen)
{
    // This must come before the test, because it sets the current_ind values that run_test_command
    // plays. The test then makes its own check as well, so it can still be refused after the
    // choice was applied.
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
    // The settings are checked first, so a run that is refused for them does not try to take the
    // lock. A lock already held by the caller is used as it is; otherwise own is taken.
    if (!run_allowed(ex, run_command::evolve, plan.only) ||
        (!(held && run_lock_held(*held)) && !lock_run(own, ex, plan.only))) {
        ex.run.run_evolution = 0;
        ex.run.stop_requested = 0;
        refused(ex);
        return false;
    }
    disable_run_menu(ex);
    const bool ran = run_replications(ex, plan);
    // Releases just the lock taken here; one passed in by the caller stays held.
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
    // The tournament is run as an evolution of one generation with popsize epochs. These settings
    // go in before the check, and the old values come back at the end even after a refusal.
    par.nepochs = par.popsize;
    par.ngenerations = 1;
    par.startgen = 0;
    ex.run.mastermode = 1;
    ex.now.seed = par.seed;
    ex.now.allepochs = 0;
    ex.now.allpops = par.allpops;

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
        // With seed 5 and three replications this loads the B1P0 and B1P1 files of seeds 5, 6 and
        // 7 in turn, and now.seed ends at 7.
        for (int r = 0; r < par.nreplications; ++r) {
            char name[64];
            std::snprintf(name, sizeof name, "B1P0S%d.gen", ex.now.seed);
            load_generation(ex, -1, name);
            std::snprintf(name, sizeof name, "B1P1S%d.gen", ex.now.seed);
            load_generation(ex, -1, name);
            evolve(ex);
            // Leaves before the seed moves on and the genomes are randomised, so a stopped
            // tournament keeps the stores as evolve left them.
            if (ex.run.stop_requested.load())
                break;
            if (r + 1 < par.nreplications)
                ex.now.seed = ex.now.seed + 1;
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
    // Cleared after the check that guards write_averages, which still needs to know whether the
    // tournament was stopped.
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
        // Runs until something outside this loop sets stop_requested; a request that is already
        // pending means that no sensor is read.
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

bool prepare_best_test(experiment& ex, best_choice* chosen)
{
    // Refusals end here, before anything is changed, since select_best_individuals does not report
    // them itself.
    if (!run_allowed(ex, run_command::test_best))
        return false;
    best_choice choice[max_pops];
    select_best_individuals(ex, choice);
    std::string line = "test best:";
    for (int p = 0; p < ex.par.npops && p < max_pops; ++p) {
        char part[96];
        // A mixed result reads "test best: pop 0 the best of generation 12, pop 1 individual 3".
        // The second form takes current_ind after the selection, so it also names the right
        // individual when the choice kept the old one.
        if (choice[p].best)
            std::snprintf(part, sizeof part, "%s pop %d the best of generation %d", p > 0 ? "," : "", p,
                          choice[p].generation);
        else
            std::snprintf(part, sizeof part, "%s pop %d individual %d", p > 0 ? "," : "", p, ex.ar.pind[p].current_ind);
        line += part;
    }
    show_status(line.c_str());
    if (chosen)
        for (int p = 0; p < max_pops; ++p)
            chosen[p] = choice[p];
    return true;
}
