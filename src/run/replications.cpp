#include "run/replications.h"

#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/messages.h"
#include "core/result_files.h"
#include "evo/checkpoint.h"
#include "evo/coevolution.h"
#include "evo/evolve.h"
#include "evo/experiment.h"
#include "evo/genome_files.h"
#include "evo/genomes.h"
#include "run/param_set.h"
#include "run/run_files.h"
#include "run/run_lock.h"

namespace {

// Rows of statsum one replication fills: generations startgen ..
// ngenerations - 1.
struct stat_span {
    int begin = 0;
    int end = 0;
    int columns = 2;
};

stat_span span_of(const params& par)
{
    stat_span s;
    s.end = std::max(0, std::min(par.ngenerations, stat_rows));
    s.begin = std::max(0, std::min(par.startgen, s.end));
    s.columns = 2 * std::max(1, std::min(par.npops, max_pops));
    return s;
}

const char exact_pattern[] = "statS%d.exact";

// What shapes a replication's statistics besides its seed, as one number:
// every parameter but the display's, the seeds', the number of
// replications, the serial line's and those that shape no statistics, in
// the table's order. With several worlds, also the replication's place
// among the seeds, which decides the world it starts in. merge-stats
// refuses a file made with another.
uint64_t statistics_fingerprint(const experiment& ex, int index)
{
    uint64_t h = 1469598103934665603ull;
    auto add = [&h](const char* text) {
        for (const char* c = text; *c; ++c) {
            h ^= static_cast<unsigned char>(*c);
            h *= 1099511628211ull;
        }
    };
    int count = 0;
    const param_row* rows = param_rows(&count);
    for (int k = 0; k < count; ++k) {
        const param_row& row = rows[k];
        const std::string name = row.name;
        if (row.section == section_display || name == "seed" || name == "nreplications" || name == "comport" ||
            name == "baudrate" || name == "curpop" || name == "savebest")
            continue;
        const int pops = row.section == section_pop ? std::min(ex.par.npops, max_pops) : 1;
        for (int p = 0; p < pops; ++p) {
            char text[128];
            std::snprintf(text, sizeof text, "%s%d.%s=%.17g\n", row.section == section_pop ? "pop" : "", p, row.name,
                          param_value(ex, row, p));
            add(text);
        }
    }
    if (ex.par.nworlds > 1) {
        char text[64];
        std::snprintf(text, sizeof text, "replication=%d\n", index);
        add(text);
    }
    return h;
}

// What a checkpoint must have been made with to be resumed: the
// statistics' parameters, and savebest, which decides the files written.
uint64_t checkpoint_fingerprint(const experiment& ex, int index)
{
    uint64_t h = statistics_fingerprint(ex, index);
    char text[64];
    std::snprintf(text, sizeof text, "savebest=%d\n", ex.par.savebest);
    for (const char* c = text; *c; ++c) {
        h ^= static_cast<unsigned char>(*c);
        h *= 1099511628211ull;
    }
    return h;
}

// The world an epoch starts in moves on after every epoch and carries over
// from one replication to the next: a replication starts in the world the
// epochs of those before it lead to. Every evaluation lives all its epochs
// unless stopped, and then no replication follows, so that world is known
// before they run.
int world_of_replication(const experiment& ex, int start_world, int index)
{
    const params& par = ex.par;
    if (par.nworlds <= 1 || index <= 0)
        return start_world;
    long long evaluations = 0;
    for (int p = 0; p < par.npops && p < max_pops; ++p)
        if (ex.ar.pind[p].fixed != 1)
            evaluations += par.popsize;
    const long long epochs =
        static_cast<long long>(std::max(0, par.ngenerations - par.startgen)) * evaluations * par.nepochs * index;
    if (epochs <= 0)
        return start_world;
    // As the lifetime loop counts: past the last world back to the first.
    long long w = start_world + 1 >= par.nworlds ? 0 : start_world + 1;
    return static_cast<int>((w + epochs - 1) % par.nworlds);
}

// A record of its own for a replication on another thread. No serial link:
// the real robot never runs side by side.
std::unique_ptr<experiment> replication_copy(const experiment& ex)
{
    auto copy = std::make_unique<experiment>();
    copy_simulation_state(*copy, ex);
    std::memcpy(copy->cfname, ex.cfname, sizeof copy->cfname);
    std::memcpy(copy->envfile, ex.envfile, sizeof copy->envfile);
    copy->params_loaded = ex.params_loaded;
    copy->run.run_evolution = ex.run.run_evolution.load();
    copy->run.run_master = ex.run.run_master.load();
    copy->run.mastermode = ex.run.mastermode.load();
    return copy;
}

// The checkpoint a replication resumes from, read before any of them runs.
struct resumed_seed {
    bool found = false;
    checkpoint ck;
};

// One replication for the seed in ex.now.seed (the index-th), from the state it
// was given, or from its checkpoint.
void play_replication(experiment& ex, int index, const resumed_seed* from)
{
    params& par = ex.par;
    ex.ckpt.on = true;
    ex.ckpt.params = checkpoint_fingerprint(ex, index);
    if (from && from->found) {
        restore_checkpoint(ex, from->ck);
        if (ex.hooks) {
            ex.hooks->stats_loaded(ex);
            ex.hooks->run_resumed(ex, from->ck.generation);
        }
        // A finished seed's files stay as they are, but for a temporary
        // a kill left behind (of its exact statistics).
        cut_to_checkpoint(ex, from->ck);
        if (!from->ck.finished)
            evolve(ex, from->ck.generation);
        ex.ckpt.on = false;
        return;
    }
    // A seed killed before its first checkpoint starts again from nothing,
    // past what the kill left half written.
    remove_seed_temporaries(ex.now.seed);
    zero_statsum(ex);
    ex.ar.rand_state = static_cast<uint32_t>(ex.now.seed);
    randomize_genomes(ex);
    if (par.startgen > 0) {
        char name[64];
        load_generation(ex, par.startgen, "nofile");
        if (par.oppgens > 0 && par.npops == 2)
            load_opponents(ex, par.startgen);
        // Rows a stop or a kill left after the start generation (a finished
        // run's too) are written anew, not twice.
        if (par.startgen < par.ngenerations)
            cut_results(ex, par.startgen);
        std::snprintf(name, sizeof name, "statS%d.fit", ex.now.seed);
        load_stats(ex, name);
        if (ex.hooks)
            ex.hooks->stats_loaded(ex);
    }
    if (par.startgen < par.ngenerations)
        save_checkpoint(ex, par.startgen);
    evolve(ex);
    ex.ckpt.on = false;
}

// The replication's rows of statsum with every digit, for merge-stats,
// after its seed and the fingerprint of its parameters. index: its place
// among the seeds.
void write_exact(const experiment& ex, int index)
{
    const stat_span s = span_of(ex.par);
    char name[64];
    std::snprintf(name, sizeof name, exact_pattern, ex.now.seed);
    // Whole or not there: a resumed run finds it so.
    replacing_file out;
    std::FILE* f = begin_replacing(out, name);
    if (!f)
        show_errorf("cannot write %s", name);
    std::fprintf(f, "seed %d\nparams %016llx\n", ex.now.seed,
                 static_cast<unsigned long long>(statistics_fingerprint(ex, index)));
    std::fprintf(f, "%d %d %d\n", s.begin, s.end, s.columns);
    for (int g = s.begin; g < s.end; ++g) {
        for (int c = 0; c < s.columns; ++c)
            std::fprintf(f, c == 0 ? "%.17g" : " %.17g", ex.stats.statsum[g][c]);
        std::fputc('\n', f);
    }
    if (!finish_replacing(out))
        show_errorf("cannot write %s", name);
}

using stat_table = std::vector<double>; // stat_rows x 4

void add_rows(stat_table& sums, const stat_table& rows, const stat_span& s)
{
    for (int g = s.begin; g < s.end; ++g)
        for (int c = 0; c < 4; ++c)
            sums[g * 4 + c] += rows[g * 4 + c];
}

stat_table rows_of(const experiment& ex)
{
    stat_table rows(stat_rows * 4);
    for (int g = 0; g < stat_rows; ++g)
        for (int c = 0; c < 4; ++c)
            rows[g * 4 + c] = ex.stats.statsum[g][c];
    return rows;
}

// "stat.fit": the sums divided by the replications. Beyond the table's 2000
// rows nothing was summed: only those are written.
void write_averages(const stat_table& sums, int npops, int nreplications, int rows)
{
    std::FILE* f = std::fopen("stat.fit", "w");
    if (!f)
        show_error("cannot write stat.fit file");
    for (int g = 0; g < rows && g < stat_rows; ++g) {
        for (int c = 0; c < 2 * npops; ++c)
            std::fprintf(f, "%.3f ", sums[g * 4 + c] / nreplications);
        std::fprintf(f, "\n");
    }
    if (!close_result_file(f))
        show_error("cannot write stat.fit file");
}

// Whether "stat.fit" holds its rows whole: a kill while it was written
// leaves fewer.
bool averages_whole(int rows)
{
    std::FILE* f = std::fopen("stat.fit", "r");
    if (!f)
        return false;
    int lines = 0, c = 0, last = '\n';
    while ((c = std::fgetc(f)) != EOF) {
        lines += c == '\n';
        last = c;
    }
    std::fclose(f);
    return lines == rows && last == '\n';
}

// ---- replications on threads ----

struct replication_failed {};

struct worker {
    int index = 0;                      // replication number
    experiment* rx = nullptr;           // its record
    std::unique_ptr<experiment> own;    // the record when it is a copy
    const resumed_seed* from = nullptr; // its checkpoint, when resumed
    std::thread thread;
    bool finished = false;
    bool complete = false; // ran to its end, not stopped
    stat_table rows;
};

struct parallel_run {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<std::thread::id, int>> threads;
    std::vector<experiment*> running;
    int failed = -1;
    std::string failure;

    int replication_of_this_thread()
    {
        std::lock_guard<std::mutex> hold(lock);
        for (const auto& t : threads)
            if (t.first == std::this_thread::get_id())
                return t.second;
        return -1;
    }

    // The first fault wins; every other replication stops after its cycle.
    void fail(int r, const char* text)
    {
        std::lock_guard<std::mutex> hold(lock);
        if (failed < 0) {
            failed = r;
            failure = text;
        }
        for (experiment* x : running)
            x->run.stop_requested = 1;
        changed.notify_all();
    }
};

// The message boxes while replications run on threads: a fault ends only
// the replication that met it (and stops the others); warnings are printed
// one at a time.
struct replication_boxes : message_boxes {
    message_boxes* outer = nullptr;
    parallel_run* run = nullptr;

    void error(const char* text) override
    {
        int r = run->replication_of_this_thread();
        if (r < 0) {
            std::lock_guard<std::mutex> hold(run->lock);
            outer->error(text);
            return;
        }
        run->fail(r, text);
        throw replication_failed{};
    }
    void warning(const char* text) override
    {
        std::lock_guard<std::mutex> hold(run->lock);
        outer->warning(text);
    }
    void status(const char* text) override
    {
        std::lock_guard<std::mutex> hold(run->lock);
        outer->status(text);
    }
};

// The front end's progress hooks, called one replication at a time.
struct serialized_hooks : run_hooks {
    run_hooks* next = nullptr;
    parallel_run* run = nullptr;

    serialized_hooks() { per_cycle = false; }

    void individual_done(const experiment& ex, int g, int p, int i) override
    {
        std::lock_guard<std::mutex> hold(run->lock);
        next->individual_done(ex, g, p, i);
    }
    void generation_done(const experiment& ex, int g) override
    {
        std::lock_guard<std::mutex> hold(run->lock);
        next->generation_done(ex, g);
    }
    void run_resumed(const experiment& ex, int g) override
    {
        std::lock_guard<std::mutex> hold(run->lock);
        next->run_resumed(ex, g);
    }
};

void work(parallel_run& run, worker& w)
{
    {
        std::lock_guard<std::mutex> hold(run.lock);
        run.threads.emplace_back(std::this_thread::get_id(), w.index);
    }
    bool complete = false;
    stat_table rows;
    try {
        play_replication(*w.rx, w.index, w.from);
        if (w.rx->run.stop_requested.load() == 0) {
            rows = rows_of(*w.rx);
            complete = true;
        }
    } catch (const replication_failed&) {
    } catch (const std::exception& e) {
        run.fail(w.index, e.what());
    } catch (...) {
        run.fail(w.index, "unknown fault");
    }
    std::lock_guard<std::mutex> hold(run.lock);
    w.complete = complete;
    w.rows = std::move(rows);
    w.finished = true;
    run.changed.notify_all();
}

struct outcome {
    bool stopped = false;
    int failed = -1; // replication that met a fault
    std::string failure;
};

// Replications first .. first + count - 1, up to jobs at a time. Each but
// the last runs on a copy of ex made before any of them changed it, placed
// in the world a run in sequence would reach; the last runs on ex itself,
// which so ends as after a run in sequence.
outcome run_on_threads(experiment& ex, int first, int count, int jobs, stat_table& sums, const stat_span& span,
                       const std::vector<resumed_seed>& resumed)
{
    parallel_run run;
    replication_boxes boxes;
    boxes.outer = installed_message_boxes();
    boxes.run = &run;
    serialized_hooks hooks;
    hooks.next = ex.hooks;
    hooks.run = &run;
    run_hooks* saved_hooks = ex.hooks;
    install_message_boxes(&boxes);

    const int seed0 = ex.par.seed;
    const int world0 = ex.ar.cworld;
    std::vector<std::unique_ptr<worker>> active;
    std::vector<stat_table> results(static_cast<size_t>(count));
    std::vector<char> complete(static_cast<size_t>(count), 0);
    int next = 0;
    for (;;) {
        bool halt;
        {
            std::unique_lock<std::mutex> hold(run.lock);
            halt = ex.run.stop_requested.load() != 0 || run.failed >= 0;
            for (auto& w : active)
                if (halt)
                    w->rx->run.stop_requested = 1;
            for (size_t k = 0; k < active.size();) {
                worker& w = *active[k];
                if (!w.finished) {
                    ++k;
                    continue;
                }
                w.thread.join();
                run.running.erase(std::find(run.running.begin(), run.running.end(), w.rx));
                if (w.complete) {
                    results[static_cast<size_t>(w.index - first)] = std::move(w.rows);
                    complete[static_cast<size_t>(w.index - first)] = 1;
                }
                active.erase(active.begin() + static_cast<long>(k));
            }
            if (active.empty() && (halt || next == count))
                break;
            if (halt || static_cast<int>(active.size()) >= jobs || next == count) {
                run.changed.wait_for(hold, std::chrono::milliseconds(50));
                continue;
            }
        }
        // Copies are made outside the lock: the running replications report
        // their progress meanwhile.
        auto w = std::make_unique<worker>();
        w->index = first + next;
        if (next == count - 1) {
            w->rx = &ex;
        } else {
            w->own = replication_copy(ex);
            w->rx = w->own.get();
        }
        w->rx->hooks = hooks.next ? &hooks : nullptr;
        w->rx->now.seed = seed0 + w->index;
        w->rx->ar.cworld = world_of_replication(ex, world0, w->index);
        if (!resumed.empty())
            w->from = &resumed[static_cast<size_t>(next)];
        {
            std::lock_guard<std::mutex> hold(run.lock);
            run.running.push_back(w->rx);
        }
        worker& started = *w;
        active.push_back(std::move(w));
        started.thread = std::thread(work, std::ref(run), std::ref(started));
        ++next;
    }

    install_message_boxes(boxes.outer);
    ex.hooks = saved_hooks;

    outcome out;
    out.failed = run.failed;
    out.failure = run.failure;
    out.stopped = ex.run.stop_requested.load() != 0 || run.failed >= 0 || next < count;
    for (int k = 0; k < count; ++k) {
        if (!complete[static_cast<size_t>(k)]) {
            out.stopped = true;
            break;
        }
        add_rows(sums, results[static_cast<size_t>(k)], span);
    }
    return out;
}

// Replications first .. first + count - 1 in sequence on ex, each going on
// from the state the one before it left. exact: each also leaves its exact
// statistics for merge-stats.
outcome run_in_sequence(experiment& ex, int first, int count, bool exact, stat_table& sums, const stat_span& span,
                        const std::vector<resumed_seed>& resumed)
{
    outcome out;
    const int seed0 = ex.par.seed;
    ex.ar.cworld = world_of_replication(ex, ex.ar.cworld, first);
    for (int k = 0; k < count; ++k) {
        ex.now.seed = seed0 + first + k;
        const resumed_seed* from = resumed.empty() ? nullptr : &resumed[static_cast<size_t>(k)];
        play_replication(ex, first + k, from);
        if (ex.run.stop_requested.load()) {
            out.stopped = true;
            break;
        }
        // A replication finished before the resume wrote its exact
        // statistics then, unless the end came between the two.
        char name[64];
        std::snprintf(name, sizeof name, exact_pattern, ex.now.seed);
        struct stat st;
        if (exact && !(from && from->found && from->ck.finished && stat(name, &st) == 0))
            write_exact(ex, first + k);
        add_rows(sums, rows_of(ex), span);
    }
    return out;
}

// The checkpoints of replications first .. first + count - 1, each checked
// against this run. alone: a replication run by itself, which needs its
// own; a run of them all starts anew those that never wrote one, but needs
// one at least. False after a warning, with nothing written.
bool read_checkpoints(const experiment& ex, int first, int count, bool alone, std::vector<resumed_seed>& resumed)
{
    resumed.clear();
    resumed.resize(static_cast<size_t>(count));
    bool any = false;
    for (int k = 0; k < count; ++k) {
        const int seed = ex.par.seed + first + k;
        char name[64];
        checkpoint_name(name, sizeof name, seed);
        struct stat st;
        if (stat(name, &st) != 0 && errno == ENOENT) {
            if (alone) {
                show_warningf_detail(system_detail(name, ENOENT).text,
                                     "there is no checkpoint to resume replication %d (seed %d) from; run it "
                                     "without --resume",
                                     first + k, seed);
                return false;
            }
            continue;
        }
        resumed_seed& r = resumed[static_cast<size_t>(k)];
        std::string fault = read_checkpoint(ex, name, seed, checkpoint_fingerprint(ex, first + k), r.ck);
        if (fault.empty() && !r.ck.finished)
            fault = check_checkpoint_files(r.ck);
        if (!fault.empty()) {
            show_warningf_detail(fault.c_str(), "cannot resume replication %d (seed %d) from %s; nothing was written",
                                 first + k, seed, name);
            return false;
        }
        r.found = true;
        any = true;
    }
    if (!any) {
        char name[64];
        checkpoint_name(name, sizeof name, ex.par.seed + first);
        show_warningf_detail(system_detail(name, ENOENT).text,
                             "there is no checkpoint to resume from; run evolve without --resume");
        return false;
    }
    return true;
}

} // namespace

int available_cores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}

bool run_replications(experiment& ex, const replication_plan& plan)
{
    params& par = ex.par;
    const bool all = plan.only < 0;
    const int count = all ? std::max(0, par.nreplications) : 1;
    int jobs = plan.jobs > 0 ? plan.jobs : available_cores();
    jobs = std::max(1, std::min(jobs, count));

    if (!all && plan.only >= par.nreplications) {
        show_warningf("there is no replication %d: nreplications is %d, so replications run from 0 to %d", plan.only,
                      par.nreplications, par.nreplications - 1);
        return false;
    }
    char file[32];
    if (shared_replication_file(ex, file, sizeof file) && par.nreplications > 1 && (!all || jobs > 1)) {
        show_warningf(
            "the replications cannot run apart: every replication appends its teaching error to %s "
            "(auto-teaching with saveerror above 0); run them one after another",
            file);
        return false;
    }
    if (par.real_robot == 1 && jobs > 1) {
        show_warning("the real robot runs one replication at a time: leave out --jobs");
        return false;
    }

    const int first = all ? 0 : plan.only;
    std::vector<resumed_seed> resumed;
    bool all_finished = false;
    if (plan.resume) {
        if (!read_checkpoints(ex, first, count, !all, resumed))
            return false;
        all_finished =
            std::all_of(resumed.begin(), resumed.end(), [](const resumed_seed& r) { return r.found && r.ck.finished; });
    } else if (!remove_replaced_files(ex, plan.only)) {
        // What the run replaces goes before it writes anything, so a stop
        // leaves none of it (a run of them all also replaces the exact
        // statistics a replication alone left for its seeds: they would no
        // longer match the seeds' files).
        return false;
    }

    // The run's own values; the layout may switch the display's off.
    ex.now.seed = par.seed + first;
    ex.now.allepochs = 0;
    ex.now.allpops = par.allpops;
    if (ex.hooks)
        ex.hooks->run_starting(ex, run_kind::evolution);

    const stat_span span = span_of(par);
    stat_table sums(stat_rows * 4, 0.0);
    outcome out = jobs > 1 ? run_on_threads(ex, first, count, jobs, sums, span, resumed)
                           : run_in_sequence(ex, first, count, !all, sums, span, resumed);
    for (int g = 0; g < stat_rows; ++g)
        for (int c = 0; c < 4; ++c)
            ex.stats.statsum[g][c] = sums[g * 4 + c];
    if (out.failed >= 0) {
        std::string text = out.failure;
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        show_errorf("%s\nreplication %d (seed %d) failed; the other replications were stopped", text.c_str(),
                    out.failed, par.seed + out.failed);
    }
    // A finished run resumed writes nothing, unless it ended between its
    // last checkpoint and the end of the averages.
    if (!out.stopped && all && par.nreplications > 1 &&
        !(all_finished && averages_whole(std::min(par.ngenerations, stat_rows))))
        write_averages(sums, par.npops, par.nreplications, par.ngenerations);

    ex.run.stop_requested = 0;
    ex.run.run_evolution = 0;
    return true;
}

namespace {

// What the exact file of one seed must say of itself.
struct exact_header {
    int seed = 0;
    uint64_t fingerprint = 0;
    stat_span span;
};

// Reads the exact rows of one seed into rows; an empty result, or the
// reason the file cannot be used. missing: there is no such file.
std::string read_exact(const char* name, const exact_header& want, stat_table& rows, bool& missing)
{
    missing = false;
    std::FILE* f = std::fopen(name, "r");
    if (!f) {
        missing = true;
        return std::string(name) + ": missing (" + std::strerror(errno) + ")";
    }
    std::string fault;
    char word[16] = {};
    int seed = 0;
    unsigned long long fingerprint = 0;
    int begin = 0, end = 0, columns = 0;
    const int seed_read = std::fscanf(f, "%15s %d", word, &seed);
    if (seed_read >= 1 && std::strcmp(word, "seed") != 0) {
        fault = std::string(name) +
                ": written by an earlier version, without the seed and parameters it was made "
                "with";
    } else if (seed_read != 2 || std::fscanf(f, " params %16llx", &fingerprint) != 1 ||
               std::fscanf(f, "%d %d %d", &begin, &end, &columns) != 3) {
        fault = std::string(name) + ": short (no header line)";
    } else if (seed != want.seed) {
        char text[256];
        std::snprintf(text, sizeof text, "%s: holds the statistics of seed %d, not of seed %d", name, seed, want.seed);
        fault = text;
    } else if (begin != want.span.begin || end != want.span.end || columns != want.span.columns) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "%s: holds generations %d to %d of %d columns, this experiment needs %d to %d of %d", name, begin,
                      end - 1, columns, want.span.begin, want.span.end - 1, want.span.columns);
        fault = text;
    } else if (fingerprint != want.fingerprint) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "%s: made with other parameters than this experiment's (fingerprint %016llx, here %016llx)", name,
                      fingerprint, static_cast<unsigned long long>(want.fingerprint));
        fault = text;
    }
    for (int g = want.span.begin; fault.empty() && g < want.span.end; ++g) {
        for (int c = 0; c < want.span.columns; ++c) {
            char word[64];
            char* stop = nullptr;
            if (std::fscanf(f, "%63s", word) != 1) {
                char text[256];
                std::snprintf(text, sizeof text, "%s: short, it ends before generation %d", name, g);
                fault = text;
                break;
            }
            double v = std::strtod(word, &stop);
            if (stop == word || *stop != '\0') {
                fault = std::string(name) + ": '" + word + "' is not a number";
                break;
            }
            rows[g * 4 + c] = v;
        }
    }
    std::fclose(f);
    return fault;
}

} // namespace

bool merge_statistics(experiment& ex)
{
    const params& par = ex.par;
    if (par.nreplications < 2) {
        show_warningf("nreplications is %d: there is nothing to merge", par.nreplications);
        return true;
    }
    // stat.fit is the directory's: no replication may be writing its
    // files meanwhile.
    run_lock lock;
    if (!lock_run(lock, ex, -1))
        return false;
    const stat_span span = span_of(par);
    stat_table sums(stat_rows * 4, 0.0);
    stat_table rows(stat_rows * 4, 0.0);
    for (int r = 0; r < par.nreplications; ++r) {
        char name[64];
        std::snprintf(name, sizeof name, exact_pattern, par.seed + r);
        exact_header want;
        want.seed = par.seed + r;
        want.fingerprint = statistics_fingerprint(ex, r);
        want.span = span;
        bool missing = false;
        std::string fault = read_exact(name, want, rows, missing);
        if (!fault.empty()) {
            if (missing)
                show_warningf("%s; run evolve --replication %d first. Nothing was written", fault.c_str(), r);
            else
                show_warningf("%s; run evolve --replication %d --overwrite to make it anew. Nothing was written",
                              fault.c_str(), r);
            unlock_run(lock);
            return false;
        }
        add_rows(sums, rows, span);
    }
    write_averages(sums, par.npops, par.nreplications, par.ngenerations);
    unlock_run(lock);
    return true;
}

void zero_statsum(experiment& ex)
{
    for (auto& row : ex.stats.statsum)
        for (double& v : row)
            v = 0.0;
}
