#include "ui/desktop.h"

int main(int argc, char** argv) { return desktop_main(argc, argv); }
