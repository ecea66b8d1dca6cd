#include <chrono>
#include <thread>

#include "run/commands.h"
#include "run/worker_gate.h"
#include "support/support.h"

namespace {

// The desktop program's two threads: the window thread sets the run flags
// and the stop request, the worker serves them.
class worker_test : public message_test {
protected:
    void SetUp() override
    {
        message_test::SetUp();
        ex = make_experiment();
        setup_experiment(*ex, "N1 B2 C2\n8 M L2 F1\nG100000 R1 N2\ne2 s200\n\n");
        worker = std::thread([this] { worker_main(*ex, quit); });
    }
    void TearDown() override
    {
        quit = 1;
        worker.join();
        message_test::TearDown();
    }
    template <typename Done>
    bool wait_for(Done done)
    {
        for (int k = 0; k < 2000; ++k) {
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    scoped_temp_dir dir;
    std::unique_ptr<experiment> ex;
    std::atomic<int> quit{0};
    std::thread worker;
};

TEST_F(worker_test, a_stop_request_ends_a_running_evolution)
{
    ex->run.run_evolution = 1;
    ASSERT_TRUE(wait_for([&] { return file_exists("statS1.fit") && read_file("statS1.fit").size() > 10; }));
    ex->run.stop_requested = 1;
    ASSERT_TRUE(wait_for([&] { return ex->run.run_evolution.load() == 0; }));
    EXPECT_EQ(ex->run.stop_requested.load(), 0);
    EXPECT_FALSE(file_exists("stat.fit"));
    EXPECT_FALSE(file_exists("statS2.fit"));
}

TEST_F(worker_test, flags_set_together_are_served_in_order)
{
    ex->par.ngenerations = 1;
    ex->par.nreplications = 1;
    ex->run.run_serialtest = 1;
    ex->run.run_test = 1;
    ASSERT_TRUE(wait_for([&] { return ex->run.run_test.load() == 0 && ex->run.run_serialtest.load() == 0; }));
    // the serial test without real-robot mode only warns; its flag is
    // cleared after the warning, so the warning is there to read
    EXPECT_EQ(take_warnings(), std::vector<std::string>{"You should select the real_robot mode first"});
}

} // namespace

namespace {

// The window thread reaches the experiment only between two cycles of a
// running command, and the run goes on afterwards.
struct gated_hooks : run_hooks {
    worker_gate* gate = nullptr;
    std::atomic<int> in_cycle{0};
    std::atomic<int> cycles{0};
    std::atomic<int> grayed{0}, enabled{0};
    void disable_run_menu(const experiment&) override { grayed.fetch_add(1); }
    void enable_run_menu(const experiment&) override { enabled.fetch_add(1); }
    void command_started(const experiment&) override { gate_hold(*gate); }
    void command_ended(const experiment&) override { gate_release(*gate); }
    void cycle_done(const experiment&, int) override
    {
        in_cycle = 0;
        cycles.fetch_add(1);
        gate_pause_point(*gate);
        in_cycle = 1;
    }
};

TEST_F(worker_test, the_gate_lets_the_window_thread_in_between_cycles)
{
    worker_gate gate;
    gated_hooks hooks;
    hooks.gate = &gate;
    ex->hooks = &hooks;
    ex->run.run_evolution = 1;
    ASSERT_TRUE(wait_for([&] { return hooks.cycles.load() > 100; }));
    EXPECT_EQ(hooks.grayed.load(), 1);
    EXPECT_EQ(hooks.enabled.load(), 0);
    for (int k = 0; k < 20; ++k) {
        gate_enter(gate, nullptr, nullptr);
        EXPECT_EQ(hooks.in_cycle.load(), 0);
        const int seen = hooks.cycles.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(hooks.cycles.load(), seen);
        gate_leave(gate);
    }
    const int after = hooks.cycles.load();
    ASSERT_TRUE(wait_for([&] { return hooks.cycles.load() > after + 100; }));
    ex->run.stop_requested = 1;
    ASSERT_TRUE(wait_for([&] { return ex->run.run_evolution.load() == 0; }));
    EXPECT_TRUE(wait_for([&] { return hooks.enabled.load() == 1; }));
    // The serial test leaves the run items as they are.
    ex->run.run_serialtest = 1;
    ASSERT_TRUE(wait_for([&] { return ex->run.run_serialtest.load() == 0; }));
    EXPECT_EQ(take_warnings(), std::vector<std::string>{"You should select the real_robot mode first"});
    EXPECT_EQ(hooks.grayed.load(), 1);
    // Idle, the gate is free at once.
    gate_enter(gate, nullptr, nullptr);
    gate_leave(gate);
    ex->hooks = nullptr;
}

} // namespace
