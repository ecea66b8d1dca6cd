/*
 * Edits parameters through the dialogs while a worker thread runs an evolution on the same
 * experiment. The worker pauses at the gate after each cycle, and the dialogs enter through the
 * host's copy of the same gate pointer, so an edit lands between two cycles. The cycle counter
 * then shows that the run goes on after each edit.
 */
#include <QCoreApplication>

#include <chrono>
#include <thread>

#include "evo/experiment.h"
#include "ui/desktop.h"
#include "ui_support.h"

namespace {

// The desktop program's worker: it holds the experiment for a command and
// lets the window thread in between two cycles.
struct gated_hooks : run_hooks {
    worker_gate* gate = nullptr;
    std::atomic<int> cycles{0};
    void cycle_done(const experiment&, int) override
    {
        cycles.fetch_add(1);
        gate_pause_point(*gate);
    }
};

class worker_dialogs : public dialog_test {
public:
    void SetUp() override
    {
        dialog_test::SetUp();
        // Far more generations than the test lasts, so the run cannot end by itself.
        ex->par.ngenerations = 100000;
        d.ex = ex.get();
        hooks.gate = &d.gate;
        host.gate = &d.gate;
        ex->hooks = &hooks;
        // Started last, when the experiment, hooks and gate pointers it uses are all in place.
        worker = std::thread([this] { desktop_worker(d); });
    }
    void TearDown() override
    {
        // Asks the run to stop and gives it about 10 s (2000 waits of 5 ms) to clear its flag. The
        // hooks and experiment are let go only after the join, since the worker uses them until
        // then.
        ex->run.stop_requested = 1;
        for (int k = 0; k < 2000 && ex->run.run_evolution.load() != 0; ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        desktop_quit(d);
        worker.join();
        ex->hooks = nullptr;
        dialog_test::TearDown();
    }
    bool wait_cycles(int n)
    {
        // Counts from the moment of the call, so cycles done before an edit do not satisfy the
        // wait after it.
        const int until = hooks.cycles.load() + n;
        for (int k = 0; k < 2000; ++k) {
            if (hooks.cycles.load() >= until)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    desktop d;
    gated_hooks hooks;
    std::thread worker;
};

// Edits of the parameters and of the world the simulation runs in, while
// an evolution runs: each reaches the run between two cycles, and the run
// goes on.
TEST_F(worker_dialogs, edits_while_an_evolution_runs)
{
    desktop_ask(d, ex->run.run_evolution);
    ASSERT_TRUE(wait_cycles(50));

    open(lifetime_item);
    for (int k = 0; k < 5; ++k) {
        type(1094, std::to_string(150 + k));
        type(1097, "0.05");
        click(1092);
        ASSERT_TRUE(wait_cycles(20));
    }
    // nsweeps and noise are read while holding the gate, with the worker paused. The last pass had
    // k = 4 and typed 150 + 4 = 154.
    gate_enter(d.gate, nullptr, nullptr);
    EXPECT_EQ(ex->par.nsweeps, 154);
    EXPECT_FLOAT_EQ(ex->par.noise, 0.05f);
    gate_leave(d.gate);

    open(environment_item);
    for (int k = 0; k < 5; ++k) {
        type(1115, "5");
        type(1132, std::to_string(100 + k));
        type(1134, "300");
        type(1144, "1");
        type(1145, "250");
        type(1146, "250");
        type(1373, "20");
        ASSERT_TRUE(wait_cycles(20));
        type(1144, "0");
        type(1115, "4");
    }
    click(1);

    open(populations_item);
    EXPECT_FALSE(enabled(1076));
    type(1071, "1");
    type(1077, "3.5");
    click(1);

    open(display_item);
    click(1097);
    click(1097);
    click(1);
    ASSERT_TRUE(wait_cycles(50));
    // Still 1: none of the edits ended the evolution.
    EXPECT_EQ(ex->run.run_evolution.load(), 1);
}

} // namespace
