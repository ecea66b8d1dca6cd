/*
 * A mutex handed between two threads by polling, with a count of pending requests that tells the
 * holder when to give way.
 */
#include "run/worker_gate.h"

#include <chrono>
#include <thread>

void gate_hold(worker_gate& gate) { gate.lock.lock(); }

void gate_release(worker_gate& gate) { gate.lock.unlock(); }

void gate_pause_point(worker_gate& gate)
{
    if (gate.waiting.load() == 0)
        return;
    gate.lock.unlock();
    // Relocking at once could win the mutex straight back, so it stays out until gate_leave has
    // lowered the count to zero.
    while (gate.waiting.load() > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    gate.lock.lock();
}

void gate_enter(worker_gate& gate, void (*wait)(void*), void* arg)
{
    gate.waiting.fetch_add(1);
    while (!gate.lock.try_lock()) {
        if (wait)
            wait(arg);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void gate_leave(worker_gate& gate)
{
    gate.lock.unlock();
    gate.waiting.fetch_sub(1);
}
