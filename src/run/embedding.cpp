/*
 * Lets another program start an experiment, copy it, evaluate its own genomes and drive a robot
 * one cycle at a time. Batch evaluation writes the given genomes over the population's slots and
 * reads the fitness back from there. Stepping keeps its place in a stepped_epoch: begin_stepping
 * decodes the individuals, reset_stepped starts an episode and stops after the robot's sensing,
 * and each step_stepped takes outputs and runs on to the next sensing. The experiment's own
 * records, world index and generator are used throughout, so calls on one experiment affect each
 * other.
 */
#include "run/embedding.h"

#include <algorithm>
#include <cstring>

#include "core/input_files.h"
#include "core/messages.h"
#include "evo/coevolution.h"
#include "evo/experiment.h"
#include "evo/genomes.h"
#include "evo/parallel_eval.h"
#include "run/param_set.h"
#include "run/validate.h"

std::string unapplied_override(const experiment& ex, const std::vector<param_override>& overrides)
{
    if (overrides.empty())
        return "";
    // Without a loaded configuration no override can have taken effect. The system's reason is
    // added only when the file cannot be opened.
    if (ex.params_loaded != 1) {
        std::string fault = std::string("--set: cannot read the configuration file ") + ex.cfname;
        int errnum = 0;
        if (!file_readable(ex.cfname, &errnum))
            fault += std::string(" (") + system_reason(errnum) + ")";
        return fault;
    }
    for (const param_override& ov : overrides) {
        if (ov.row->section != section_pop)
            continue;
        // An override without a population number has a negative pop and needs at least one
        // population; one for pop1 needs two, so with npops 1 it is reported.
        int needed = ov.pop >= 0 ? ov.pop + 1 : 1;
        if (ex.par.npops < needed)
            return std::string("--set ") + (ov.pop >= 0 ? "pop" + std::to_string(ov.pop) + "." : "") + ov.row->name +
                   ": " + ex.cfname + " has " + std::to_string(ex.par.npops) +
                   (ex.par.npops == 1 ? " population" : " populations");
    }
    return "";
}

void copy_experiment(experiment& to, const experiment& from)
{
    copy_simulation_state(to, from);
    std::memcpy(to.cfname, from.cfname, sizeof to.cfname);
    std::memcpy(to.envfile, from.envfile, sizeof to.envfile);
    to.envstatus = from.envstatus;
    to.params_loaded = from.params_loaded;
    to.sampling = from.sampling;
}

// Seeding comes first because the random genomes are drawn from this state. A negative seed wraps:
// -1 becomes 4294967295.
void seed_as_evolution(experiment& ex, int seed)
{
    ex.ar.rand_state = static_cast<uint32_t>(seed);
    randomize_genomes(ex);
}

void evaluate_genomes(experiment& ex, int g, int p, const int* genes, int count, const int* opponents, double* fitness)
{
    const int popsize = ex.par.popsize;
    const int ngenes = ex.gs.ngenes[p];
    // With popsize 100 and count 250 the batches are 100, 100 and 50, each overwriting the slots
    // from 0 on.
    for (int first = 0; first < count; first += popsize) {
        const int n = std::min(popsize, count - first);
        for (int i = 0; i < n; ++i)
            std::copy(genes + static_cast<size_t>(first + i) * ngenes,
                      genes + static_cast<size_t>(first + i + 1) * ngenes, ex.gs.slot(p, i));
        // The threads evaluate every slot: a short batch is worth it when
        // its share of the threads' work is still more than one at a time.
        if (!opponents && threads_usable(ex) && static_cast<long>(n) * ex.threads > popsize) {
            // With popsize 100 and 4 threads, 25 genomes run one at a time (25 * 4 is not above
            // 100) and 26 go to the threads.
            evaluate_on_threads(ex, g, p, [](experiment&, int, int, int) {});
            // Checked before copying, so a stopped batch leaves its whole part of fitness
            // untouched.
            if (ex.run.stop_requested.load())
                return;
            // Only the first n slots hold genomes of this batch; the fitness of the others is not
            // the caller's.
            std::copy(ex.gs.popfit[p].begin(), ex.gs.popfit[p].begin() + n, fitness + first);
            continue;
        }
        for (int i = 0; i < n; ++i) {
            evaluate(ex, g, p, i, opponents ? opponents[first + i] : auto_opponent);
            if (ex.run.stop_requested.load())
                return;
            fitness[first + i] = ex.gs.popfit[p][i];
        }
    }
}

// Clears the episode count and the live flag. The genomes to live with must already be in slot 0,
// since they are decoded here and not again at each reset.
void begin_stepping(experiment& ex, stepped_epoch& se, int pop)
{
    se = stepped_epoch{};
    se.pop = pop;
    for (int q = 0; q < ex.par.npops; ++q)
        decode_genome(ex.gs, ex.par, ex.ar, 0, q, 0);
}

namespace {

// After an epoch the next one starts in the next world, as in a lifetime.
void next_world(experiment& ex)
{
    // cworld counts from 0 and wraps: with three worlds it goes 0, 1, 2, 0.
    if (ex.par.nworlds > 1) {
        ex.ar.cworld += 1;
        if (ex.ar.cworld >= ex.par.nworlds)
            ex.ar.cworld = 0;
    }
}

} // namespace

void reset_stepped(experiment& ex, stepped_epoch& se)
{
    // An episode abandoned halfway is ended like a finished one, so the next still moves on to
    // another world.
    if (se.live) {
        end_epoch(ex);
        next_world(ex);
    }
    // Each episode a lifetime of one epoch: its fitness from zero.
    for (int q = 0; q < ex.par.npops; ++q) {
        individual& r = ex.ar.pind[q];
        r.fitness = 0.0;
        r.epoch_fitness = 0.0;
        r.lifecycles = 0;
        r.error_mean = 0.0;
    }
    // The opponent is chosen with the number of episodes begun before this one, 0 for the first,
    // which is why epoch is raised only afterwards.
    if (ex.par.npops == 2)
        choose_opponent(ex, 0, se.pop, 0, se.epoch, auto_opponent);
    begin_epoch(ex, 0, se.st);
    se.live = true;
    se.epoch += 1;
    cycle_until(ex, se.st, se.pop);
}

bool step_stepped(experiment& ex, stepped_epoch& se, const float* outputs)
{
    if (!se.live)
        return false;
    // Completes the cycle that cycle_until left after the sensing. True means the epoch goes on,
    // and the next sensing follows at once.
    if (cycle_from(ex, se.st, se.pop, outputs)) {
        cycle_until(ex, se.st, se.pop);
        return true;
    }
    end_epoch(ex);
    next_world(ex);
    // Cleared so that the next reset_stepped does not end this epoch and advance the world a
    // second time.
    se.live = false;
    return false;
}
