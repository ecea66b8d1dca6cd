// The desktop program: one window over the experiment, a worker thread that
// runs the commands the menu asks for.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "display/display_hooks.h"
#include "display/view.h"
#include "evo/hooks.h"
#include "ui/worker_gate.h"

struct experiment;
class qt_message_boxes;
class qt_surface;

// What the window thread and the worker share besides the experiment.
struct desktop {
    experiment* ex = nullptr;
    qt_message_boxes* boxes = nullptr;
    worker_gate gate;                // the worker holds it while a command runs
    std::atomic<int> quit{0};        // ends the worker's loop (desktop_quit)
    bool has_worker = false;         // a worker thread was started
    std::atomic<int> worker_done{0}; // the worker has left its loop
    // The run items as the worker last set them; the version counts changes
    // so the window thread applies each one once.
    std::atomic<int> run_menu_enabled{1};
    std::atomic<int> run_menu_version{0};
    int window_busy = 0;  // window thread: inside the gate or waiting for it
    int window_holds = 0; // window thread: nested holds of the gate
    int sel_object = 1;   // the last "Select Object" choice
    // The client area's pixels; the worker's views of a run draw on it
    // (views), and so do the Display menu's on the window thread's own view
    // state. Null: nothing is drawn, the client area stays white.
    qt_surface* surface = nullptr;
    display_hooks* views = nullptr;
    view_state window_view;
    // One status line at a time, whichever thread shows it.
    std::mutex status_lock;
    // Wakes the window thread when the worker changed what it shows: a
    // whole frame, the run items, the worker's end. Set by the main window
    // before the worker starts.
    window_wake* wake = nullptr;
};

// Window thread: flags a command for the worker and wakes it.
void desktop_ask(desktop& d, std::atomic<int>& flag);
// Any thread: ends the worker's loop once its command is over.
void desktop_quit(desktop& d);

// The status line: the bottom 25 pixels of the client area, on any thread.
// It is shown at once unless a run is drawing a frame, which shows it when
// the frame is whole.
void desktop_status(desktop& d, const char* text);

// The window thread's hold on the experiment: waits for the worker to reach
// a pause point, serving its message boxes meanwhile. Holds nest. What the
// window thread drew meanwhile is shown when the last hold ends.
void desktop_enter(desktop& d);
void desktop_leave(desktop& d);

struct desktop_scope {
    explicit desktop_scope(desktop& d) : d_(d) { desktop_enter(d_); }
    ~desktop_scope() { desktop_leave(d_); }
    desktop_scope(const desktop_scope&) = delete;
    desktop_scope& operator=(const desktop_scope&) = delete;

private:
    desktop& d_;
};

// The worker around each command it runs: holds the gate and opens a frame;
// then closes the frame and lets the gate go. A command draws in frames:
// one from its start to the first pause point, then one from each pause
// point to the next, so the window shows the views only as they are at the
// pause points, whole.
void desktop_command_started(desktop& d);
void desktop_command_ended(desktop& d);

// The worker's side of a command's events: after the views (next) have
// drawn a cycle, an individual, a generation or a reading, the frame is
// whole and the window thread may come in; the run items are reported.
struct desktop_hooks : chained_hooks {
    desktop* d = nullptr;

    void cycle_done(const experiment& ex, int p) override;
    void individual_done(const experiment& ex, int g, int p, int i) override;
    void generation_done(const experiment& ex, int g) override;
    void robot_sensors_read(const experiment& ex) override;
    void disable_run_menu(const experiment& ex) override;
    void enable_run_menu(const experiment& ex) override;
};

struct command_window;

// The surface and the views of a desktop, made together: the surface as
// large as the window's client area, the views drawing on it.
struct desktop_display {
    desktop_display(desktop& d, int width, int height);
    ~desktop_display();
    desktop_display(const desktop_display&) = delete;
    desktop_display& operator=(const desktop_display&) = delete;

    desktop& d;
    std::unique_ptr<qt_surface> surface;
    display_hooks views;
};

// Start-up in the working directory once the window is shown: the files of
// the experiment, the run items grayed without a configuration, the hooks
// installed (over the views, when there are). The worker thread is started
// next.
void desktop_startup(desktop& d, command_window& window, desktop_hooks& hooks);

// The worker thread's procedure: serves the run flags in their order (test,
// evolution, master, serial test) until quit, asleep on the gate while none
// is set.
void desktop_worker(desktop& d);
