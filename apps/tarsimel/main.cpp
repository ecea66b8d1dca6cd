/*
 * Hands the command line to desktop_main, whose result becomes the exit status.
 */
#include "ui/desktop_main.h"

int main(int argc, char** argv) { return desktop_main(argc, argv); }
