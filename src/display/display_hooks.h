// The views joined to a run: the hooks of the run commands, the evolution
// driver and the lifetime loop draw what the display parameters ask, on the
// drawing thread's own view state, and then hand each event on.
#pragma once

#include "display/panels.h"
#include "display/view.h"
#include "evo/hooks.h"

struct display_hooks : chained_hooks {
    view_state view; // the worker thread's view
    relpos_memory relpos;
    // The weights panel refuses a network of more than 50 weights: the
    // desktop program then stops the run; pictures, which never change a
    // run, only warn once.
    bool stop_when_refused = true;
    bool refusal_shown = false;

    void run_starting(experiment& ex, run_kind kind) override;
    void stats_loaded(experiment& ex) override;
    void individual_starting(experiment& ex, int g, int p, int i) override;
    void individual_done(const experiment& ex, int g, int p, int i) override;
    void generation_done(const experiment& ex, int g) override;
    void epoch_starting(experiment& ex, int e) override;
    void epoch_placed(experiment& ex) override;
    void robots_moved(experiment& ex) override;
    // The robot sensor view after each reading of the serial test.
    void robot_sensors_read(const experiment& ex) override;
    void cycle_views(experiment& ex, int p) override;
    // Only a run that draws individuals (or the real robot) is followed
    // from inside its lifetimes.
    bool follows_lifetimes(const experiment& ex) const override;
};
