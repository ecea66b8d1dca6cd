// tarsimel-run: the program without a window. Performs menu actions given on
// the command line in an experiment's directory and reports on the terminal.
#pragma once

#include "cli/pictures.h"
#include "run/plots.h"

// make_surface draws the pictures of --png and png, render_plot the plots of
// plot; without them the program draws none.
int runner_main(int argc, char** argv, surface_factory make_surface = nullptr, plot_renderer render_plot = nullptr);
