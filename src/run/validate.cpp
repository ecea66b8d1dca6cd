/*
 * Decides before a run whether the experiment's parameters, stores, worlds and files can carry it.
 * validate_run copies the parameters into a checker and passes it through the checks common to all
 * runs, then through those of the command; each adds what it finds to one report, so a user sees
 * several problems at once. A check returns early where its later tests would index out of range
 * or repeat a problem already told. The experiment itself is not changed; run_allowed shows the
 * report and gives the verdict.
 */
#include "run/validate.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/input_files.h"
#include "core/messages.h"
#include "evo/experiment.h"
#include "evo/genome_files.h"
#include "evo/stats.h"
#include "net/individual.h"
#include "run/best_choice.h"
#include "world/world.h"

namespace {

// Collects the problems while the checks run. Most checks read par here and not the experiment's
// own parameters, because validate_run changes this copy for a tournament.
struct checker {
    validation_report report;
    params par;    // the parameters the run would use
    int only = -1; // an evolution of one replication alone: its number

    void add(const char* parameter, const char* file, int line, const char* format, ...)
        __attribute__((format(printf, 5, 6)))
    {
        va_list args;
        va_start(args, format);
        push(true, parameter, file, line, format, args);
        va_end(args);
    }

    // A run that is sound but likely not what was meant: shown, not refused.
    void note(const char* parameter, const char* file, int line, const char* format, ...)
        __attribute__((format(printf, 5, 6)))
    {
        va_list args;
        va_start(args, format);
        push(false, parameter, file, line, format, args);
        va_end(args);
    }

    // Shared by add and note, which own the va_list and end it. Text beyond 1023 characters is cut
    // off, and null names become empty strings because a std::string cannot be made from a null
    // pointer.
    void push(bool refuses, const char* parameter, const char* file, int line, const char* format, va_list args)
    {
        char text[1024];
        std::vsnprintf(text, sizeof text, format, args);
        validation_problem p;
        p.parameter = parameter ? parameter : "";
        p.file = file ? file : "";
        p.line = line;
        p.text = text;
        p.refuses = refuses;
        report.problems.push_back(p);
    }
};

// Any value but 1 counts as simulated.
bool simulated(const params& par) { return par.real_robot != 1; }

// Lines of the configuration file: general, one per population, ev, life.
int ev_line(const params& par) { return 2 + (par.npops > 0 ? par.npops : 0); }
// With two populations the general line is 1, the populations are 2 and 3, ev is 4 and life 5. A
// negative npops counts as 0, which keeps the numbers positive.
int life_line(const params& par) { return ev_line(par) + 1; }

// The detail line of a file that is there but cannot be read (a directory,
// a FIFO, no permission); "" for one that is not there, which the text says.
std::string unreadable_detail(const char* name, int errnum)
{
    if (errnum == ENOENT)
        return std::string();
    // The newline starts a second line in a warning; format_problem turns it into "; " where one
    // line is wanted.
    return std::string("\n") + system_detail(name, errnum).text;
}

// Genomes of population p are read from files (neither fixed nor random).
bool loads_genomes(const individual& ind) { return ind.fixed != 1 && ind.randomw != 1; }

void check_configuration(checker& c, const experiment& ex)
{
    const params& par = c.par;
    if (par.npops < 1)
        c.add("npops", ex.cfname, 1, "no population: npops (N on the general line) is %d, a run needs N1 or N2",
              par.npops);
    // Skipped without a population, so that an empty general line gives one problem instead of
    // two.
    if (par.npops >= 1 && par.popsize < 1)
        c.add("popsize", ex.cfname, 1,
              "population size %d (nreprod B%d x noffspring C%d): a run needs at least one individual", par.popsize,
              par.nreprod, par.noffspring);
    // Bounded by max_pops as well, since there are no records beyond it; check_allocation reports
    // the excess itself.
    for (int p = 0; p < par.npops && p < max_pops; ++p) {
        const individual& ind = ex.ar.pind[p];
        // The gripper is looked at only when there are two outputs or more, because these may be
        // the gripper's own: the count alone does not prove that there are wheels.
        if (ind.noutputs < 2)
            c.add("wheels", ex.cfname, 2 + p,
                  "population %d has no wheel outputs: its network has %d output(s) and the robot needs two to "
                  "move (M adds the wheels)",
                  p, ind.noutputs);
        else if (ind.gripper == 1 && ind.wheels != 1)
            c.add("gripper", ex.cfname, 2 + p,
                  "population %d has a gripper (G) but no wheels (M): the gripper's outputs would drive the wheels "
                  "and the gripper would read outputs the network does not have",
                  p);
        if (!std::isfinite(ind.wrange))
            c.add("wrange", ex.cfname, 2 + p, "the weight range (I) of population %d is not a finite number", p);
    }
    if (!std::isfinite(par.learnrate))
        c.add("learnrate", ex.cfname, life_line(par), "the learning rate (r on the life line) is not a finite number");
    // Both tests are needed: a NaN is not below 0, so the comparison alone would let it through.
    if (!std::isfinite(par.noise) || par.noise < 0.0f)
        c.add("noise", ex.cfname, life_line(par),
              "the sensor noise (n on the life line) %g is not a finite number of 0 or more",
              static_cast<double>(par.noise));
}

// The genome stores and the networks were sized when the configuration was
// read; the dialogs may have changed what sizes them since. A run over
// stores or networks of another shape would read and write past them.
void check_allocation(checker& c, const experiment& ex)
{
    // Reads the experiment's own parameters, not the checker's copy, because those are what the
    // stores were sized from.
    const params& par = ex.par;
    const genome_store& gs = ex.gs;
    const char* restart = "save the parameters, exit, and re-enter the program";
    if (par.npops > max_pops)
        c.add("npops", ex.cfname, 1, "%d populations: there are records for at most %d", par.npops, max_pops);
    // Multiplied as long long, since two large counts can pass the int range: 65536 x 65536 is
    // 4294967296.
    if (par.nreprod * static_cast<long long>(par.noffspring) != par.popsize)
        c.add("popsize", ex.cfname, 1,
              "nreprod (B) %d x noffspring (C) %d is not the population size %d the genome store was made for: %s",
              par.nreprod, par.noffspring, par.popsize, restart);
    // a configuration without individuals is reported with it
    if (par.popsize < 1)
        return;
    for (int p = 0; p < par.npops && p < max_pops; ++p) {
        const individual& ind = ex.ar.pind[p];
        // Negative counts become 0 before the cast, as size_t would turn -1 into a huge number.
        const size_t ngenes = static_cast<size_t>(gs.ngenes[p] > 0 ? gs.ngenes[p] : 0);
        // A population's store has a slot for each individual and for each kept opponent: popsize
        // 100 and oppgens 10 make 110 slots, and with 20 genes each the genome array needs 2200
        // entries. bestgenome needs nreprod times the genes.
        const size_t slots = static_cast<size_t>(par.popsize > 0 ? par.popsize : 0) +
                             static_cast<size_t>(par.oppgens > 0 ? par.oppgens : 0);
        const size_t parents = static_cast<size_t>(par.nreprod > 0 ? par.nreprod : 0);
        // Larger stores than needed pass. The test for an empty one is separate because with 0
        // genes the size needed is 0 too, which any store meets.
        if (gs.genome[p].empty() || gs.genome[p].size() < slots * ngenes || gs.popfit[p].size() < slots ||
            gs.bestgenome[p].size() < parents * ngenes) {
            c.add("popsize", ex.cfname, 1,
                  "the genome store of population %d was made for other sizes (npops, nreprod, noffspring or "
                  "oppgens changed since the configuration was read): %s",
                  p, restart);
            // The architecture is not compared for a store already reported, which would give two
            // problems for one change.
            continue;
        }
        // the architecture the record's flags ask for now
        individual wanted = ind;
        char reason[128] = "";
        const bool fits = compute_architecture(wanted, reason, sizeof reason) == 0;
        // The gene count must agree with the store and with the record, since either may be out of
        // step with the flags. Layers are compared one by one too, as different layouts can have
        // the same number of genes.
        bool same = fits && wanted.ngenes == gs.ngenes[p] && wanted.ngenes == ind.ngenes &&
                    wanted.nlayers == ind.nlayers && wanted.noutputs == ind.noutputs;
        for (int i = 0; same && i < max_layers; ++i)
            same = wanted.layer_descp[i] == ind.layer_descp[i];
        if (!same)
            c.add("nhiddens", ex.cfname, 2 + p,
                  "the network of population %d was made for other sensors, motors or hidden units than it has "
                  "now%s%s: %s",
                  p, fits ? "" : ", ", reason, restart);
    }
}

void check_lifetime(checker& c, const experiment& ex, run_command command)
{
    const params& par = c.par;
    // The tournament sets the epochs itself, one per opponent.
    if (command != run_command::master && par.nepochs < 1)
        c.add("nepochs", ex.cfname, life_line(par),
              "number of epochs (e) %d: an individual needs at least one epoch to live", par.nepochs);
    if (par.nsweeps < 1)
        c.add("nsweeps", ex.cfname, life_line(par), "number of cycles (s) %d: an epoch needs at least one cycle",
              par.nsweeps);
    // Asked of simulated runs alone; a run on the real robot passes with any timelap.
    if (simulated(c.par) && par.timelap < 1)
        c.add("timelap", ex.cfname, life_line(par), "timelap (L) %d: the robot would never move", par.timelap);
}

// The tests build on each other: the world count is checked against max_worlds before the worlds
// are gone through, and cworld against the count before it is used as an index. cworld counts from
// 0, while messages and file names count from 1.
void check_worlds(checker& c, const experiment& ex)
{
    const params& par = c.par;
    const int cworld = ex.ar.cworld;
    char name[300];
    if (par.nworlds > max_worlds) {
        c.add("nworlds", ex.cfname, life_line(par), "number of world cannot exceed %d\nnworlds (w) is %d", max_worlds,
              par.nworlds);
        return;
    }
    if (!simulated(c.par)) {
        // On the robot the worlds only place the robot; the index must still
        // stay within the records the cycling goes through.
        const int in_use = par.nworlds > 0 ? par.nworlds : 1;
        if (cworld < 0 || cworld >= in_use)
            c.add("cworld", nullptr, 0, "the current world %d is not one of the %d in use (nworlds, w)", cworld + 1,
                  in_use);
        return;
    }
    if (par.nworlds < 1) {
        c.add("nworlds", ex.cfname, life_line(par), "number of worlds (w) %d: a simulated run needs at least one world",
              par.nworlds);
        return;
    }
    const world_series_status& st = ex.envstatus;
    // A negative nread skips this test. Otherwise nread + 1 is the first world missing: with 3 in
    // use and 2 read, world 3 is named.
    if (st.nread >= 0 && st.nread < par.nworlds) {
        // Three cases: a file name with an error number could not be opened, a name without one
        // was refused for another reason, and with no name the series simply holds fewer worlds
        // than are in use.
        if (st.failed[0] != '\0' && st.failed_errno != 0)
            c.add("envfile", st.failed, 0, "cannot open the environment file %s: %s", st.failed,
                  system_reason(st.failed_errno));
        else if (st.failed[0] != '\0')
            c.add("envfile", st.failed, 0, "the environment file %s was refused when it was read", st.failed);
        else {
            world_file_name(name, sizeof name, ex.envfile, st.nread + 1);
            c.add("nworlds", name, 0, "world %d of the %d in use (nworlds, w) was not read from %s", st.nread + 1,
                  par.nworlds, name);
        }
    }
    if (cworld < 0 || cworld >= par.nworlds) {
        c.add("cworld", nullptr, 0, "the current world %d is not one of the %d in use (nworlds, w)", cworld + 1,
              par.nworlds);
        return;
    }
    const world& w = ex.ar.worlds[cworld];
    if (w.dimx == 0 || w.dimy == 0) {
        world_file_name(name, sizeof name, ex.envfile, cworld + 1);
        c.add("cworld", name, 0, "the environment has not been properly set\n%s: world %d has no size (%d x %d)", name,
              cworld + 1, w.dimx, w.dimy);
    }
    // Looks at every world in use, not just the current one. Either a starting position or a
    // target area is enough.
    if (par.startonfood == 1)
        for (int k = 0; k < par.nworlds; ++k) {
            const world& wk = ex.ar.worlds[k];
            if (wk.nstarts == 0 && wk.nfoodzones <= 0) {
                world_file_name(name, sizeof name, ex.envfile, k + 1);
                c.add("startonfood", name, 0,
                      "start on food (o on the life line): world %d (%s) has neither starting positions nor a "
                      "target area to start on",
                      k + 1, name);
            }
        }
}

// Applies to simulated runs with alternate walls. Just whether the two files can be read is tested
// here, not what they hold, and each gets its own problem.
void check_tables(checker& c)
{
    if (!simulated(c.par) || c.par.altwalls != 1)
        return;
    int errnum = 0;
    for (const char* name : {"wall1.sam", "wall2.sam"})
        if (!file_readable(name, &errnum))
            c.add("altwalls", name, 0,
                  "cannot open file %s: alternate walls (a on the life line) load wall1.sam "
                  "and wall2.sam in turn%s",
                  name, unreadable_detail(name, errnum).c_str());
}

// The seeds of the replications, without overflowing.
bool check_seeds(checker& c, const experiment& ex)
{
    // True means that seed + r fits an int for every replication r, which the checks that build
    // file names from it rely on.
    const params& par = c.par;
    if (par.nreplications < 1) {
        c.add("nreplications", ex.cfname, ev_line(par), "number of replications (N on the ev line) %d: nothing to run",
              par.nreplications);
        return false;
    }
    // The last seed is seed + nreplications - 1, added as long long: 2147483640 with 8
    // replications ends exactly at INT_MAX and passes, with 9 it is refused.
    if (static_cast<long long>(par.seed) + par.nreplications - 1 > INT_MAX) {
        c.add("seed", ex.cfname, ev_line(par), "seed (R) %d with %d replications: the last seed would pass %d",
              par.seed, par.nreplications, INT_MAX);
        return false;
    }
    return true;
}

// Opponents drawn from the other population, generation by generation.
void check_opponents(checker& c, const experiment& ex)
{
    // Without two populations there are no opponents, and bad sizes or epoch counts are reported
    // by other checks.
    const params& par = c.par;
    if (par.npops != 2 || par.popsize < 1 || par.nepochs < 1)
        return;
    if (ex.ar.pind[0].fixed == 1 && ex.ar.pind[1].fixed == 1)
        return;
    // No generation at all is reported by the evolution's own check.
    if (par.ngenerations < 1)
        return;
    // Generations count from 0, so this is both the number of the last one and how many come
    // before it.
    const int glast = par.ngenerations - 1;
    if (par.oppgens == 0) {
        if (par.nepochs > par.popsize)
            c.add("nepochs", ex.cfname, life_line(par),
                  "epoch e meets individual e of the other population, but nepochs (e) %d is above the population "
                  "size %d: no enough opponents in the current generation",
                  par.nepochs, par.popsize);
        return;
    }
    // Nothing to check when no generation before the last exists, or when the start lies past the
    // end, which check_evolve reports.
    if (glast < 1 || glast < par.startgen)
        return;
    // Any earlier generation may be drawn here, so all of them must be kept whatever the number of
    // epochs: 100 generations need an oppgens of 99.
    if (par.halloffame == 1) {
        if (glast > par.oppgens)
            c.add("oppgens", ex.cfname, 1,
                  "hall of fame (M on the ev line): generation %d meets the best of any earlier generation, but "
                  "oppgens (O) keeps %d; O must be at least ngenerations - 1 = %d",
                  glast, par.oppgens, glast);
    } else {
        // Epochs use one slot each, but no more slots than there are earlier generations: 100
        // generations with 10 epochs need 10, while 5 generations with 10 epochs need 4.
        const int need = glast < par.nepochs ? glast : par.nepochs;
        if (need > par.oppgens)
            c.add("oppgens", ex.cfname, 1,
                  "epoch e of a later generation meets the best of an earlier generation kept in slot e, but "
                  "oppgens (O) keeps %d and nepochs (e) is %d: keep nepochs at most O",
                  par.oppgens, par.nepochs);
    }
    // Does not apply when startgen is the last generation, since no later one is left to read what
    // this run would save.
    if (par.savebest < 1 && par.startgen < glast)
        c.add("savebest", ex.cfname, ev_line(par),
              "the opponents (O) are read back from the B1 files, which savebest (d) %d does not write: set d1 or "
              "more",
              par.savebest);
}

// Continuing from startgen reads the genomes saved then, and the opponents'.
void check_continuation(checker& c, const experiment& ex)
{
    const params& par = c.par;
    if (par.startgen <= 0)
        return;
    // A replication alone goes on from its own seed's files only (one that
    // is not there is refused as the run starts).
    const int r0 = c.only < 0 ? 0 : c.only;
    const int r1 = c.only < 0 || c.only >= par.nreplications ? par.nreplications : c.only + 1;
    char name[64];
    for (int p = 0; p < par.npops && p < max_pops; ++p) {
        const individual& ind = ex.ar.pind[p];
        if (loads_genomes(ind))
            for (int r = r0; r < r1; ++r) {
                // Start generation 50, population 0, seed 3 and r 1 give "G50P0S4.gen".
                std::snprintf(name, sizeof name, "G%dP%dS%d.gen", par.startgen, p, par.seed + r);
                int errnum = 0;
                if (!file_readable(name, &errnum)) {
                    c.add("startgen", name, 0,
                          "cannot open file %s: continuing from generation %d (g) needs the genomes saved then%s", name,
                          par.startgen, unreadable_detail(name, errnum).c_str());
                    // One missing file is enough to refuse, so each population reports its first
                    // one and not one for every seed.
                    break;
                }
            }
        // A population with random weights is included here, though it needs no G file above: its
        // best individuals still serve as opponents.
        if (par.npops == 2 && par.oppgens > 0 && ind.fixed != 1)
            for (int r = r0; r < r1; ++r) {
                std::snprintf(name, sizeof name, "B1P%dS%d.gen", p, par.seed + r);
                int n = genome_file_entries(name);
                // Saved at once, before another call can change errno. It has a meaning only when
                // n is negative.
                const int errnum = errno;
                // Generations 0 to startgen - 1 leave one entry each, so going on from 50 needs at
                // least 50 entries.
                if (n < par.startgen) {
                    if (n < 0)
                        c.add("startgen", name, 0,
                              "cannot open file %s: continuing from generation %d (g) reads the opponents (O) from "
                              "it%s",
                              name, par.startgen, unreadable_detail(name, errnum).c_str());
                    else
                        c.add("startgen", name, 0,
                              "%s holds %d best individuals: continuing from generation %d (g) with opponents (O) "
                              "needs %d",
                              name, n, par.startgen, par.startgen);
                    break;
                }
            }
    }
}

void check_evolve(checker& c, const experiment& ex)
{
    const params& par = c.par;
    if (par.ngenerations < 1)
        c.add("ngenerations", ex.cfname, ev_line(par), "number of generations (G) %d: nothing to evolve",
              par.ngenerations);
    else if (par.startgen < 0 || par.startgen >= par.ngenerations)
        c.add("startgen", ex.cfname, ev_line(par),
              "start generation (g) %d: it must be 0 or more and below the number of generations (G) %d", par.startgen,
              par.ngenerations);
    // Done even when the generation count is wrong, so that both problems are told in one go. The
    // result guards check_continuation, which builds file names from the seeds.
    bool seeds = check_seeds(c, ex);
    check_opponents(c, ex);
    if (seeds && par.startgen > 0 && par.startgen < par.ngenerations)
        check_continuation(c, ex);
}

// The individuals a test lives, after the best-individual selection when
// that is the command.
void check_test(checker& c, const experiment& ex, run_command command)
{
    const params& par = c.par;
    if (par.startgen < 0)
        c.add("startgen", ex.cfname, ev_line(par), "start generation (g) %d: it must be 0 or more", par.startgen);
    // No individual to test is reported with the population size.
    if (par.npops < 1 || par.popsize < 1)
        return;
    // The kept opponents have slots after the individuals and can be tested as well: popsize 100
    // and oppgens 10 allow 0 to 109.
    const int slots = par.popsize + par.oppgens;
    // With one population the second entry is 0, which passes the range test as soon as there is a
    // slot.
    int current[max_pops] = {ex.ar.pind[0].current_ind, par.npops > 1 ? ex.ar.pind[1].current_ind : 0};
    if (command == run_command::test_best) {
        best_choice choice[max_pops];
        bool refused = false;
        // The call fills choice and returns its problems, notes among them; all go into the
        // report, but just a refusing one ends this check.
        for (const validation_problem& p : choose_best_individuals(ex, choice)) {
            c.report.problems.push_back(p);
            refused = refused || p.refuses;
        }
        // What refuses the choice says why; the range would only repeat it.
        if (refused)
            return;
        // The chosen slot replaces the current individual, so the range test below judges what the
        // command will live. A negative slot leaves the current one in place.
        for (int p = 0; p < par.npops && p < max_pops; ++p)
            if (choice[p].slot >= 0)
                current[p] = choice[p].slot;
    }
    if (current[0] < 0 || current[0] >= slots || current[1] < 0 || current[1] >= slots)
        c.add("current_ind", nullptr, 0, "current individual out of range");
}

void check_master(checker& c, const experiment& ex)
{
    const params& par = c.par;
    // Returns at once, because the loop below goes through max_pops records and makes sense for
    // two populations only.
    if (par.npops != 2) {
        c.add("npops", ex.cfname, 1, "sorry, I needs two coevolved populations");
        return;
    }
    if (!check_seeds(c, ex))
        return;
    char name[64];
    for (int p = 0; p < max_pops; ++p) {
        // A fixed or random population does not take its genomes from files, so it needs none
        // here.
        if (!loads_genomes(ex.ar.pind[p]))
            continue;
        for (int r = 0; r < par.nreplications; ++r) {
            std::snprintf(name, sizeof name, "B1P%dS%d.gen", p, par.seed + r);
            // The file holds one best individual per generation, and the tournament plays popsize
            // of them: with popsize 100 and 60 entries, 40 rows are not covered by the file.
            int n = genome_file_entries(name);
            if (n < 0) {
                c.add("savebest", name, 0,
                      "cannot open file %s: the tournament plays the best individual of every generation from it "
                      "(evolve with savebest d1 or more first)%s",
                      name, unreadable_detail(name, errno).c_str());
                break;
            }
            // The rows past the file play the genomes left in memory: a
            // sound run, kept as it always ran, but rarely what is meant.
            if (n < par.popsize) {
                c.note("popsize", name, 0,
                       "%s holds %d best individuals, but the tournament plays one for each of popsize %d "
                       "generations: the later ones play the genomes left in memory (evolve at least %d "
                       "generations)",
                       name, n, par.popsize, par.popsize);
                break;
            }
        }
    }
}

} // namespace

// replication narrows the check of a continued evolution to that replication's files; the other
// checks do not look at it.
validation_report validate_run(const experiment& ex, run_command command, int replication)
{
    checker c;
    // A copy, so that the tournament's settings below stay within this check.
    c.par = ex.par;
    c.only = replication;
    if (command == run_command::master) {
        // The tournament's own settings: one generation of popsize epochs,
        // an opponent of each generation in turn.
        c.par.nepochs = c.par.popsize;
        c.par.ngenerations = 1;
        c.par.startgen = 0;
    }
    // Comes before the test of params_loaded: reading the sensors asks for real-robot mode and
    // none of the checks on networks, worlds or files.
    if (command == run_command::serial_test) {
        if (c.par.real_robot != 1)
            c.add("real_robot", nullptr, 0, "You should select the real_robot mode first");
        return c.report;
    }
    // Without a configuration the checks below would judge values that nobody set, so this problem
    // stands alone.
    if (ex.params_loaded != 1) {
        c.add(nullptr, ex.cfname, 0, "cannot read the configuration file %s: nothing to run", ex.cfname);
        return c.report;
    }
    // These five apply to every command that gets here, and all of them run whatever the earlier
    // ones found.
    check_allocation(c, ex);
    check_configuration(c, ex);
    check_lifetime(c, ex, command);
    check_worlds(c, ex);
    check_tables(c);
    switch (command) {
    case run_command::evolve:
        check_evolve(c, ex);
        break;
    case run_command::test:
    case run_command::test_best:
        check_test(c, ex, command);
        break;
    case run_command::master:
        check_master(c, ex);
        break;
    case run_command::serial_test:
        break;
    }
    return c.report;
}

bool file_readable(const char* name, int* errnum) { return input_file_readable(name, errnum); }

const char* run_command_name(run_command command)
{
    switch (command) {
    case run_command::evolve:
        return "evolve";
    case run_command::test:
        return "test";
    case run_command::test_best:
        return "test-best";
    case run_command::master:
        return "master";
    case run_command::serial_test:
        return "serial-test";
    }
    // Reached only by a value that is none of the enumerators above.
    return "?";
}

std::string format_problem(const validation_problem& problem)
{
    std::string text = problem.text;
    // Searching again from the same place is enough, because the text put in holds no newline and
    // cannot be found twice.
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at))
        text.replace(at, 1, "; ");
    std::string where = !problem.file.empty() ? problem.file : problem.parameter;
    if (!problem.file.empty() && problem.line > 0)
        where += ":" + std::to_string(problem.line);
    return where.empty() ? text : where + ": " + text;
}

// Notes are shown in the same way as refusing problems; the result comes from the report's ok(),
// not from whether anything was shown.
bool show_validation_report(const validation_report& report)
{
    for (const validation_problem& p : report.problems)
        show_warning(p.text.c_str());
    return report.ok();
}

// On false the reasons have already been shown, so the caller can simply give up the run.
bool run_allowed(const experiment& ex, run_command command, int replication)
{
    return show_validation_report(validate_run(ex, command, replication));
}
