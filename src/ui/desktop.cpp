#include "ui/desktop.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <memory>

#include "core/messages.h"
#include "evo/experiment.h"
#include "run/commands.h"
#include "run/replications.h"
#include "run/startup.h"
#include "ui/command_window.h"
#include "ui/qt_messages.h"
#include "ui/qt_surface.h"

namespace {

// While the window thread waits at the gate: the worker waits for a box.
void serve_while_waiting(void* arg)
{
    desktop& d = *static_cast<desktop*>(arg);
    if (d.boxes)
        d.boxes->serve();
}

void notify_window(desktop& d)
{
    if (d.wake)
        d.wake->wake();
}

void set_run_items(desktop& d, int enabled)
{
    d.run_menu_enabled = enabled;
    d.run_menu_version.fetch_add(1);
    notify_window(d);
}

// The worker's views are whole here: what it drew since the last pause
// point is shown, the window thread may come in, then the next frame begins.
void frame_boundary(desktop& d)
{
    if (d.surface)
        d.surface->end_frame();
    notify_window(d);
    gate_pause_point(d.gate);
    if (d.surface)
        d.surface->begin_frame();
}

// One command of the Run menu, inside the gate; the hooks' own start and
// end go to the views.
void serve(desktop& d, bool (*command)(experiment&))
{
    experiment& ex = *d.ex;
    desktop_command_started(d);
    if (ex.hooks)
        ex.hooks->command_started(ex);
    command(ex);
    if (ex.hooks)
        ex.hooks->command_ended(ex);
    desktop_command_ended(d);
}

bool test_command(experiment& ex) { return run_test_command(ex, nullptr); }

} // namespace

void desktop_ask(desktop& d, std::atomic<int>& flag)
{
    flag = 1;
    gate_post_work(d.gate);
}

void desktop_quit(desktop& d)
{
    d.quit = 1;
    gate_post_work(d.gate);
}

void desktop_status(desktop& d, const char* text)
{
    if (!d.surface)
        return;
    std::lock_guard<std::mutex> lock(d.status_lock);
    view_state v;
    v.surface = d.surface;
    show_status_line(v, text);
    d.surface->publish();
    notify_window(d);
}

void desktop_enter(desktop& d)
{
    // A command that already holds the experiment may call another.
    if (d.window_holds > 0) {
        ++d.window_holds;
        return;
    }
    ++d.window_busy;
    gate_enter(d.gate, serve_while_waiting, &d);
    d.window_holds = 1;
}

void desktop_leave(desktop& d)
{
    if (--d.window_holds > 0)
        return;
    // The worker waits at a pause point with its views whole, or runs no
    // command: the client area is a whole frame.
    if (d.surface)
        d.surface->publish();
    gate_leave(d.gate);
    // A close put off while the window thread was busy may go ahead now.
    if (--d.window_busy == 0)
        notify_window(d);
}

// The views draw first (the fitness graph of a generation, the robot of a
// reading), so the frame that ends at the pause point holds them.
void desktop_hooks::cycle_done(const experiment& ex, int p)
{
    chained_hooks::cycle_done(ex, p);
    frame_boundary(*d);
}

void desktop_hooks::individual_done(const experiment& ex, int g, int p, int i)
{
    chained_hooks::individual_done(ex, g, p, i);
    frame_boundary(*d);
}

void desktop_hooks::generation_done(const experiment& ex, int g)
{
    chained_hooks::generation_done(ex, g);
    frame_boundary(*d);
}

void desktop_hooks::robot_sensors_read(const experiment& ex)
{
    chained_hooks::robot_sensors_read(ex);
    frame_boundary(*d);
}

void desktop_command_started(desktop& d)
{
    gate_hold(d.gate);
    if (d.surface)
        d.surface->begin_frame();
}

void desktop_command_ended(desktop& d)
{
    if (d.surface)
        d.surface->end_frame();
    notify_window(d);
    gate_release(d.gate);
}

void desktop_hooks::disable_run_menu(const experiment& ex)
{
    set_run_items(*d, 0);
    chained_hooks::disable_run_menu(ex);
}

void desktop_hooks::enable_run_menu(const experiment& ex)
{
    set_run_items(*d, 1);
    chained_hooks::enable_run_menu(ex);
}

namespace {

// The individuals of a generation on every core: only while none is drawn
// (threads_usable refuses hooks that follow the lifetimes), so the window
// shows what it shows in sequence, the status line and the fitness after
// each generation.
bool evolution_command(experiment& ex)
{
    struct one_thread_after {
        experiment& ex;
        ~one_thread_after() { ex.threads = 1; }
    } after{ex};
    ex.threads = available_cores();
    return run_evolution_command(ex);
}

} // namespace

void desktop_worker(desktop& d)
{
    experiment& ex = *d.ex;
    // A quit request also skips the commands still flagged in this pass.
    while (!d.quit.load()) {
        bool served = false;
        if (ex.run.run_test.load() == 1 && !d.quit.load()) {
            serve(d, test_command);
            served = true;
        }
        if (ex.run.run_evolution.load() > 0 && !d.quit.load()) {
            serve(d, evolution_command);
            served = true;
        }
        if (ex.run.run_master.load() > 0 && !d.quit.load()) {
            serve(d, run_master_command);
            served = true;
        }
        if (ex.run.run_serialtest.load() == 1 && !d.quit.load()) {
            serve(d, run_serialtest_command);
            served = true;
        }
        if (!served)
            gate_wait_for_work(d.gate);
    }
    d.worker_done = 1;
    notify_window(d);
}

desktop_display::desktop_display(desktop& desk, int width, int height)
    : d(desk), surface(std::make_unique<qt_surface>(width, height))
{
    views.view.surface = surface.get();
    d.window_view.surface = surface.get();
    d.surface = surface.get();
    d.views = &views;
}

desktop_display::~desktop_display()
{
    d.surface = nullptr;
    d.views = nullptr;
    d.window_view.surface = nullptr;
}

void desktop_startup(desktop& d, command_window& window, desktop_hooks& hooks)
{
    if (d.views)
        hooks.next = d.views;
    startup(*d.ex);
    if (d.ex->params_loaded == 0)
        window.set_run_menu(false);
    d.ex->hooks = &hooks;
}
