// Counts the allocations made while counting is on: a test or benchmark
// shows with it that a simulated cycle allocates nothing. Linked only into
// programs that name these (the support library is static).
#pragma once

#include <atomic>

extern std::atomic<bool> counting;
extern std::atomic<long> allocations;
