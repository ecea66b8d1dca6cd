#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "evo/experiment.h"
#include "support/support.h"
#include "ui/desktop.h"
#include "ui/worker_gate.h"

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
        d.ex = ex.get();
        worker = std::thread([this] { desktop_worker(d); });
    }
    void TearDown() override
    {
        desktop_quit(d);
        worker.join();
        EXPECT_EQ(d.worker_done.load(), 1);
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
    desktop d;
    std::thread worker;
};

TEST_F(worker_test, a_stop_request_ends_a_running_evolution)
{
    desktop_ask(d, ex->run.run_evolution);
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
    desktop_ask(d, ex->run.run_test);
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
    worker_gate& gate = d.gate;
    gated_hooks hooks;
    hooks.gate = &gate;
    ex->hooks = &hooks;
    desktop_ask(d, ex->run.run_evolution);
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
    desktop_ask(d, ex->run.run_serialtest);
    ASSERT_TRUE(wait_for([&] { return ex->run.run_serialtest.load() == 0; }));
    EXPECT_EQ(take_warnings(), std::vector<std::string>{"You should select the real_robot mode first"});
    EXPECT_EQ(hooks.grayed.load(), 1);
    // Idle, the gate is free at once.
    gate_enter(gate, nullptr, nullptr);
    gate_leave(gate);
    ex->hooks = nullptr;
}

} // namespace

namespace {

// A worker that waits for the window thread (its box) while the window
// thread waits for the worker: the window serves the box from inside the
// gate's wait, then gets in.
TEST(worker_gate, the_window_serves_a_call_while_it_waits_for_the_worker)
{
    worker_gate gate;
    std::atomic<int> served{0};
    std::mutex m;
    std::condition_variable answered;
    gate_hold(gate);
    std::thread worker([&] {
        gate_call_window(gate);
        std::unique_lock<std::mutex> lock(m);
        answered.wait(lock, [&] { return served.load() > 0; });
        lock.unlock();
        gate_release(gate);
    });
    struct call {
        std::atomic<int>* served;
        std::mutex* m;
        std::condition_variable* answered;
    } c{&served, &m, &answered};
    gate_enter(
        gate,
        [](void* arg) {
            call& c = *static_cast<call*>(arg);
            std::lock_guard<std::mutex> lock(*c.m);
            c.served->fetch_add(1);
            c.answered->notify_all();
        },
        &c);
    EXPECT_EQ(served.load(), 1);
    gate_leave(gate);
    worker.join();
}

// Work posted before the worker goes to sleep is not lost.
TEST(worker_gate, work_posted_before_the_wait_wakes_the_worker)
{
    worker_gate gate;
    gate_post_work(gate);
    std::thread worker([&] { gate_wait_for_work(gate); });
    worker.join();
    std::thread late([&] { gate_wait_for_work(gate); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gate_post_work(gate);
    late.join();
}

} // namespace
