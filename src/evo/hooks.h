// Points where the front ends follow a run: the terminal progress, the trace
// file and the views. Every hook is optional; the default does nothing. The
// hooks that take a mutable experiment belong to the views: they may lay out
// the run's own display values (ex.now's allepochs and allpops) and clear
// the world's gripper event once it is shown.
#pragma once

struct experiment;
struct sample_table;

enum class run_kind { test, evolution, tournament };

struct run_hooks {
    virtual ~run_hooks() = default;
    // False for hooks that follow no single cycle (cycle_done,
    // robots_moved and cycle_views do nothing): the lifetime loop then
    // leaves those three calls out.
    bool per_cycle = true;
    // True when the hooks follow an evaluation from inside (its epochs or
    // cycles): the individuals of a generation are then evaluated one after
    // the other, in this thread. By default, hooks that follow cycles do.
    virtual bool follows_lifetimes(const experiment&) const { return per_cycle; }
    // After population p's fitness step of a cycle.
    virtual void cycle_done(const experiment&, int /*p*/) {}
    // After individual i of population p of generation g was evaluated.
    virtual void individual_done(const experiment&, int /*g*/, int /*p*/, int /*i*/) {}
    // After the results of generation g were written.
    virtual void generation_done(const experiment&, int /*g*/) {}
    // After sampling filled a distance of table.
    virtual void samples_done(const experiment&, const sample_table& /*table*/) {}
    // After the serial test read the real robot's sensors into record 0.
    virtual void robot_sensors_read(const experiment&) {}
    // The worker starts and ends serving one run command (any of the four).
    virtual void command_started(const experiment&) {}
    virtual void command_ended(const experiment&) {}
    // The test, evolution and master-tournament commands gray the run items
    // of the menu while they run, and enable them again at their end.
    virtual void disable_run_menu(const experiment&) {}
    virtual void enable_run_menu(const experiment&) {}

    // A test, an evolution or a tournament begins (a test has drawind on).
    virtual void run_starting(experiment&, run_kind) {}
    // A continued evolution has read back the statistics of its seed.
    virtual void stats_loaded(experiment&) {}
    // A replication goes on from its checkpoint before generation g (at
    // ngenerations: it had finished); the genomes and fitness are those the
    // generation before it left.
    virtual void run_resumed(const experiment&, int /*g*/) {}
    // Before individual i of population p of generation g is evaluated.
    virtual void individual_starting(experiment&, int /*g*/, int /*p*/, int /*i*/) {}
    // Before epoch e of an evaluation, its opponent not yet chosen.
    virtual void epoch_starting(experiment&, int /*e*/) {}
    // The robots of an epoch are placed and their records reset.
    virtual void epoch_placed(experiment&) {}
    // Every population has moved in this cycle.
    virtual void robots_moved(experiment&) {}
    // Population p's turn after the move, before its pause and cycle count.
    virtual void cycle_views(experiment&, int /*p*/) {}
    // Epoch e of an evaluation has ended.
    virtual void epoch_done(experiment&, int /*e*/) {}
};

// Hooks that hand every event on to next (null: to nobody) after their own
// work, so front ends can stack: a trace file over the views over the
// progress line.
struct chained_hooks : run_hooks {
    run_hooks* next = nullptr;

    void cycle_done(const experiment& ex, int p) override
    {
        if (next)
            next->cycle_done(ex, p);
    }
    void individual_done(const experiment& ex, int g, int p, int i) override
    {
        if (next)
            next->individual_done(ex, g, p, i);
    }
    void generation_done(const experiment& ex, int g) override
    {
        if (next)
            next->generation_done(ex, g);
    }
    void robot_sensors_read(const experiment& ex) override
    {
        if (next)
            next->robot_sensors_read(ex);
    }
    void command_started(const experiment& ex) override
    {
        if (next)
            next->command_started(ex);
    }
    void command_ended(const experiment& ex) override
    {
        if (next)
            next->command_ended(ex);
    }
    void disable_run_menu(const experiment& ex) override
    {
        if (next)
            next->disable_run_menu(ex);
    }
    void enable_run_menu(const experiment& ex) override
    {
        if (next)
            next->enable_run_menu(ex);
    }
    void run_starting(experiment& ex, run_kind kind) override
    {
        if (next)
            next->run_starting(ex, kind);
    }
    void stats_loaded(experiment& ex) override
    {
        if (next)
            next->stats_loaded(ex);
    }
    void run_resumed(const experiment& ex, int g) override
    {
        if (next)
            next->run_resumed(ex, g);
    }
    void individual_starting(experiment& ex, int g, int p, int i) override
    {
        if (next)
            next->individual_starting(ex, g, p, i);
    }
    void epoch_starting(experiment& ex, int e) override
    {
        if (next)
            next->epoch_starting(ex, e);
    }
    void epoch_placed(experiment& ex) override
    {
        if (next)
            next->epoch_placed(ex);
    }
    void robots_moved(experiment& ex) override
    {
        if (next)
            next->robots_moved(ex);
    }
    void cycle_views(experiment& ex, int p) override
    {
        if (next)
            next->cycle_views(ex, p);
    }
    void epoch_done(experiment& ex, int e) override
    {
        if (next)
            next->epoch_done(ex, e);
    }
};
