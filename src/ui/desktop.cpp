#include "ui/desktop.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "core/messages.h"
#include "core/version.h"
#include "evo/experiment.h"
#include "run/commands.h"
#include "run/startup.h"
#include "ui/main_window.h"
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
            serve(d, run_evolution_command);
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

void desktop_startup(desktop& d, main_window& window, desktop_hooks& hooks)
{
    if (d.views)
        hooks.next = d.views;
    startup(*d.ex);
    if (d.ex->params_loaded == 0)
        window.set_run_menu(false);
    d.ex->hooks = &hooks;
}

int desktop_main(int argc, char** argv)
{
    // Before Qt, which would end the program where no display can be had.
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "-h") == 0 || std::strcmp(argv[k], "--help") == 0) {
            std::printf("usage: tarsimel [-C DIR]\n"
                        "       tarsimel --help | --version\n"
                        "The desktop program: starts up in DIR (default: the current directory).\n");
            return 0;
        }
        if (std::strcmp(argv[k], "--version") == 0) {
            print_version(stdout, "tarsimel");
            return 0;
        }
    }
    // Qt takes its own options (-platform, -display, ...) out of argv.
    QApplication app(argc, argv);
    const char* dir = ".";
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "-C") == 0 && k + 1 < argc) {
            dir = argv[++k];
        } else {
            std::fprintf(stderr, "tarsimel: unexpected argument %s\nusage: tarsimel [-C DIR]\n", argv[k]);
            return 2;
        }
    }

    auto ex = std::make_unique<experiment>();
    qt_message_boxes boxes;
    install_message_boxes(&boxes);
    desktop d;
    d.ex = ex.get();
    d.boxes = &boxes;

    // The surface first: the window shows it from its first paint.
    desktop_display display(d, 1024, 768);
    main_window window(d);
    window.show();

    if (chdir(dir) != 0)
        show_errorf("cannot enter the experiment directory %s", dir);
    desktop_hooks hooks;
    hooks.d = &d;
    desktop_startup(d, window, hooks);
    d.has_worker = true;
    std::thread worker(desktop_worker, std::ref(d));

    const int status = app.exec();

    // The window waited for the worker to leave its command; this only
    // ends an idle loop.
    desktop_quit(d);
    worker.join();
    ex->hooks = nullptr;
    install_message_boxes(nullptr);
    return status;
}
