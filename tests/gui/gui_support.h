// Helpers of the tests that drive the desktop program under Xvfb: the X
// server on a free display, the X tools on the PATH, waiting.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/support.h"

inline void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A program found on the PATH (xdotool, xwd, ...), run to its end.
run_result tool(const std::vector<std::string>& args);

bool have_tool(const char* name);

// Polls done() every 20 ms for at most the given time.
template <typename Done>
bool wait_for(Done done, int seconds)
{
    for (int k = 0; k < seconds * 50; ++k) {
        if (done())
            return true;
        pause_ms(20);
    }
    return done();
}

// Xvfb on a display it picks itself (so tests side by side never share a
// server), answering: DISPLAY names it and Qt is told to use it. Returns
// its process id, or -1 with the reason in failure.
int start_xvfb(std::string& failure);

// Ends a process started for a test and waits for it; pid becomes -1.
void end_process(int& pid, int signal_number);
