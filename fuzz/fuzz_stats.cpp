// libFuzzer target: a statistics file (readers.h).
#include "target.h"

TARSIMEL_FUZZ_TARGET(read_stats)
