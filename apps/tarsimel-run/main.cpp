#include "run/runner.h"
#include "ui/qt_surface.h"

int main(int argc, char** argv) { return runner_main(argc, argv, make_picture_surface); }
