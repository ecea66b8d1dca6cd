#include "ui/desktop_dialogs.h"

#include "ui/desktop.h"
#include "ui/dialogs.h"
#include "display/display_hooks.h"
#include "evo/experiment.h"

namespace {

struct window_host : dialog_host {
    command_window& window;
    desktop& d;
    window_host(command_window& w, desktop& dd) : window(w), d(dd) {}

    void enter() override { desktop_enter(d); }
    void leave() override { desktop_leave(d); }
    // Grayed now and as the worker last left them, so the window's next
    // look at the worker's changes keeps them grayed.
    void disable_run_menu() override
    {
        d.run_menu_enabled = 0;
        d.run_menu_version.fetch_add(1);
        window.set_run_menu(false);
    }
    // The view the worker draws a run in, if the desktop has views.
    view_state* run_view() override { return d.views ? &d.views->view : nullptr; }
};

} // namespace

std::function<void(command_window&, desktop&, int)> parameter_dialogs()
{
    return [mem = dialog_memory{}](command_window& window, desktop& d, int item) mutable {
        window_host host(window, d);
        run_parameter_dialog(window.widget(), item, *d.ex, mem, host);
    };
}
