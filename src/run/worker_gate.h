// The worker thread holds the experiment while it runs a command; the window
// thread gets it between two cycles, to load a file, redraw a view from the
// run's tables or apply a dialog, and the run goes on when it is done.
#pragma once

#include <atomic>
#include <mutex>

struct worker_gate {
    std::mutex lock;
    std::atomic<int> waiting{0}; // window-thread requests for the experiment
};

// Worker: from the start to the end of a command.
void gate_hold(worker_gate& gate);
void gate_release(worker_gate& gate);
// Worker, between two cycles: lets a waiting window thread in and takes the
// experiment back when it is done.
void gate_pause_point(worker_gate& gate);

// Window thread: takes the experiment; wait(arg) runs between attempts so
// the caller can keep serving the worker's message boxes.
void gate_enter(worker_gate& gate, void (*wait)(void*), void* arg);
void gate_leave(worker_gate& gate);
