// Every example's speed per robot cycle: a short evolution on one thread
// (3 generations, each batch from the same genomes and seed), its time
// divided by the cycles the robots lived (two per cycle under
// co-evolution). `make bench` sets these beside the floor loop, with the
// instructions per robot cycle that bench/cycle-table counts under
// callgrind (TARSIMEL_BENCH_ONCE=1: one batch, no repetitions).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "evo/evolve.h"
#include "evo/experiment.h"
#include "evo/genomes.h"
#include "evo/hooks.h"
#include "run/startup.h"
#include "support/support.h"

namespace {

// Counts the cycles of every epoch as it ends; follows no single cycle.
struct cycle_count : run_hooks {
    long robot_cycles = 0;
    cycle_count() { per_cycle = false; }
    using run_hooks::epoch_done;
    void epoch_done(experiment& ex, int) override { robot_cycles += static_cast<long>(ex.ar.sweep) * ex.par.npops; }
};

void one_example(benchmark::State& state, const char* example)
{
    scoped_temp_dir dir;
    copy_example(example, dir.path());
    auto ex = std::make_unique<experiment>();
    startup(*ex);
    ex->par.ngenerations = 3;
    ex->threads = 1;
    cycle_count count;
    ex->hooks = &count;
    const arena start = ex->ar;
    for (auto _ : state) {
        ex->ar = start;
        ex->ar.rand_state = static_cast<uint32_t>(ex->par.seed);
        randomize_genomes(*ex);
        evolve(*ex);
    }
    ex->hooks = nullptr;
    // Every batch lives the same cycles.
    state.counters["robot_cycles"] =
        benchmark::Counter(static_cast<double>(count.robot_cycles), benchmark::Counter::kAvgIterations);
    state.counters["ns_per_robot_cycle"] = benchmark::Counter(
        static_cast<double>(count.robot_cycles), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

double least(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// Under callgrind one batch is enough: the count does not vary.
void rounds(benchmark::internal::Benchmark* b)
{
    if (const char* once = std::getenv("TARSIMEL_BENCH_ONCE"); once && *once == '1')
        b->Iterations(1);
    else
        b->Repetitions(5)->ComputeStatistics("min", least)->ReportAggregatesOnly(true);
}

// The minimum of the rounds is the figure: a busy machine only adds time.
#define EXAMPLE(name)                                                                                                  \
    void BM_example_##name(benchmark::State& state) { one_example(state, #name); }                                     \
    BENCHMARK(BM_example_##name)->Unit(benchmark::kMillisecond)->Apply(rounds)

EXAMPLE(target);
EXAMPLE(avoid);
EXAMPLE(homing);
EXAMPLE(cleaning);
EXAMPLE(pursuit);
EXAMPLE(autoteach);
EXAMPLE(hebbian);

} // namespace
