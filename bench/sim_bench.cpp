// Speed of the simulation: the sensing, the network, the motion, whole
// cycles of the demo's robot and of larger scenes, an evaluation and a
// generation. Each timed batch starts from the same state.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>

#include "evo/experiment.h"
#include "evo/evolve.h"
#include "evo/genomes.h"
#include "evo/lifetime.h"
#include "net/individual.h"
#include "sim/motion.h"
#include "sim/sensors.h"
#include "support/counting_alloc.h"
#include "support/support.h"
#include "world/table_model.h"
#include "world/tables.h"

namespace {

// The demo's robot: eight infrared sensors, two wheels, no hidden layer.
const char demo_robot[] = "N1 B20 C5\n8 M L2 F1\nG1 R1 N1\ne1 s1000\n\n";
const char hidden8_robot[] = "N1 B20 C5\n8 M L3 H8 F1\nG1 R1 N1\ne1 s1000\n\n";
const char two_robots[] = "N2 B20 C5\n8 l o M L3 H4 F10\n8 l o M L3 H4 F11\nG1 R1 N1\ne1 s1000\n\n";
const char hebbian_robot[] = "N1 B20 C5\n8 M L2 W F1\nG1 R1 N1\ne1 s1000\n\n";
const char avoid_example[] = "N1 B20 C5\n8 M L3 H4 F1\nG1 R1 N1\ne2 s400\n\n";

struct bench_scene {
    scoped_temp_dir dir;
    std::unique_ptr<experiment> ex = std::make_unique<experiment>();

    explicit bench_scene(const char* cf, int rounds = 0)
    {
        setup_experiment(*ex, cf);
        world& w = ex->ar.worlds[0];
        w.round_radius = 20;
        for (int k = 0; k < rounds; ++k)
            w.rounds[w.nrounds++] = {static_cast<float>(80 + 40 * k), static_cast<float>(100 + 30 * (k % 4))};
        ex->ar.rand_state = 1;
        ex->ar.pind[0].x = 250;
        ex->ar.pind[0].y = 250;
        ex->ar.pind[0].dir = 30;
        decode_genome(ex->gs, ex->par, ex->ar, 0, 0, 0);
    }
};

void BM_compute_sensors(benchmark::State& state)
{
    bench_scene scene(demo_robot);
    experiment& ex = *scene.ex;
    // near a corner, so walls are in range
    ex.ar.pind[0].x = 40;
    ex.ar.pind[0].y = 45;
    for (auto _ : state) {
        compute_sensors(ex.ar, 0, ex.par, ex.tables);
        benchmark::DoNotOptimize(ex.ar.inputs[0]);
    }
}
BENCHMARK(BM_compute_sensors);

void BM_forward_pass(benchmark::State& state)
{
    bench_scene scene(state.range(0) ? hidden8_robot : demo_robot);
    individual& ind = scene.ex->ar.pind[0];
    for (int k = 0; k < ind.layer_descp[0]; ++k)
        ind.layerp[0][k] = 0.1f * k;
    for (auto _ : state) {
        forward_net1(ind);
        benchmark::DoNotOptimize(ind.layerp[ind.nlayers - 1][0]);
    }
}
BENCHMARK(BM_forward_pass)->Arg(0)->Arg(1)->ArgName("hidden8");

void BM_move_robot(benchmark::State& state)
{
    bench_scene scene(demo_robot);
    experiment& ex = *scene.ex;
    for (auto _ : state) {
        move_robot(ex.ar, 0, 0.8f, 0.7f, ex.tables.motor);
        benchmark::DoNotOptimize(ex.ar.pind[0].x);
        undo_move(ex.ar.pind[0]);
    }
}
BENCHMARK(BM_move_robot);

// Whole cycles: one epoch of 1000 cycles per iteration, reported per cycle.
void run_cycles(benchmark::State& state, const char* cf, int rounds)
{
    bench_scene scene(cf, rounds);
    experiment& ex = *scene.ex;
    evaluate(ex, 0, 0, 0, auto_opponent); // any lazy set-up happens here
    long cycles = 0;
    allocations = 0;
    counting = true;
    for (auto _ : state) {
        evaluate(ex, 0, 0, 0, auto_opponent);
        cycles += ex.ar.pind[0].lifecycles;
    }
    counting = false;
    state.SetItemsProcessed(cycles);
    state.counters["allocs_per_cycle"] = static_cast<double>(allocations.load()) / static_cast<double>(cycles);
    state.counters["ns_per_cycle"] =
        benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_cycle_demo(benchmark::State& state) { run_cycles(state, demo_robot, 0); }
BENCHMARK(BM_cycle_demo)->Unit(benchmark::kMicrosecond);

void BM_cycle_hidden8(benchmark::State& state) { run_cycles(state, hidden8_robot, 0); }
BENCHMARK(BM_cycle_hidden8)->Unit(benchmark::kMicrosecond);

void BM_cycle_two_robots_ten_rounds(benchmark::State& state) { run_cycles(state, two_robots, 10); }
BENCHMARK(BM_cycle_two_robots_ten_rounds)->Unit(benchmark::kMicrosecond);

void BM_cycle_hebbian(benchmark::State& state) { run_cycles(state, hebbian_robot, 0); }
BENCHMARK(BM_cycle_hebbian)->Unit(benchmark::kMicrosecond);

void BM_evaluation_avoid(benchmark::State& state)
{
    bench_scene scene(avoid_example, 3);
    experiment& ex = *scene.ex;
    for (auto _ : state) {
        evaluate(ex, 0, 0, 0, auto_opponent);
        benchmark::DoNotOptimize(ex.gs.popfit[0][0]);
    }
}
BENCHMARK(BM_evaluation_avoid)->Unit(benchmark::kMicrosecond);

// One generation of the avoid example: 100 individuals, 2 x 400 cycles each,
// selection and reproduction, and the result files.
void BM_generation_avoid(benchmark::State& state)
{
    bench_scene scene(avoid_example, 3);
    experiment& ex = *scene.ex;
    for (auto _ : state) {
        ex.par.startgen = 0;
        ex.par.ngenerations = 1;
        evolve(ex);
    }
}
BENCHMARK(BM_generation_avoid)->Unit(benchmark::kMillisecond);

// Start-up's reading of the tables: the four sample tables the generator
// writes (some 25,000 lines each) and the motor table.
void BM_read_tables(benchmark::State& state)
{
    scoped_temp_dir dir;
    write_model_sample_tables();
    auto tables = std::make_unique<sample_tables>();
    alloc_sample_tables(*tables);
    for (auto _ : state) {
        load_motor_table(tables->motor);
        load_sample_table("wall.sam", tables->wall);
        load_sample_table("round.sam", tables->obst);
        load_sample_table("small.sam", tables->sobst);
        load_sample_table("light.sam", tables->light);
        benchmark::DoNotOptimize(tables->light.rows[0]);
    }
}
BENCHMARK(BM_read_tables)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
