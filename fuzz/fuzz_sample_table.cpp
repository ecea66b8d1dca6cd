// libFuzzer target: a sensor sample table (readers.h).
#include "target.h"

TARSIMEL_FUZZ_TARGET(read_sample_table)
