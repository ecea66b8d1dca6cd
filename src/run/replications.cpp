#include "run/replications.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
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
#include "evo/coevolution.h"
#include "evo/evolve.h"
#include "evo/experiment.h"
#include "evo/genome_files.h"
#include "evo/genomes.h"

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

// What a replication changes, copied from the state the command started
// with. The parameters, the run flags and the serial link stay with the
// record.
void copy_replication_state(experiment& to, const experiment& from)
{
    to.ar = from.ar;
    to.tables = from.tables;
    to.gs = from.gs;
    to.stats = from.stats;
    to.oppsource = from.oppsource;
    to.oppindex = from.oppindex;
}

// A record of its own for a replication on another thread. No serial link:
// the real robot never runs side by side.
std::unique_ptr<experiment> replication_copy(const experiment& ex)
{
    auto copy = std::make_unique<experiment>();
    copy->par = ex.par;
    std::memcpy(copy->cfname, ex.cfname, sizeof copy->cfname);
    std::memcpy(copy->envfile, ex.envfile, sizeof copy->envfile);
    copy->params_loaded = ex.params_loaded;
    copy->run.run_evolution = ex.run.run_evolution.load();
    copy->run.run_master = ex.run.run_master.load();
    copy->run.mastermode = ex.run.mastermode.load();
    copy_replication_state(*copy, ex);
    return copy;
}

// One replication for the seed in par.seed, from the state it was given.
void play_replication(experiment& ex)
{
    params& par = ex.par;
    zero_statsum(ex);
    ex.ar.rand_state = static_cast<uint32_t>(par.seed);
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
        std::snprintf(name, sizeof name, "statS%d.fit", par.seed);
        load_stats(ex, name);
        if (ex.hooks)
            ex.hooks->stats_loaded(ex);
    }
    evolve(ex);
}

// The replication's rows of statsum with every digit, for merge-stats.
void write_exact(const experiment& ex)
{
    const stat_span s = span_of(ex.par);
    char name[64];
    std::snprintf(name, sizeof name, exact_pattern, ex.par.seed);
    std::FILE* f = open_result_file(name, "w");
    if (!f)
        show_errorf("cannot write %s", name);
    std::fprintf(f, "%d %d %d\n", s.begin, s.end, s.columns);
    for (int g = s.begin; g < s.end; ++g) {
        for (int c = 0; c < s.columns; ++c)
            std::fprintf(f, c == 0 ? "%.17g" : " %.17g", ex.stats.statsum[g][c]);
        std::fputc('\n', f);
    }
    if (!close_result_file(f))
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

// ---- replications on threads ----

struct replication_failed {};

struct worker {
    int index = 0;                    // replication number
    experiment* rx = nullptr;         // its record
    std::unique_ptr<experiment> own;  // the record when it is a copy
    std::thread thread;
    bool finished = false;
    bool complete = false;            // ran to its end, not stopped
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
        play_replication(*w.rx);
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
    int failed = -1;          // replication that met a fault
    std::string failure;
};

// Replications first .. first + count - 1, up to jobs at a time. Each but
// the last runs on a copy of ex made before any of them changed it, placed
// in the world a run in sequence would reach; the last runs on ex itself,
// which so ends as after a run in sequence.
outcome run_on_threads(experiment& ex, int first, int count, int jobs, stat_table& sums, const stat_span& span)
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
        w->rx->par.seed = seed0 + w->index;
        w->rx->ar.cworld = world_of_replication(ex, world0, w->index);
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
    ex.par.seed = seed0;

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
outcome run_in_sequence(experiment& ex, int first, int count, bool exact, stat_table& sums, const stat_span& span)
{
    outcome out;
    const int seed0 = ex.par.seed;
    ex.ar.cworld = world_of_replication(ex, ex.ar.cworld, first);
    for (int k = 0; k < count; ++k) {
        ex.par.seed = seed0 + first + k;
        play_replication(ex);
        if (ex.run.stop_requested.load()) {
            out.stopped = true;
            break;
        }
        if (exact)
            write_exact(ex);
        add_rows(sums, rows_of(ex), span);
    }
    ex.par.seed = seed0;
    return out;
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

const char* shared_replication_file(const experiment& ex, char* text, int text_size)
{
    const params& par = ex.par;
    if (par.saveerror <= 0)
        return nullptr;
    for (int p = 0; p < par.npops && p < max_pops; ++p) {
        if (ex.ar.pind[p].autoteach == 1) {
            std::snprintf(text, static_cast<size_t>(text_size), "%d.err", ex.ar.pind[p].popn);
            return text;
        }
    }
    return nullptr;
}

bool run_replications(experiment& ex, const replication_plan& plan)
{
    params& par = ex.par;
    const bool all = plan.only < 0;
    const int count = all ? std::max(0, par.nreplications) : 1;
    int jobs = plan.jobs > 0 ? plan.jobs : available_cores();
    jobs = std::max(1, std::min(jobs, count));

    if (!all && plan.only >= par.nreplications) {
        show_warningf("there is no replication %d: nreplications is %d, so replications run from 0 to %d",
                      plan.only, par.nreplications, par.nreplications - 1);
        return false;
    }
    char file[32];
    if (shared_replication_file(ex, file, sizeof file) && par.nreplications > 1 && (!all || jobs > 1)) {
        show_warningf("the replications cannot run apart: every replication appends its teaching error to %s "
                      "(auto-teaching with saveerror above 0); run them one after another",
                      file);
        return false;
    }
    if (par.real_robot == 1 && jobs > 1) {
        show_warning("the real robot runs one replication at a time: leave out --jobs");
        return false;
    }

    const int saved_seed = par.seed;
    const int saved_allepochs = par.allepochs;
    const int saved_allpops = par.allpops;
    par.allepochs = 0;
    if (ex.hooks)
        ex.hooks->run_starting(ex, run_kind::evolution);

    // A run of them all replaces the exact statistics a replication alone
    // left for its seeds: they would no longer match the seeds' files.
    for (int r = 0; all && r < count; ++r) {
        char name[64];
        std::snprintf(name, sizeof name, exact_pattern, par.seed + r);
        std::remove(name);
    }

    const stat_span span = span_of(par);
    stat_table sums(stat_rows * 4, 0.0);
    const int first = all ? 0 : plan.only;
    outcome out = jobs > 1 ? run_on_threads(ex, first, count, jobs, sums, span)
                           : run_in_sequence(ex, first, count, !all, sums, span);
    for (int g = 0; g < stat_rows; ++g)
        for (int c = 0; c < 4; ++c)
            ex.stats.statsum[g][c] = sums[g * 4 + c];
    if (out.failed >= 0) {
        std::string text = out.failure;
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        show_errorf("%s\nreplication %d (seed %d) failed; the other replications were stopped", text.c_str(),
                    out.failed, saved_seed + out.failed);
    }
    if (!out.stopped && all && par.nreplications > 1)
        write_averages(sums, par.npops, par.nreplications, par.ngenerations);

    par.seed = saved_seed;
    par.allepochs = saved_allepochs;
    par.allpops = saved_allpops;
    ex.run.stop_requested = 0;
    ex.run.run_evolution = 0;
    return true;
}

namespace {

// Reads the exact rows of one seed into rows; an empty result, or the
// reason the file cannot be used.
std::string read_exact(const char* name, const stat_span& want, stat_table& rows)
{
    std::FILE* f = std::fopen(name, "r");
    if (!f)
        return std::string(name) + ": missing (" + std::strerror(errno) + ")";
    std::string fault;
    int begin = 0, end = 0, columns = 0;
    if (std::fscanf(f, "%d %d %d", &begin, &end, &columns) != 3) {
        fault = std::string(name) + ": short (no header line)";
    } else if (begin != want.begin || end != want.end || columns != want.columns) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "%s: holds generations %d to %d of %d columns, this experiment needs %d to %d of %d", name,
                      begin, end - 1, columns, want.begin, want.end - 1, want.columns);
        fault = text;
    }
    for (int g = want.begin; fault.empty() && g < want.end; ++g) {
        for (int c = 0; c < want.columns; ++c) {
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
    const stat_span span = span_of(par);
    stat_table sums(stat_rows * 4, 0.0);
    stat_table rows(stat_rows * 4, 0.0);
    for (int r = 0; r < par.nreplications; ++r) {
        char name[64];
        std::snprintf(name, sizeof name, exact_pattern, par.seed + r);
        std::string fault = read_exact(name, span, rows);
        if (!fault.empty()) {
            show_warningf("%s; run evolve --replication %d first. Nothing was written", fault.c_str(), r);
            return false;
        }
        add_rows(sums, rows, span);
    }
    write_averages(sums, par.npops, par.nreplications, par.ngenerations);
    return true;
}

void zero_statsum(experiment& ex)
{
    for (auto& row : ex.stats.statsum)
        for (double& v : row)
            v = 0.0;
}
