// libFuzzer target: an environment file lived in by the simulation
// (simulation.h).
#include "simulation.h"
#include "target.h"

TARSIMEL_FUZZ_TARGET(run_simulation)
