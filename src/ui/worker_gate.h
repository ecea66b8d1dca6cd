// The hand-over between the window thread and the worker. The worker holds
// the experiment while it runs a command; the window thread gets it between
// two cycles, to load a file, redraw a view from the run's tables or apply a
// dialog, and the run goes on when it is done. Each side sleeps on the
// gate's condition until the other changes something it waits for; the
// window thread's event loop is woken through window_wake.
#pragma once

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

class QSocketNotifier;
struct experiment;

// A command of the Run menu is asked for or runs (one of ex.run's flags);
// the serial test, which reads only the robot, may be left out.
bool run_going(const experiment& ex, bool serial_test = true);

struct worker_gate {
    std::mutex lock;
    std::condition_variable changed;
    // Window-thread requests for the experiment; also read without the lock
    // at each pause point, so a run nobody waits for never takes it.
    std::atomic<int> waiting{0};
    bool worker_in = false; // under lock: the worker runs a command past its last pause point
    bool window_in = false; // under lock: the window thread holds the experiment
    bool called = false;    // under lock: the worker waits for the window thread (a box)
    bool work = false;      // under lock: a command was flagged, or the worker is to quit
};

// Worker: from the start to the end of a command.
void gate_hold(worker_gate& gate);
void gate_release(worker_gate& gate);
// Worker, between two cycles: lets a waiting window thread in and takes the
// experiment back when it is done.
void gate_pause_point(worker_gate& gate);
// Worker, idle: sleeps until gate_post_work was called since it last woke.
void gate_wait_for_work(worker_gate& gate);
// Worker: it waits for the window thread to serve it (a message box); a
// window thread waiting in gate_enter serves it at once.
void gate_call_window(worker_gate& gate);

// Window thread: takes the experiment. serve(arg) runs whenever the worker
// calls for the window meanwhile, so the worker is never left waiting for
// a box while the window thread waits for it.
void gate_enter(worker_gate& gate, void (*serve)(void*), void* arg);
void gate_leave(worker_gate& gate);
// Window thread: a command was flagged (or quit asked): wakes an idle worker.
void gate_post_work(worker_gate& gate);

// Wakes the window thread's event loop from any thread: an eventfd its
// loop watches. Wakes coalesce: woken runs once for any number of wake()
// calls made before it runs. Made on the window thread.
class window_wake : public QObject {
public:
    explicit window_wake(std::function<void()> woken);
    ~window_wake() override;
    window_wake(const window_wake&) = delete;
    window_wake& operator=(const window_wake&) = delete;

    void wake();

private:
    void drain();

    int fd_ = -1;
    std::atomic<bool> pending_{false};
    QSocketNotifier* notifier_ = nullptr;
    std::function<void()> woken_;
};
