/*
 * Draws what the display parameters ask at each event of a run, then hands the event to the next
 * hooks through chained_hooks. Every handler works on one shared view, so order counts:
 * run_starting lays it out, next_cell moves its origin for side-by-side drawing, epoch_placed
 * paints the arena, and robots_moved draws the robots over it. Handlers that may follow a change
 * in the dialog first copy the black-and-white switch into the view.
 */
#include "display/display_hooks.h"

#include "core/messages.h"
#include "display/arena_view.h"
#include "display/robot_views.h"
#include "evo/experiment.h"

namespace {

// The Display dialog may have changed the switch since the last view.
void follow_parameters(view_state& v, const experiment& ex) { v.blackwhite = ex.par.blackwhite; }

void draw_real_robot(view_state& v, const experiment& ex, const individual& ind)
{
    draw_robot_sensors(v, ind, ex.link.gripper_missing, ex.link.camera_missing, ex.ar.current_world().sround_radius);
}

} // namespace

void display_hooks::run_starting(experiment& ex, run_kind kind)
{
    follow_parameters(view, ex);
    const params& par = ex.par;
    // Evolution is wiped even when drawind is off, because its fitness graph is still drawn then;
    // the layout is needed only for a test or for drawn individuals.
    if (kind == run_kind::evolution)
        clear_view(view);
    if (kind == run_kind::test || par.drawind == 1)
        layout_run_view(view, par, ex.now, ex.ar.current_world(), kind);
    // Cleared here so that each run can warn once about a refused weights panel.
    refusal_shown = false;
    chained_hooks::run_starting(ex, kind);
}

void display_hooks::stats_loaded(experiment& ex)
{
    follow_parameters(view, ex);
    draw_fitness_graph(view, ex.stats, ex.par, 1000, 0);
    chained_hooks::stats_loaded(ex);
}

bool display_hooks::follows_lifetimes(const experiment& ex) const
{
    // A later hook in the chain may need the lifetimes even when nothing is drawn, so its answer
    // counts too; next may be null.
    return ex.par.drawind == 1 || ex.par.real_robot == 1 || (next && next->follows_lifetimes(ex));
}

void display_hooks::individual_starting(experiment& ex, int g, int p, int i)
{
    if (ex.now.allpops == 1 && ex.par.drawind == 1)
        next_cell(view, i == 0, ex.ar.current_world());
    chained_hooks::individual_starting(ex, g, p, i);
}

void display_hooks::individual_done(const experiment& ex, int g, int p, int i)
{
    // A tournament without the arena shows its scores as they come.
    if (ex.run.mastermode.load() == 1 && ex.par.drawind == 0 && i < stat_rows) {
        follow_parameters(view, ex);
        draw_fitness_graph(view, ex.stats, ex.par, i, 0);
    }
    chained_hooks::individual_done(ex, g, p, i);
}

void display_hooks::generation_done(const experiment& ex, int g)
{
    // Row g of the statistics becomes the last point of the graph, so g must lie below stat_rows.
    if (ex.run.mastermode.load() == 0 && ex.generation_whole && ex.par.drawind == 0 && g < stat_rows) {
        follow_parameters(view, ex);
        draw_fitness_graph(view, ex.stats, ex.par, g, 0);
    }
    chained_hooks::generation_done(ex, g);
}

void display_hooks::epoch_starting(experiment& ex, int e)
{
    if (ex.par.drawind == 1 && ex.now.allepochs == 1)
        next_cell(view, e == 0, ex.ar.current_world());
    chained_hooks::epoch_starting(ex, e);
}

void display_hooks::epoch_placed(experiment& ex)
{
    if (ex.par.drawind == 1 && ex.par.real_robot == 0) {
        follow_parameters(view, ex);
        draw_arena(view, ex.ar.current_world());
    }
    chained_hooks::epoch_placed(ex);
}

void display_hooks::robots_moved(experiment& ex)
{
    if (ex.par.drawind == 1 && ex.par.real_robot == 0) {
        // The sweep number serves as the cycle: at 0 no patches are put back, since epoch_placed
        // has just repainted the arena.
        draw_robots(view, ex.ar, ex.par, ex.ar.sweep);
    } else if (ex.par.real_robot == 1) {
        // The real robot in place of the arena, every cycle.
        follow_parameters(view, ex);
        // A curpop outside 0 to npops - 1 falls back to record 0, so pind is not indexed with it.
        const int p = ex.par.curpop >= 0 && ex.par.curpop < ex.par.npops ? ex.par.curpop : 0;
        draw_real_robot(view, ex, ex.ar.pind[p]);
    }
    chained_hooks::robots_moved(ex);
}

void display_hooks::robot_sensors_read(const experiment& ex)
{
    follow_parameters(view, ex);
    draw_real_robot(view, ex, ex.ar.pind[0]);
    chained_hooks::robot_sensors_read(ex);
}

void display_hooks::cycle_views(experiment& ex, int p)
{
    const params& par = ex.par;
    // The lifetime loop may report several populations; only the chosen one is drawn, since the
    // panels share one place.
    if ((par.drawind == 1 || par.real_robot == 1) && p == par.curpop) {
        const individual& ind = ex.ar.pind[p];
        if (par.drawrelpos == 1)
            draw_relpos(view, relpos, ex.ar, ind, ex.ar.sweep);
        if (par.drawsensors == 1)
            draw_network_panel(view, ex.ar, par, ind);
        // The panel is tried only when drawweights is 1, so a false result here means a refusal
        // and not a panel switched off.
        if (par.drawweights == 1 && !draw_weights_panel(view, ind)) {
            if (stop_when_refused) {
                show_warning("too many weights to display");
                ex.run.stop_requested = 1;
            } else if (!refusal_shown) {
                show_warning("too many weights to display");
                refusal_shown = true;
            }
        }
        if (par.drawdata == 1 && ex.run.run_evolution.load() == 0)
            show_run_data(view, ex, ind);
    }
    chained_hooks::cycle_views(ex, p);
}
