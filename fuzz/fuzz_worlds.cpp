// libFuzzer target: an environment file (readers.h).
#include "target.h"

TARSIMEL_FUZZ_TARGET(read_world)
