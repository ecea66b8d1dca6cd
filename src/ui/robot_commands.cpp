#include "ui/robot_commands.h"

#include "display/robot_views.h"
#include "display/view.h"
#include "evo/experiment.h"
#include "robot/sampling.h"
#include "ui/desktop.h"
#include "ui/object_dialogs.h"
#include "ui/sample_dialog.h"

namespace {

// The dialog's edits reach the experiment between two cycles of a run.
struct window_host : dialog_host {
    desktop* d = nullptr;
    command_window* window = nullptr;
    void enter() override { desktop_enter(*d); }
    void leave() override { desktop_leave(*d); }
    void disable_run_menu() override { window->set_run_menu(false); }
    view_state* run_view() override { return d->views ? &d->views->view : nullptr; }
};

// The table just sampled, on the window's view.
struct window_sampling : sample_window {
    desktop* d = nullptr;
    void show_table(const sample_table& table) override
    {
        view_state& v = d->window_view;
        if (!v.surface)
            return;
        v.blackwhite = d->ex->par.blackwhite;
        show_samples(v, table);
    }
};

} // namespace

void sample_object_item(command_window& window, desktop& d)
{
    window_host host;
    host.d = &d;
    host.window = &window;
    window_sampling sampling;
    sampling.d = &d;
    sample_object_command(window.widget(), *d.ex, host, d.sel_object, sampling);
}

void sampled_object_item(command_window& window, desktop& d)
{
    d.sel_object = select_object_dialog(window.widget());
    view_state& v = d.window_view;
    if (!v.surface)
        return;
    // A run may be loading or sampling the tables: read them between cycles.
    desktop_scope scope(d);
    v.blackwhite = d.ex->par.blackwhite;
    clear_view(v);
    v.view_scale = 1.0f;
    v.view_xoff = v.view_yoff = 20;
    if (const sample_table* table = sample_table_of(d.ex->tables, d.sel_object))
        show_samples(v, *table);
}

void io_maps_item(desktop& d)
{
    view_state& v = d.window_view;
    // The maps decode into the record a run lives in.
    if (!v.surface || run_going(*d.ex))
        return;
    desktop_scope scope(d);
    v.blackwhite = d.ex->par.blackwhite;
    draw_io_maps(v, *d.ex);
}

bool load_map_item(desktop& d, const char* name)
{
    view_state& v = d.window_view;
    if (!v.surface)
        return false;
    v.blackwhite = d.ex->par.blackwhite;
    // A file that could not be read has had its warning.
    load_map_file(v, name);
    return true;
}
