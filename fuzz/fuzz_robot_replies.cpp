// libFuzzer target: the robot's replies to a reading of its sensors
// (readers.h).
#include "target.h"

TARSIMEL_FUZZ_TARGET(read_robot_replies)
