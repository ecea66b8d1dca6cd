/*
 * Hands the experiment back and forth between the worker and the window thread under one mutex and
 * one condition variable. The worker brackets a command with gate_hold and gate_release and passes
 * gate_pause_point between cycles; the window thread brackets its access with gate_enter and
 * gate_leave. Waiters sleep on the same condition, so changes to the flags are announced with
 * notify_all and each waiter tests its own predicate. window_wake separately rouses the Qt event
 * loop through an eventfd.
 */
#include "ui/worker_gate.h"

#include <QSocketNotifier>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "evo/experiment.h"

bool run_going(const experiment& ex, bool serial_test)
{
    return ex.run.run_test.load() == 1 || ex.run.run_evolution.load() == 1 || ex.run.run_master.load() == 1 ||
           (serial_test && ex.run.run_serialtest.load() == 1);
}

void gate_hold(worker_gate& gate)
{
    std::unique_lock<std::mutex> lock(gate.lock);
    // Looks at window_in alone, so a request still queued does not hold up the start of a command;
    // it gets in at a later pause point or at the release.
    gate.changed.wait(lock, [&] { return !gate.window_in; });
    gate.worker_in = true;
}

void gate_release(worker_gate& gate)
{
    std::lock_guard<std::mutex> lock(gate.lock);
    gate.worker_in = false;
    gate.changed.notify_all();
}

void gate_pause_point(worker_gate& gate)
{
    if (gate.waiting.load() == 0)
        return;
    std::unique_lock<std::mutex> lock(gate.lock);
    gate.worker_in = false;
    gate.changed.notify_all();
    // worker_in must be down before this wait, or both threads would sleep on each other. Waiting
    // for the count to reach 0 lets a request that follows closely in too.
    gate.changed.wait(lock, [&] { return gate.waiting.load() == 0 && !gate.window_in; });
    gate.worker_in = true;
}

void gate_wait_for_work(worker_gate& gate)
{
    std::unique_lock<std::mutex> lock(gate.lock);
    gate.changed.wait(lock, [&] { return gate.work; });
    gate.work = false;
}

void gate_call_window(worker_gate& gate)
{
    std::lock_guard<std::mutex> lock(gate.lock);
    gate.called = true;
    gate.changed.notify_all();
}

void gate_enter(worker_gate& gate, void (*serve)(void*), void* arg)
{
    std::unique_lock<std::mutex> lock(gate.lock);
    gate.waiting.fetch_add(1);
    for (;;) {
        gate.changed.wait(lock, [&] { return !gate.worker_in || gate.called; });
        if (!gate.called)
            break;
        // Cleared before serving, so a call made during serve is seen by the next wait. The mutex
        // is dropped around serve because it is not recursive and the served code may need the
        // gate.
        gate.called = false;
        if (serve) {
            lock.unlock();
            serve(arg);
            lock.lock();
        }
    }
    gate.window_in = true;
}

void gate_leave(worker_gate& gate)
{
    std::lock_guard<std::mutex> lock(gate.lock);
    gate.window_in = false;
    gate.waiting.fetch_sub(1);
    gate.changed.notify_all();
}

void gate_post_work(worker_gate& gate)
{
    std::lock_guard<std::mutex> lock(gate.lock);
    gate.work = true;
    gate.changed.notify_all();
}

window_wake::window_wake(std::function<void()> woken)
    : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), woken_(std::move(woken))
{
    if (fd_ < 0)
        return;
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { drain(); });
}

window_wake::~window_wake()
{
    // The notifier goes before the descriptor is closed, so it never watches a closed number.
    delete notifier_;
    if (fd_ >= 0)
        close(fd_);
}

void window_wake::wake()
{
    // One write per wake-up the window has not yet taken.
    if (fd_ < 0 || pending_.exchange(true))
        return;
    const std::uint64_t one = 1;
    if (write(fd_, &one, sizeof one) < 0) {
        // A full counter still wakes the loop.
    }
}

void window_wake::drain()
{
    std::uint64_t count = 0;
    // Reading resets the eventfd counter to 0; left unread, the descriptor would stay readable and
    // the notifier would keep firing.
    if (read(fd_, &count, sizeof count) < 0) {
        // Nothing to take: an earlier read took it.
    }
    // Cleared before the window looks, so a change made while it looks
    // wakes it again.
    pending_ = false;
    if (woken_)
        woken_();
}
