// Replications side by side: 8 replications of an obstacle avoidance (10
// generations of 20 individuals each) run 1, 2, 4 or 8 at a time. Compare
// the times of jobs:1 and jobs:8 on an otherwise idle machine of 8 or more
// cores; the CPU column is the calling thread's alone.
#include <benchmark/benchmark.h>

#include <memory>

#include "evo/experiment.h"
#include "run/replications.h"
#include "support/support.h"

namespace {

const char eight_replications[] = "N1 B20 C5\n8 M L3 H4 F1\nG10 R1 N8\ne2 s400\n\n";

void BM_replications_avoid(benchmark::State& state)
{
    scoped_temp_dir dir;
    for (auto _ : state) {
        state.PauseTiming();
        auto ex = std::make_unique<experiment>();
        setup_experiment(*ex, eight_replications);
        world& w = ex->ar.worlds[0];
        w.round_radius = 20;
        for (int k = 0; k < 3; ++k)
            w.rounds[w.nrounds++] = {static_cast<float>(80 + 40 * k), static_cast<float>(100 + 30 * k)};
        replication_plan plan;
        plan.jobs = static_cast<int>(state.range(0));
        state.ResumeTiming();
        run_replications(*ex, plan);
    }
}
BENCHMARK(BM_replications_avoid)
    ->ArgName("jobs")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace
