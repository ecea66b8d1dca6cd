// tarsimel-run: the program without a window. Performs menu actions given on
// the command line in an experiment's directory and reports on the terminal.
#pragma once

int runner_main(int argc, char** argv);
