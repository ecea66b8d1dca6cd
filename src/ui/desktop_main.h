// The desktop program `tarsimel`: its window over a desktop, the worker
// thread beside it.
#pragma once

// main() of `tarsimel [-C DIR]`.
int desktop_main(int argc, char** argv);
