// libFuzzer target: the configuration file (readers.h).
#include "target.h"

TARSIMEL_FUZZ_TARGET(read_params)
