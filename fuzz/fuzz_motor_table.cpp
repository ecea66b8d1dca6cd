// libFuzzer target: the motor table (readers.h).
#include "target.h"

TARSIMEL_FUZZ_TARGET(read_motor_table)
