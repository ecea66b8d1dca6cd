#include "evo/lifetime.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

#include "evo/experiment.h"
#include "evo/coevolution.h"
#include "evo/fitness.h"
#include "evo/genomes.h"
#include "net/learning.h"
#include "robot/link.h"
#include "sim/motion.h"
#include "sim/placement.h"
#include "sim/sensors.h"

namespace {

// Bit for bit the same n inputs (a NaN or -0 matches only itself). The
// differences are gathered and tested once: an early exit would be guessed
// wrong whenever a different input changes.
inline bool same_inputs(const float* kept, const float* now, int n)
{
    uint32_t diff = 0;
    for (int k = 0; k < n; ++k) {
        uint32_t u, v;
        std::memcpy(&u, &kept[k], sizeof u);
        std::memcpy(&v, &now[k], sizeof v);
        diff |= u ^ v;
    }
    return diff == 0;
}

// The hooks that follow single cycles, or null.
inline run_hooks* cycle_hooks(const experiment& ex) { return ex.hooks && ex.hooks->per_cycle ? ex.hooks : nullptr; }

// Population q's sensing at the start of its cycle, into a.inputs.
void sense(experiment& ex, int q)
{
    arena& a = ex.ar;
    individual& ind = a.pind[q];
    ind.cycle_fitness = ind.fitness;
    if (ex.par.real_robot == 1)
        robot_read_sensors(ex.link, a, q, ex.par);
    else
        compute_sensors(a, q, ex.par, ex.tables);
}

// The given motor outputs in place of the network's: every module's output
// units hold them, so the selector's choice reads them too.
void set_outputs(individual& ind, const float* outputs)
{
    std::vector<float>& out = ind.layerp[ind.nlayers - 1];
    const int modules = ind.emodularity == 2 ? 2 : 1;
    for (int m = 0; m < modules; ++m)
        for (int c = 0; c < ind.noutputs; ++c)
            if (static_cast<size_t>(m * ind.noutputs + c) < out.size())
                out[static_cast<size_t>(m * ind.noutputs + c)] = outputs[c];
}

// After sensing: thinks (or takes the given outputs), acts and learns for
// population q; returns the gripper result (0 without a gripper).
float live_cycle(experiment& ex, int q, int e, net_memo& memo, const float* outputs)
{
    arena& a = ex.ar;
    const params& par = ex.par;
    individual& ind = a.pind[q];

    const bool real = par.real_robot == 1;
    const int ninputs = ind.layer_descp[0];
    const size_t input_bytes = static_cast<size_t>(ninputs) * sizeof(float);
    const bool learning = ind.hebbian == 1 || ind.autoteach == 1;
    if (outputs) {
        set_outputs(ind, outputs);
        memo.valid = false;
    } else {
        // Learning changes network 1's weights after every pass; network 2
        // (the teacher, or the selector) never learns, so its pass is kept
        // while the inputs stay the same.
        // A learning network 1 alone has nothing to keep: no comparison.
        const bool keep = !learning || has_net2(ind);
        const bool same = keep && memo.valid && same_inputs(memo.inputs, a.inputs, ninputs);
        if (learning || !same) {
            float* input_layer = ind.layerp[0].data();
            for (int k = 0; k < ninputs; ++k)
                input_layer[k] = a.inputs[k];
            forward_net1(ind);
        }
        if (has_net2(ind) && !same) {
            float* input_layer2 = ind.layerp2[0].data();
            for (int k = 0; k < ninputs; ++k)
                input_layer2[k] = a.inputs[k];
            forward_net2(ind);
        }
        if (keep && !same) {
            memo.valid = true;
            std::memcpy(memo.inputs, a.inputs, input_bytes);
        }
    }

    float gripper_result = 0.0f;
    if (real) {
        if (ind.gripper == 1 && ex.link.gripper_missing == 0)
            robot_gripper(ex.link, ind, effective_output(ind, 2, &a.selmodule), effective_output(ind, 3, &a.selmodule));
        float left = effective_output(ind, 0, &a.selmodule);
        float right = effective_output(ind, 1, &a.selmodule);
        robot_set_speed(ex.link, ind, left, right);
    } else {
        if (ind.gripper == 1)
            gripper_result = gripper_step(a, q, par, ex.tables.motor);
        for (int t = 0; t < par.timelap; ++t) {
            float left = effective_output(ind, 0, &a.selmodule);
            float right = effective_output(ind, 1, &a.selmodule);
            move_robot(a, q, left, right, ex.tables.motor);
        }
    }

    // Outputs from outside leave the network out of this cycle.
    if (!outputs && ind.hebbian == 1)
        hebbian_update(ind);
    if (!outputs && ind.autoteach == 1)
        teach_step(ind, par.nsweeps * e + a.sweep, par.saveerror, par.learnrate);
    return gripper_result;
}

// Population q's cycle after its sensing: the move, the crash and the
// fitness step.
void finish_population(experiment& ex, int q, epoch_state& st, const float* outputs)
{
    arena& a = ex.ar;
    const params& par = ex.par;
    individual& r = a.pind[q];
    float gripper_result = live_cycle(ex, q, a.epoch, st.memo[q], outputs);
    bool crashed = collides(a, r.x, r.y, par) == 1 || (r.gripper == 1 && gripper_result < 0.0f);
    if (crashed) {
        if (par.stopcrash == 1)
            st.epoch_end = true;
        else
            undo_move(r);
        note_pursuit_crash(a, q, st.pursuit);
    } else if (fitness_step(a, q, gripper_result, par)) {
        st.epoch_end = true;
    }
    if (run_hooks* h = cycle_hooks(ex))
        h->cycle_done(ex, q);
}

} // namespace

void cycle_until(experiment& ex, epoch_state& st, int q)
{
    // Population 0 completes its cycle before population 1 senses.
    for (int k = 0; k < q; ++k) {
        sense(ex, k);
        finish_population(ex, k, st, nullptr);
    }
    sense(ex, q);
}

bool cycle_from(experiment& ex, epoch_state& st, int q, const float* outputs)
{
    arena& a = ex.ar;
    const params& par = ex.par;
    finish_population(ex, q, st, outputs);
    for (int k = q + 1; k < par.npops; ++k) {
        sense(ex, k);
        finish_population(ex, k, st, nullptr);
    }
    if (run_hooks* h = cycle_hooks(ex))
        h->robots_moved(ex);

    for (int k = 0; k < par.npops; ++k) {
        if (run_hooks* h = cycle_hooks(ex))
            h->cycle_views(ex, k);
        if (par.pause > 1 && (par.drawind == 1 || par.real_robot == 1))
            std::this_thread::sleep_for(std::chrono::milliseconds(par.pause));
        if (pursuit_step(a, k, par, st.pursuit))
            st.epoch_end = true;
        a.pind[k].cycle += 1;
        a.pind[k].lifecycles += 1;
    }

    a.sweep += 1;
    if (ex.run.stop_requested.load(std::memory_order_relaxed))
        a.sweep = par.nsweeps;
    return a.sweep < par.nsweeps && !st.epoch_end;
}

void begin_epoch(experiment& ex, int e, epoch_state& st)
{
    arena& a = ex.ar;
    const params& par = ex.par;

    st = epoch_state{};
    a.sweep = 0;
    a.epoch = e;

    prepare_epoch(a, par);
    a.touched = 0;
    a.current_world().grip_event = 0.0f;

    for (int q = 0; q < par.npops; ++q) {
        individual& r = a.pind[q];
        reset_net(r);
        r.cycle = 0;
        r.error = 0.0f;
        r.energy = 1.0f;
        r.carrying = 0;
        r.old_pickup = 0.0f;
        if (e == 0) {
            r.cycle_fitness = 0.0;
            r.epoch_fitness = 0.0;
        } else {
            r.epoch_fitness = r.fitness;
        }
    }

    if (ex.hooks)
        ex.hooks->epoch_placed(ex);

    if (par.real_robot == 1) {
        // Between lifetimes of an evolution the robot drives somewhere else.
        if (ex.run.run_evolution.load() == 1)
            robot_wander(ex.link, 200, ex.run.stop_requested);
        if (a.pind[0].gripper == 1 && ex.link.gripper_missing == 0)
            robot_gripper_init(ex.link);
    }
}

void end_epoch(experiment& ex)
{
    // Only a robot on an open link has wheels to stop.
    if (ex.link.port)
        robot_stop(ex.link);
}

void run_epoch(experiment& ex, int e)
{
    start_epoch(ex, e);
    run_cycles(ex, e);
}

void start_epoch(experiment& ex, int e)
{
    epoch_state st;
    begin_epoch(ex, e, st);
}

void run_cycles(experiment& ex, int e)
{
    (void)e;
    // As begin_epoch leaves it: nothing ended, no inputs remembered.
    epoch_state st;
    bool going = ex.ar.sweep < ex.par.nsweeps;
    while (going) {
        cycle_until(ex, st, 0);
        going = cycle_from(ex, st, 0, nullptr);
    }
    end_epoch(ex);
}

void begin_evaluation(experiment& ex, int g, int p, int ind, int o)
{
    arena& a = ex.ar;
    const params& par = ex.par;
    for (int q = 0; q < par.npops; ++q) {
        individual& r = a.pind[q];
        r.fitness = 0.0;
        r.epoch_fitness = 0.0;
        r.lifecycles = 0;
        r.error_mean = 0.0;
        decode_genome(ex.gs, par, a, ind, q, 0);
    }
    if (par.nepochs <= 0)
        return;
    if (ex.hooks)
        ex.hooks->epoch_starting(ex, 0);
    if (par.npops == 2)
        choose_opponent(ex, g, p, ind, 0, o);
    start_epoch(ex, 0);
}

void finish_evaluation(experiment& ex, int g, int p, int ind, int o)
{
    arena& a = ex.ar;
    const params& par = ex.par;
    const bool master = ex.run.mastermode.load() == 1;

    std::FILE* map = master ? open_master_map(ex, ind, p) : nullptr;
    for (int e = 0; e < par.nepochs; ++e) {
        // The first epoch was set up by begin_evaluation.
        if (e > 0) {
            if (ex.hooks)
                ex.hooks->epoch_starting(ex, e);
            if (par.npops == 2)
                choose_opponent(ex, g, p, ind, e, o);
            start_epoch(ex, e);
        }
        run_cycles(ex, e);
        if (ex.hooks)
            ex.hooks->epoch_done(ex, e);
        if (par.nworlds > 1) {
            a.cworld += 1;
            if (a.cworld >= par.nworlds)
                a.cworld = 0;
        }
        if (map)
            std::fprintf(map, "%.2f ", a.pind[p].fitness - a.pind[p].epoch_fitness);
        if (ex.run.stop_requested.load())
            break;
    }
    if (map)
        close_master_map(map);
    ex.gs.popfit[p][ind] = normalize_fitness(a, p, par);
}

void evaluate(experiment& ex, int g, int p, int ind, int o)
{
    begin_evaluation(ex, g, p, ind, o);
    finish_evaluation(ex, g, p, ind, o);
}
