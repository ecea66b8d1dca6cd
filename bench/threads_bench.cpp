// One replication with its individuals evaluated on 1, 2, 4, 8 threads and
// one per core: obstacle avoidance (population 100, 40 generations), the
// co-evolution of pursuit and evasion (20 generations) and the Hebbian
// example (40 generations). Compare the real times of threads:1 and the
// others on an otherwise idle machine; "taken" and "rerun" count the
// individuals whose guessed start was right and those evaluated again.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/params.h"
#include "evo/evolve.h"
#include "evo/experiment.h"
#include "evo/genomes.h"
#include "run/replications.h"
#include "run/startup.h"
#include "support/support.h"

namespace {

void one_replication(benchmark::State& state, const char* example, int generations)
{
    scoped_temp_dir dir;
    copy_example(example, dir.path());
    auto ex = std::make_unique<experiment>();
    startup(*ex);
    ex->par.ngenerations = generations;
    const arena start = ex->ar;
    const int n = static_cast<int>(state.range(0));
    ex->threads = n > 0 ? n : available_cores();
    for (auto _ : state) {
        ex->ar = start;
        ex->ar.rand_state = static_cast<uint32_t>(ex->par.seed);
        randomize_genomes(*ex);
        evolve(*ex);
    }
    state.counters["taken"] = static_cast<double>(ex->thread_work.taken);
    state.counters["rerun"] = static_cast<double>(ex->thread_work.rerun);
    state.counters["threads"] = ex->threads;
}

void BM_threads_avoid(benchmark::State& state) { one_replication(state, "avoid", 40); }
void BM_threads_pursuit(benchmark::State& state) { one_replication(state, "pursuit", 20); }
void BM_threads_hebbian(benchmark::State& state) { one_replication(state, "hebbian", 40); }

// 0: one thread per core.
#define THREAD_COUNTS ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(0)
BENCHMARK(BM_threads_avoid)->THREAD_COUNTS->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_threads_pursuit)->THREAD_COUNTS->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_threads_hebbian)->THREAD_COUNTS->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
