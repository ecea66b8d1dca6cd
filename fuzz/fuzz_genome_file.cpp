// libFuzzer target: a genome file loaded whole (readers.h).
#include "target.h"

TARSIMEL_FUZZ_TARGET(read_genome_file)
