#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "evo/experiment.h"
#include "run/commands.h"
#include "run/replications.h"
#include "run/startup.h"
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
    template <typename Done> bool wait_for(Done done)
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

// The window's evolution with no individual drawn: the individuals of a
// generation on every core, and the files of the evolution on one thread.
class window_evolution : public message_test {
protected:
    // The result files of a short run of the avoidance example, by name.
    std::map<std::string, std::string> files(bool window, thread_counts& counts)
    {
        example_dir dir("avoid");
        char old[4096];
        EXPECT_NE(getcwd(old, sizeof old), nullptr);
        EXPECT_EQ(chdir(dir.path().c_str()), 0);
        auto ex = std::make_unique<experiment>();
        startup(*ex);
        ex->par.ngenerations = 3;
        ex->par.nsweeps = 150;
        ex->par.drawind = 0;
        if (window) {
            desktop d;
            d.ex = ex.get();
            std::thread worker([&] { desktop_worker(d); });
            desktop_ask(d, ex->run.run_evolution);
            for (int k = 0; k < 6000 && ex->run.run_evolution.load() != 0; ++k)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_EQ(ex->run.run_evolution.load(), 0) << "the evolution did not end";
            desktop_quit(d);
            worker.join();
        } else {
            ex->run.run_evolution = 1;
            EXPECT_TRUE(run_evolution_command(*ex));
        }
        counts = ex->thread_work;
        EXPECT_EQ(chdir(old), 0);
        std::map<std::string, std::string> out;
        // A checkpoint also holds what only the views read.
        for (const std::string& name : entry_names(dir.path()))
            if (name.rfind("ckptS", 0) != 0)
                out[name] = dir.read(name);
        return out;
    }
};

TEST_F(window_evolution, uses_every_core_and_writes_the_files_of_one_thread)
{
    if (available_cores() < 2)
        GTEST_SKIP() << "one core";
    thread_counts one, many;
    const auto seq = files(false, one);
    EXPECT_EQ(one.taken + one.rerun, 0);
    const auto par = files(true, many);
    EXPECT_GT(many.taken, 0) << "the window evaluated in sequence";
    ASSERT_EQ(par.size(), seq.size());
    EXPECT_GT(seq.size(), 3u) << "the run wrote no results";
    for (const auto& f : seq) {
        ASSERT_TRUE(par.count(f.first)) << f.first;
        EXPECT_TRUE(par.at(f.first) == f.second) << f.first << " differs";
    }
}

} // namespace
