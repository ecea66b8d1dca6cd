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

// Polls done() every 20 ms for at most the given time (by the clock: on a
// loaded machine each poll of an X tool may itself take a while).
template <typename Done> bool wait_for(Done done, int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done())
            return true;
        pause_ms(20);
    }
    return done();
}

// Starts argv with its stderr on the test's (so a sanitizer's report shows
// in the test's output) and waits for its visible window titled title.
// Returns the window's id, or empty with the reason in failure; pid is the
// program's, or -1 once it has ended. A program that is still running but
// shows no window is started once more: on a loaded machine the X server
// has been seen to lose a new client's first map.
std::string start_with_window(const std::vector<std::string>& argv, const std::string& title, int& pid,
                              std::string& failure);

// Xvfb on a display it picks itself (so tests side by side never share a
// server), answering: DISPLAY names it and Qt is told to use it. Returns
// its process id, or -1 with the reason in failure.
int start_xvfb(std::string& failure);

// Ends a process started for a test and waits for it; pid becomes -1.
void end_process(int& pid, int signal_number);
