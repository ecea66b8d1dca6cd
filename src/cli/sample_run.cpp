#include "cli/sample_run.h"

#include <cstdio>

#include "core/messages.h"
#include "evo/experiment.h"
#include "robot/sampling.h"
#include "run/startup.h"

namespace {

const char* kind_name(int kind)
{
    switch (kind) {
    case wall_kind:
        return "wall";
    case round_kind:
        return "round obstacle";
    case small_kind:
        return "small round obstacle";
    case light_kind:
        return "light";
    }
    return "object";
}

// The user moves the robot; a closed stdin goes straight on.
void wait_for_placement(int distance, int kind)
{
    std::fprintf(stderr, "place the robot %d mm from the %s, then press Enter ", distance, kind_name(kind));
    std::fflush(stderr);
    int c;
    while ((c = std::getchar()) != EOF && c != '\n') {
    }
}

} // namespace

int run_sample(experiment& ex, const sample_request& req)
{
    if (!ex.par.real_robot) {
        show_warning("You should select the real_robot mode first");
        return 1;
    }
    // No distance at all would save the table unsampled.
    if (req.nturns < 1) {
        show_warning("you can sample from 1 to 30 distances: set n. turns");
        return 1;
    }
    // Nor would start-up take a table whose distances are all in one place.
    if ((req.interval >= 0 ? req.interval : ex.sampling.sample_interval) < 1) {
        show_warning("the distances need an interval of at least 1: set interval");
        return 1;
    }
    if (!ex.link.port)
        open_configured_link(ex);

    sample_settings& s = ex.sampling;
    s.sample_kind = req.kind;
    s.sample_nturns = req.nturns;
    if (req.initdist >= 0)
        s.sample_initdist = req.initdist;
    if (req.interval >= 0)
        s.sample_interval = req.interval;
    // The sensors read follow the object, as "Select Object" chose it.
    const int sel_object = req.kind;

    for (int t = 0; t < s.sample_nturns; ++t) {
        if (ex.run.stop_requested.load()) {
            std::fprintf(stderr, "sampling stopped: nothing saved\n");
            return 0;
        }
        s.sample_turn = t;
        if (req.ask)
            wait_for_placement(s.sample_initdist + t * s.sample_interval, req.kind);
        const int sampled = sample_go(ex.link, s, ex.tables, sel_object, ex.par);
        if (sampled < 0)
            return 1;
        // A turn cut short is no distance to save.
        if (sampled > 0) {
            std::fprintf(stderr, "sampling stopped: nothing saved\n");
            return 0;
        }
        if (ex.hooks)
            ex.hooks->samples_done(ex, *sample_table_of(ex.tables, req.kind));
    }
    s.sample_save = 1;
    sample_save_table(s, ex.tables);
    return 0;
}
