#include "evo/parallel_eval.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/random.h"
#include "evo/coevolution.h"
#include "evo/experiment.h"
#include "evo/lifetime.h"

namespace {

static_assert(std::is_trivially_copyable<world>::value, "worlds are compared as bytes");

// One evaluation started from a guessed state: the guessed generator
// state and world number on whatever arena the worker last left, which
// is as good a guess of the rest as any (the check below compares all
// that the evaluation reads after its first set-up). Or, after a wrong
// guess, one that goes on from the true first set-up, given whole.
struct eval_slot {
    uint32_t rand_guess = 0;
    int cworld_guess = 0;
    bool given_start = false;
    arena start; // the true first set-up, when given
    int start_oppsource = 0, start_oppindex = 0;
    arena placed; // after the first epoch's set-up
    arena end;    // what the evaluation left
    double fitness = 0.0;
    int oppsource = 0, oppindex = 0;
    long draws_per_cycle = -1; // of its first epoch with cycles, -1 unknown
    int index = -1;
    enum { idle, queued, running, done, failed } state = idle;
    std::atomic<int> finished{-1}; // index last done here, for a look without the lock
    // The generator state the guessing pass has after each epoch's set-up,
    // made again when a set-up came out otherwise.
    std::unique_ptr<std::atomic<uint32_t>[]> expect;
    int nexpect = 0;
    // A set-up after the first that drew otherwise than guessed: the
    // arena just after it, for new guesses of the rest, while the worker
    // goes on. reported is its epoch (-1 none), written last.
    std::mutex report_lock;
    arena report;
    int report_index = -1;
    std::atomic<int> reported{-1};
    int report_taken = -1; // by this thread
};

// Notes, for the guesses, how many draws the cycles of an epoch took, and
// reports a set-up that drew otherwise than guessed.
struct draw_recorder : run_hooks {
    uint32_t placed_state = 0;
    long draws = -1;
    eval_pool* pool = nullptr;
    eval_slot* slot = nullptr;
    int index = -1;

    draw_recorder() { per_cycle = false; }
    bool follows_lifetimes(const experiment&) const override { return false; }
    void epoch_placed(experiment& ex) override;
    void epoch_done(experiment& ex, int) override
    {
        const int cycles = ex.ar.sweep;
        if (draws >= 0 || cycles <= 0)
            return;
        // Noise draws the same number every cycle; a count not found in
        // this range leaves the guess at none.
        for (long k = 0; k <= 64; ++k)
            if (rand_jump(placed_state, static_cast<uint64_t>(k) * cycles) == ex.ar.rand_state) {
                draws = k;
                return;
            }
    }
};

// Where the robots wait in a guessed start: out of reach. A robot's
// starting pose is redrawn while it meets the other robot where that one
// stopped, which only the cycles before know; guessed as met nowhere,
// the draws come out as in the true set-up unless the first free pose
// happens to be next to it.
void out_of_reach(arena& a, const params& par)
{
    if (par.npops < 2)
        return;
    for (int q = 0; q < par.npops && q < max_pops; ++q) {
        a.pind[q].x = -1.0e6f;
        a.pind[q].y = -1.0e6f;
    }
}

struct eval_worker {
    std::unique_ptr<experiment> ex = std::make_unique<experiment>();
    draw_recorder recorder;
    std::thread thread;
    bool busy = false;
    int index = -1;  // of the evaluation under way
    long round = -1; // the population whose run state it holds
    long base = -1;  // the start its arena was last copied from
    long tables = 0; // the pool's tables its own are a copy of (0 none)
};

} // namespace

struct eval_pool {
    std::mutex lock;
    std::condition_variable work, finished;
    bool quit = false;
    int g = 0, p = 0;
    int taken = 0;     // next index a worker takes
    int committed = 0; // the index this thread commits next: slots beyond
                       // the ring's length from it would overwrite its own
    int published = 0; // indices below this are queued or beyond
    // Who sleeps: workers waiting for an index, and the index this thread
    // waits for (-1 none) or a call-off waiting for every worker. Only
    // those are woken: a wake-up of every worker for each index cost more
    // than the commit itself.
    int sleeping = 0;
    int waking = 0; // of those sleeping, how many were woken already
    int busy = 0;   // workers evaluating
    int awaited = -1;
    bool calling_off = false;
    std::atomic<long> reports{0}; // made so far, for a look without the lock
    std::atomic<int> pending{0};  // published - taken, for a look without the lock
    std::vector<std::unique_ptr<eval_slot>> slots;
    std::vector<std::unique_ptr<eval_worker>> workers;
    // The pass that guesses each start. Its parameters, tables and genomes
    // are the run's for this population.
    experiment dry;
    // The rest of an individual guessed again from a set-up that came out
    // otherwise, beside the pass that is ahead.
    experiment scout;
    // What the workers copy theirs from: the run's record as the population
    // starts, which nothing writes while it runs (the guessing pass writes
    // its own arena meanwhile).
    experiment given;
    // The arena the workers start from: as the population starts, and the
    // true one again after each wrong guess (a first individual may leave
    // state the next ones carry, such as the fitness normalisation).
    arena base;
    long base_round = 0;
    int oppsource = 0, oppindex = 0;
    int run_evolution = 0;
    long round = 0; // counts the populations evaluated
    long draws_per_cycle = 0;
    // The run's sample tables, which no run changes but which are most of
    // the record (0.7 MB): copied to the workers only when they changed,
    // not with the rest for every population. `given` holds none.
    sample_tables tables;
    long tables_round = 0;

    eval_slot& slot(int i) { return *slots[static_cast<size_t>(i) % slots.size()]; }

    ~eval_pool()
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            quit = true;
        }
        work.notify_all();
        for (auto& w : workers)
            if (w->thread.joinable())
                w->thread.join();
    }
};

namespace {

// Only the epochs after the first: the first set-up on a worker is made
// on a guessed arena, checked at the commit.
void draw_recorder::epoch_placed(experiment& ex)
{
    placed_state = ex.ar.rand_state;
    const int e = ex.ar.epoch;
    if (!slot || e <= 0 || e >= slot->nexpect || ex.ar.rand_state == slot->expect[e].load(std::memory_order_relaxed))
        return;
    {
        std::lock_guard<std::mutex> hold(slot->report_lock);
        slot->report = ex.ar;
        slot->report_index = index;
        slot->reported.store(e, std::memory_order_release);
    }
    pool->reports.fetch_add(1, std::memory_order_release);
    std::lock_guard<std::mutex> hold(pool->lock);
    if (pool->awaited >= 0)
        pool->finished.notify_one();
}

// Waits a little on the processor before sleeping: a wake-up costs the
// thread that gives it more than an individual's commit. A worker gives
// its processor away meanwhile; the committing thread keeps its own, as
// every individual waits for it.
template <class F> bool spin_until(F ready, bool give_way, int micros)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(micros);
    do {
        for (int k = 0; k < 64; ++k) {
            if (ready())
                return true;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        if (give_way)
            std::this_thread::yield();
    } while (std::chrono::steady_clock::now() < until);
    return ready();
}

void copy_run(experiment& to, eval_worker& w, const eval_pool& pool);

void serve(eval_pool& pool, eval_worker& w)
{
    std::unique_lock<std::mutex> hold(pool.lock);
    for (;;) {
        if (!pool.quit && pool.taken >= pool.published) {
            // Without blocking on the lock: the workers that all see work
            // at once would queue on it, and each release would wake one.
            hold.unlock();
            spin_until([&] { return pool.pending.load(std::memory_order_relaxed) > 0 && hold.try_lock(); }, true, 500);
            if (!hold.owns_lock())
                hold.lock();
        }
        while (!pool.quit && pool.taken >= pool.published) {
            pool.sleeping += 1;
            pool.work.wait(hold);
            pool.sleeping -= 1;
            if (pool.waking > 0)
                pool.waking -= 1;
        }
        if (pool.quit)
            return;
        const int i = pool.taken++;
        pool.pending.store(pool.published - pool.taken, std::memory_order_relaxed);
        // The wake-ups go down the line of sleepers: each woken worker
        // wakes the next while work is left, so that the committing thread
        // gives one at most per call (a wake-up costs it several
        // microseconds, more than its commit).
        if (pool.taken < pool.published && pool.sleeping > pool.waking) {
            pool.work.notify_one();
            pool.waking += 1;
        }
        eval_slot& s = pool.slot(i);
        s.state = eval_slot::running;
        w.busy = true;
        w.index = i;
        w.recorder.pool = &pool;
        w.recorder.slot = &s;
        w.recorder.index = i;
        pool.busy += 1;
        w.ex->run.stop_requested = 0;
        const int g = pool.g, p = pool.p;
        const bool fresh = w.round != pool.round;
        const bool rebased = w.base != pool.base_round;
        w.round = pool.round;
        w.base = pool.base_round;
        hold.unlock();

        experiment& ex = *w.ex;
        bool ok = true;
        try {
            if (fresh)
                copy_run(ex, w, pool);
            else if (rebased && !s.given_start)
                ex.ar = pool.base;
            w.recorder.draws = -1;
            if (s.given_start) {
                ex.ar = s.start;
                ex.oppsource = s.start_oppsource;
                ex.oppindex = s.start_oppindex;
            } else {
                ex.ar.rand_state = s.rand_guess;
                ex.ar.cworld = s.cworld_guess;
                out_of_reach(ex.ar, ex.par);
                begin_evaluation(ex, g, p, i, auto_opponent);
            }
            s.placed = ex.ar;
            finish_evaluation(ex, g, p, i, auto_opponent);
            s.end = ex.ar;
            s.fitness = ex.gs.popfit[p][i];
            s.oppsource = ex.oppsource;
            s.oppindex = ex.oppindex;
            s.draws_per_cycle = w.recorder.draws;
        } catch (...) {
            // The evaluation from the true start meets it again, in order.
            ok = false;
        }

        hold.lock();
        s.state = ok ? eval_slot::done : eval_slot::failed;
        s.finished.store(i, std::memory_order_release);
        w.busy = false;
        pool.busy -= 1;
        if (pool.calling_off || pool.awaited == i)
            pool.finished.notify_one();
    }
}

// What a worker needs of the run, copied on its first individual of a
// population, on its own thread: the record's own copies of the
// parameters, tables and genomes, and the arena as the population starts.
// Copies into stores of the same size reuse them.
void copy_run(experiment& to, eval_worker& w, const eval_pool& pool)
{
    sample_tables own = std::move(to.tables);
    copy_simulation_state(to, pool.given);
    to.tables = std::move(own);
    if (w.tables != pool.tables_round) {
        to.tables = pool.tables;
        w.tables = pool.tables_round;
    }
    to.ar = pool.base;
    to.run.run_evolution = pool.run_evolution;
    to.run.mastermode = 0;
    to.run.stop_requested = 0;
    to.oppsource = pool.oppsource;
    to.oppindex = pool.oppindex;
}

eval_pool& pool_of(experiment& ex)
{
    const int n = ex.threads;
    if (ex.eval_threads && static_cast<int>(ex.eval_threads->workers.size()) == n)
        return *ex.eval_threads;
    ex.eval_threads.reset();
    auto pool = std::make_shared<eval_pool>();
    for (int k = 0; k < 4 * n; ++k)
        pool->slots.push_back(std::make_unique<eval_slot>());
    for (int k = 0; k < n; ++k)
        pool->workers.push_back(std::make_unique<eval_worker>());
    for (auto& w : pool->workers) {
        w->ex->hooks = &w->recorder;
        eval_worker& ref = *w;
        w->thread = std::thread(serve, std::ref(*pool), std::ref(ref));
    }
    ex.eval_threads = pool;
    return *pool;
}

// An empty vector may have no storage at all: memcmp must not see it.
bool same_bytes(const void* x, const void* y, size_t n) { return n == 0 || std::memcmp(x, y, n) == 0; }

template <class T> bool same_field(const T& x, const T& y) { return same_bytes(&x, &y, sizeof x); }

bool same_table(const sample_table& x, const sample_table& y)
{
    return same_field(x.header, y.header) && x.rows.size() == y.rows.size() &&
           same_bytes(x.rows.data(), y.rows.data(), x.rows.size() * sizeof(int));
}

bool same_tables(const sample_tables& x, const sample_tables& y)
{
    static_assert(sizeof(sample_tables) == 4 * sizeof(sample_table) + sizeof(motor_table),
                  "same_tables compares each table");
    return same_table(x.wall, y.wall) && same_table(x.obst, y.obst) && same_table(x.sobst, y.sobst) &&
           same_table(x.light, y.light) && same_field(x.motor, y.motor);
}

template <class T> bool same_vectors(const std::vector<T>* x, const std::vector<T>* y, int n)
{
    for (int k = 0; k < n; ++k)
        if (x[k].size() != y[k].size() || !same_bytes(x[k].data(), y[k].data(), x[k].size() * sizeof(T)))
            return false;
    return true;
}

// Two worlds alike but for where the gripper last acted, which only the
// views read.
bool same_world(const world& x, const world& y)
{
    if (same_field(x, y))
        return true;
    world u = x, v = y;
    u.grip_x = u.grip_y = u.drop_x = u.drop_y = 0.0f;
    v.grip_x = v.grip_y = v.drop_x = v.drop_y = 0.0f;
    return same_field(u, v);
}

// Two records alike in all that the rest of an evaluation can read, both
// set up from the same generator state. Left out: the weights, biases and
// Hebbian rules, which the decoding wrote from the genomes and that state
// alike (learning changes them only in the cycles); and, as the first cycle
// writes them before any reads: the deltas (back-
// propagation writes them first), the pose before the last step and the
// wheel speeds (each cycle moves first), the infrared and light readings
// (every sensing clears them), the ground reading and the camera scene when
// sensed.
bool same_record(const individual& x, const individual& y, const params& par)
{
    const bool moved = par.timelap >= 1;
    return same_field(x.nlayers, y.nlayers) && same_field(x.layer_descp, y.layer_descp) &&
           same_field(x.nweights, y.nweights) && same_field(x.nhiddens, y.nhiddens) && same_field(x.nunits, y.nunits) &&
           same_field(x.ngenes, y.ngenes) && same_vectors(x.layerp, y.layerp, max_layers) &&
           same_vectors(x.layerp2, y.layerp2, max_layers) && same_field(x.wrange, y.wrange) &&
           same_field(x.teach, y.teach) && same_field(x.autoteach, y.autoteach) &&
           same_field(x.emodularity, y.emodularity) && same_field(x.noutputs, y.noutputs) &&
           same_field(x.ninfrared, y.ninfrared) && same_field(x.motmemory, y.motmemory) &&
           same_field(x.ground, y.ground) && same_field(x.lightbarrier, y.lightbarrier) &&
           same_field(x.camera5, y.camera5) && same_field(x.camera5b, y.camera5b) &&
           same_field(x.lightsens, y.lightsens) && same_field(x.elman, y.elman) && same_field(x.opponent, y.opponent) &&
           same_field(x.ncamera, y.ncamera) && same_field(x.camangle, y.camangle) && same_field(x.battery, y.battery) &&
           same_field(x.lightfb, y.lightfb) && same_field(x.ninout, y.ninout) &&
           (x.ncamera > 0 || same_field(x.view, y.view)) && same_field(x.camera_act, y.camera_act) &&
           same_field(x.camera_peak, y.camera_peak) && same_field(x.camera_contrast, y.camera_contrast) &&
           same_field(x.wheels, y.wheels) && same_field(x.gripper, y.gripper) && same_field(x.x, y.x) &&
           same_field(x.y, y.y) && same_field(x.dir, y.dir) &&
           (moved || (same_field(x.oldx, y.oldx) && same_field(x.oldy, y.oldy) && same_field(x.olddir, y.olddir) &&
                      same_field(x.speed_left, y.speed_left) && same_field(x.speed_right, y.speed_right))) &&
           same_field(x.carrying, y.carrying) && same_field(x.old_pickup, y.old_pickup) &&
           same_field(x.barrier, y.barrier) && same_field(x.ffunction, y.ffunction) &&
           same_field(x.fitness, y.fitness) && same_field(x.epoch_fitness, y.epoch_fitness) &&
           same_field(x.cycle_fitness, y.cycle_fitness) && same_field(x.energy, y.energy) &&
           same_field(x.error, y.error) && same_field(x.error_sum, y.error_sum) &&
           same_field(x.error_count, y.error_count) && same_field(x.error_mean, y.error_mean) &&
           same_field(x.popn, y.popn) && same_field(x.cycle, y.cycle) && same_field(x.lifecycles, y.lifecycles) &&
           same_field(x.randomw, y.randomw) && same_field(x.current_ind, y.current_ind) &&
           same_field(x.hebbian, y.hebbian) && (x.ground == 1 || same_field(x.ground_act, y.ground_act)) &&
           same_field(x.fixed, y.fixed);
}

// Two arenas after the first epoch's set-up from which the rest of an
// evaluation runs alike. Left out besides the records' parts above: the
// input vector (each sensing writes what the network reads), the module
// of the last output read, the sensing diagnostics (for the views; the
// bearing of the other robot too unless a camera reads it), and the
// heading and wheel memos, which hold what they would compute.
bool same_placed(const arena& x, const arena& y, const params& par)
{
    bool camera = false;
    for (int q = 0; q < 2; ++q)
        camera = camera || x.pind[q].camera5 == 1 || x.pind[q].camera5b == 1;
    if (x.cworld != y.cworld)
        return false;
    // An evaluation reads and writes only the world in use, which goes
    // round the first nworlds from the one it starts in, and only the
    // records of the populations run: the others stay as the population
    // found them, in both arenas alike.
    for (int w = 0; w < max_worlds; ++w)
        if ((w < par.nworlds || w == x.cworld) && !same_world(x.worlds[w], y.worlds[w]))
            return false;
    for (int q = 0; q < 2; ++q)
        if (q < par.npops && !same_record(x.pind[q], y.pind[q], par))
            return false;
    return x.cworld == y.cworld && x.rand_state == y.rand_state && x.epoch == y.epoch && x.sweep == y.sweep &&
           x.fitnorm == y.fitnorm && x.touched == y.touched && (!camera || same_field(x.opp_angle, y.opp_angle)) &&
           x.sround_margin == y.sround_margin && x.sround_sep == y.sround_sep;
}

// Takes what a worker's evaluation left, as ex.ar = from would but for
// what is alike in both already: the worlds out of use and the records of
// the populations not run (see same_placed). The worker's arena was written
// on another processor, so each byte read here is a cache transfer: the
// fewer, the shorter the commit.
void take_end(arena& to, const arena& from, const params& par)
{
    // A field added to the arena is taken below too (the records are
    // taken whole).
    static_assert(sizeof(arena) - sizeof(arena::pind) == 14296, "take_end copies each field of arena");
    for (int w = 0; w < max_worlds; ++w)
        if (w < par.nworlds || w == to.cworld || w == from.cworld)
            to.worlds[w] = from.worlds[w];
    to.cworld = from.cworld;
    for (int q = 0; q < 2; ++q)
        if (q < par.npops)
            to.pind[q] = from.pind[q];
    std::memcpy(to.inputs, from.inputs, sizeof to.inputs);
    to.rand_state = from.rand_state;
    to.epoch = from.epoch;
    to.sweep = from.sweep;
    to.fitnorm = from.fitnorm;
    to.touched = from.touched;
    to.selmodule = from.selmodule;
    to.opp_angle = from.opp_angle;
    to.near_walls = from.near_walls;
    to.near_rounds = from.near_rounds;
    to.near_srounds = from.near_srounds;
    to.near_robots = from.near_robots;
    to.last_kind = from.last_kind;
    to.last_row = from.last_row;
    to.last_turn = from.last_turn;
    to.last_carrying = from.last_carrying;
    for (int q = 0; q < 2; ++q) {
        to.trig[q] = from.trig[q];
        to.steps[q] = from.steps[q];
    }
    to.sround_margin = from.sround_margin;
    to.sround_sep = from.sround_sep;
}

// The guessing pass for individual i from epoch `from` on, whose set-up
// ex's arena holds: every epoch's set-up as the evaluation makes them, the
// cycles taken as draws_per_cycle draws each for a whole epoch, the worlds
// in turn. The state after each set-up goes to the slot's expect.
void guess_epochs(experiment& ex, long draws_per_cycle, int g, int p, int i, int from, eval_slot& s)
{
    const params& par = ex.par;
    for (int e = from; e < par.nepochs; ++e) {
        if (e > from) {
            if (par.npops == 2)
                choose_opponent(ex, g, p, i, e, auto_opponent);
            out_of_reach(ex.ar, par);
            start_epoch(ex, e);
        }
        if (e < s.nexpect)
            s.expect[e].store(ex.ar.rand_state, std::memory_order_relaxed);
        ex.ar.rand_state =
            rand_jump(ex.ar.rand_state, static_cast<uint64_t>(draws_per_cycle) * static_cast<uint64_t>(par.nsweeps));
        if (par.nworlds > 1) {
            ex.ar.cworld += 1;
            if (ex.ar.cworld >= par.nworlds)
                ex.ar.cworld = 0;
        }
    }
}

// The guessing pass for the whole of individual i, its decoding first.
// With placed, the pass's arena holds the true first set-up already.
void guess_through(eval_pool& pool, int g, int p, int i, bool placed = false)
{
    experiment& ex = pool.dry;
    if (!placed) {
        out_of_reach(ex.ar, ex.par);
        begin_evaluation(ex, g, p, i, auto_opponent);
    }
    guess_epochs(ex, pool.draws_per_cycle, g, p, i, 0, pool.slot(i));
}

// Queues individuals up to the window's end (or ahead of from, when
// given), each guessed from the state so far with the guessing pass's
// generator and world number.
void publish(eval_pool& pool, const experiment& ex, int from, int g, int p, int ahead = 0)
{
    const int ring = static_cast<int>(pool.slots.size());
    const int window = ahead > 0 ? ahead : ring;
    const int last = std::min(ex.par.popsize, std::min(from + window, pool.committed + ring));
    bool woke = false;
    // The first at once, then more at a time: the lock, which the workers
    // looking for work take often, costs more than a guess.
    for (int batch = 1;; batch *= 2) {
        // Only this thread writes published: read without the lock.
        const int first = pool.published;
        int end = first;
        for (; end < last && end - first < batch; ++end) {
            eval_slot& s = pool.slot(end);
            s.rand_guess = pool.dry.ar.rand_state;
            s.cworld_guess = pool.dry.ar.cworld;
            // No worker is on this slot: one called off was waited for.
            s.reported.store(-1, std::memory_order_relaxed);
            s.report_taken = -1;
            s.given_start = false;
            guess_through(pool, g, p, end);
        }
        if (end == first)
            break;
        std::lock_guard<std::mutex> hold(pool.lock);
        for (int i = first; i < end; ++i) {
            pool.slot(i).index = i;
            pool.slot(i).state = eval_slot::queued;
        }
        pool.published = end;
        pool.pending.store(pool.published - pool.taken, std::memory_order_relaxed);
        // One sleeping worker, and none while one woken is on its way: it
        // wakes the next if need be, and the busy ones take the rest when
        // they finish. A wake-up given from here often costs this thread
        // its processor for a while. Once none is busy, the one woken
        // before may have gone back to sleep: this index would wait for
        // nobody.
        if ((!woke || pool.busy == 0) && pool.waking == 0 && pool.sleeping > 0) {
            pool.work.notify_one();
            pool.waking += 1;
            woke = true;
        }
    }
}

// Ends the evaluations under way from index `from` on and forgets those
// queued: they start again from new guesses. One before from goes on.
void call_off(eval_pool& pool, int from)
{
    std::unique_lock<std::mutex> hold(pool.lock);
    pool.published = pool.taken = from;
    auto stopping = [&] {
        for (auto& w : pool.workers)
            if (w->busy && w->index >= from)
                return true;
        return false;
    };
    if (stopping()) {
        for (auto& w : pool.workers)
            if (w->busy && w->index >= from)
                w->ex->run.stop_requested = 1;
        // A stopped evaluation ends within a cycle: waited for on the
        // processor, as a wake-up takes longer.
        hold.unlock();
        spin_until(
            [&] {
                if (!hold.try_lock())
                    return false;
                const bool over = !stopping();
                hold.unlock();
                return over;
            },
            false, 200);
        hold.lock();
        pool.calling_off = true;
        pool.finished.wait(hold, [&] { return !stopping(); });
        pool.calling_off = false;
    }
    pool.pending.store(0, std::memory_order_relaxed);
    // An evaluation called off marks its slot finished too: forgotten, so
    // that the one queued there next is waited for.
    for (auto& s : pool.slots)
        if (s->index >= from) {
            s->state = eval_slot::idle;
            s->finished.store(-1, std::memory_order_relaxed);
        }
}

// The rest of individual i guessed again from placed, its true arena just
// after set-up k, which came out otherwise than guessed: the evaluations
// after i are called off and started again from the new guesses, unless
// those come out as before. The evaluation of i goes on.
void reguess(eval_pool& pool, const experiment& ex, const arena& placed, int g, int p, int i, int k)
{
    experiment& sc = pool.scout;
    if (&placed != &sc.ar)
        sc.ar = placed;
    guess_epochs(sc, pool.draws_per_cycle, g, p, i, k, pool.slot(i));
    const bool ahead = pool.published > i + 1;
    const uint32_t rand_next = ahead ? pool.slot(i + 1).rand_guess : pool.dry.ar.rand_state;
    const int world_next = ahead ? pool.slot(i + 1).cworld_guess : pool.dry.ar.cworld;
    if (pool.published <= i || (rand_next == sc.ar.rand_state && world_next == sc.ar.cworld))
        return;
    call_off(pool, i + 1);
    pool.dry.ar = sc.ar;
    publish(pool, ex, i, g, p, 1 + static_cast<int>(pool.workers.size()));
}

// Checks the main thread's own evaluation of an individual as a worker's
// report would.
struct setup_check : run_hooks {
    eval_pool* pool = nullptr;
    int g = 0, p = 0, i = -1;

    setup_check() { per_cycle = false; }
    bool follows_lifetimes(const experiment&) const override { return false; }
    void epoch_placed(experiment& ex) override
    {
        const int e = ex.ar.epoch;
        if (i < 0 || e <= 0)
            return;
        eval_slot& s = pool->slot(i);
        if (e >= s.nexpect || ex.ar.rand_state == s.expect[e].load(std::memory_order_relaxed))
            return;
        reguess(*pool, ex, ex.ar, g, p, i, e);
    }
};

// The workers start from the true state again: called with none at work.
void rebase(eval_pool& pool, const experiment& ex)
{
    std::lock_guard<std::mutex> hold(pool.lock);
    pool.base = ex.ar;
    pool.base_round += 1;
}

// The reports of the evaluations from individual `from` on, taken in
// order: each is right if the guesses before it are, and so the best guess
// for the ones after it.
void take_reports(eval_pool& pool, const experiment& ex, int g, int p, int from)
{
    // Only this thread writes published.
    for (int j = from; j < pool.published; ++j) {
        eval_slot& s = pool.slot(j);
        if (s.reported.load(std::memory_order_acquire) <= s.report_taken)
            continue;
        bool mine = false;
        {
            std::lock_guard<std::mutex> hold(s.report_lock);
            if (s.report_index == j) {
                pool.scout.ar = s.report;
                mine = true;
            }
            s.report_taken = s.reported.load(std::memory_order_relaxed);
        }
        if (mine)
            reguess(pool, ex, pool.scout.ar, g, p, j, pool.scout.ar.epoch);
    }
}

// Waits for the evaluation of individual i, taking the reports meanwhile;
// false when a stop was asked for meanwhile.
bool wait_for(eval_pool& pool, const experiment& ex, int g, int p, int i)
{
    eval_slot& s = pool.slot(i);
    long seen = -1; // reports looked at
    auto ended = [&] {
        std::lock_guard<std::mutex> hold(pool.lock);
        return s.index == i && (s.state == eval_slot::done || s.state == eval_slot::failed);
    };
    for (;;) {
        // Seen finished, the slot holds all the worker wrote before: no
        // lock, which the workers looking for work hold often.
        auto ready = [&] {
            return s.finished.load(std::memory_order_acquire) == i ||
                   pool.reports.load(std::memory_order_acquire) != seen;
        };
        if (!spin_until(ready, false, 200)) {
            std::unique_lock<std::mutex> hold(pool.lock);
            pool.awaited = i;
            while (!ready() && !(s.index == i && (s.state == eval_slot::done || s.state == eval_slot::failed))) {
                // A stop asked for from another thread wakes nobody:
                // looked at now and then.
                if (ex.run.stop_requested.load() != 0) {
                    pool.awaited = -1;
                    return false;
                }
                pool.finished.wait_for(hold, std::chrono::milliseconds(20));
            }
            pool.awaited = -1;
        }
        // Finished first: a report made before the end is seen below.
        const bool over = s.finished.load(std::memory_order_acquire) == i || ended();
        const long now = pool.reports.load(std::memory_order_acquire);
        if (now != seen) {
            seen = now;
            take_reports(pool, ex, g, p, i);
            continue;
        }
        if (over)
            return true;
    }
}

// Individual i goes to a worker from the true first set-up, in ex's arena,
// the guesses after it made again from it: called with no worker on i or
// after it.
void hand_over(eval_pool& pool, const experiment& ex, int g, int p, int i, int ahead)
{
    eval_slot& s = pool.slot(i);
    pool.dry.ar = ex.ar;
    guess_through(pool, g, p, i, true);
    s.start = ex.ar;
    s.start_oppsource = ex.oppsource;
    s.start_oppindex = ex.oppindex;
    s.reported.store(-1, std::memory_order_relaxed);
    s.report_taken = -1;
    {
        std::lock_guard<std::mutex> hold(pool.lock);
        s.given_start = true;
        s.index = i;
        s.state = eval_slot::queued;
        s.finished.store(-1, std::memory_order_relaxed);
        pool.taken = i;
        pool.published = i + 1;
        pool.pending.store(1, std::memory_order_relaxed);
        if (pool.waking == 0 && pool.sleeping > 0) {
            pool.work.notify_one();
            pool.waking += 1;
        }
    }
    // One for each worker; the window fills while this thread commits.
    publish(pool, ex, i, g, p, ahead);
}

} // namespace

bool threads_usable(const experiment& ex)
{
    const params& par = ex.par;
    if (ex.threads <= 1 || par.popsize < 2 || ex.run.mastermode.load() == 1 || par.real_robot == 1 || par.timelap < 1 ||
        ex.run.stop_requested.load() != 0)
        return false;
    if (ex.hooks && ex.hooks->follows_lifetimes(ex))
        return false;
    for (int q = 0; q < par.npops && q < max_pops; ++q)
        if (ex.ar.pind[q].autoteach == 1 && par.saveerror > 0)
            return false;
    return true;
}

void evaluate_on_threads(experiment& ex, int g, int p, void (*done)(experiment&, int, int, int))
{
    eval_pool& pool = pool_of(ex);
    experiment& dry = pool.dry;
    // The whole record once, its tables then kept by the pool; the
    // guessing passes copy the rest from it and keep tables of their own,
    // brought up to date when the run's changed. ex itself is only read.
    copy_simulation_state(pool.given, ex);
    if (pool.tables_round == 0 || !same_tables(pool.tables, pool.given.tables)) {
        std::swap(pool.tables, pool.given.tables);
        dry.tables = pool.tables;
        pool.scout.tables = pool.tables;
        pool.tables_round += 1;
    }
    // Emptied, not freed: the next population's copy reuses the storage.
    for (sample_table* t :
         {&pool.given.tables.wall, &pool.given.tables.obst, &pool.given.tables.sobst, &pool.given.tables.light})
        t->rows.clear();
    for (experiment* pass : {&dry, &pool.scout}) {
        sample_tables own = std::move(pass->tables);
        copy_simulation_state(*pass, pool.given);
        pass->tables = std::move(own);
    }
    // Copies that held the pool would keep it, and its threads, for ever.
    dry.eval_threads.reset();
    pool.scout.eval_threads.reset();
    pool.given.eval_threads.reset();
    dry.run.run_evolution = ex.run.run_evolution.load();
    pool.scout.run.run_evolution = ex.run.run_evolution.load();
    pool.base = ex.ar;
    pool.oppsource = ex.oppsource;
    pool.oppindex = ex.oppindex;
    pool.run_evolution = ex.run.run_evolution.load();
    const int nepochs = ex.par.nepochs > 0 ? ex.par.nepochs : 0;
    for (auto& s : pool.slots) {
        s->finished.store(-1, std::memory_order_relaxed);
        s->reported.store(-1, std::memory_order_relaxed);
        s->index = -1;
        if (s->nexpect != nepochs) {
            s->expect.reset(new std::atomic<uint32_t>[static_cast<size_t>(nepochs)]);
            s->nexpect = nepochs;
        }
    }
    {
        std::lock_guard<std::mutex> hold(pool.lock);
        pool.g = g;
        pool.p = p;
        pool.taken = pool.published = 0;
        pool.committed = 0;
        pool.round += 1;
    }
    // Whatever way this ends (a stop, an error shown from this thread),
    // no worker goes on with this generation.
    struct ending {
        eval_pool& pool;
        ~ending() { call_off(pool, 0); }
    } end{pool};

    run_hooks* hooks = ex.hooks;
    const int n = ex.par.popsize;
    // Inside an individual the hooks follow nothing, as on a worker; the
    // set-ups are checked against the guesses instead.
    setup_check check;
    check.pool = &pool;
    check.g = g;
    check.p = p;
    struct unhooked {
        experiment& ex;
        run_hooks* hooks;
        ~unhooked() { ex.hooks = hooks; }
    } keep{ex, hooks};
    const int ahead = 1 + static_cast<int>(pool.workers.size());
    for (int i = 0; i < n; ++i) {
        pool.committed = i;
        publish(pool, ex, i, g, p);
        eval_slot& s = pool.slot(i);
        if (hooks)
            hooks->individual_starting(ex, g, p, i);
        ex.hooks = &check;
        check.i = -1;
        const bool started = s.rand_guess == ex.ar.rand_state;
        if (!started) {
            // A guess from another generator state than the true one is
            // wrong before it ends.
            call_off(pool, i);
            rebase(pool, ex);
        }
        // The true first set-up, on the true state.
        begin_evaluation(ex, g, p, i, auto_opponent);
        bool wrong = !started || (nepochs > 0 && ex.ar.rand_state != s.expect[0].load(std::memory_order_relaxed));
        if (started && wrong) {
            // Drawn otherwise than guessed: the worker's evaluation too.
            call_off(pool, i);
            rebase(pool, ex);
        }
        for (;;) {
            if (wrong) {
                // Evaluated again from the true set-up, on a worker: this
                // thread meanwhile takes the reports of the evaluations
                // after it, guessed again from that set-up.
                hand_over(pool, ex, g, p, i, ahead);
                ex.thread_work.rerun += 1;
            }
            if (!wait_for(pool, ex, g, p, i))
                return;
            if (s.state == eval_slot::done && same_placed(ex.ar, s.placed, ex.par)) {
                take_end(ex.ar, s.end, ex.par);
                ex.gs.popfit[p][i] = s.fitness;
                ex.oppsource = s.oppsource;
                ex.oppindex = s.oppindex;
                if (s.draws_per_cycle >= 0)
                    pool.draws_per_cycle = s.draws_per_cycle;
                if (!wrong)
                    ex.thread_work.taken += 1;
                break;
            }
            if (wrong) {
                // Failed from the true set-up too: here, to meet the error
                // in order.
                check.i = i;
                finish_evaluation(ex, g, p, i, auto_opponent);
                break;
            }
            // The set-up came out otherwise than on the worker.
            call_off(pool, i + 1);
            rebase(pool, ex);
            wrong = true;
        }
        ex.hooks = hooks;
        // As in sequence: a stopped individual is not reported.
        if (ex.run.stop_requested.load() != 0)
            return;
        done(ex, g, p, i);
    }
}
