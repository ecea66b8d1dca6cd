// libFuzzer target: a configuration and its environment files, run by the
// run commands after their check (runs.h).
#include "runs.h"
#include "target.h"

TARSIMEL_FUZZ_TARGET(run_runs)
