// The views that show how a run goes besides the arena: the fitness graph,
// the data line on the status line, and the panels right of the arena (from
// view_panelx): the network's activations and its weights as strip charts,
// one column per cycle, and the relative positions of the objects sensed.
// Every view but the fitness graph puts the origin and scale back.
#pragma once

#include "display/view.h"

struct arena;
struct experiment;
struct individual;
struct params;
struct statistics;
struct world;

// The best and mean fitness of each population over generations first ..
// last (the scan ends at the end marker of statcurve), in a box of 300 x 300
// world units with its labels. Sets the view for itself and leaves it set.
void draw_fitness_graph(view_state& v, const statistics& st, const params& par, int last, int first);

// Epoch, cycle and fitness of the record on the status line; with two
// populations also where its opponent came from.
void show_run_data(view_state& v, const experiment& ex, const individual& ind);

// One column of the network panel: perceived objects, outputs, teaching
// targets, hidden units, inputs, error and fitness, as the display
// parameters ask.
void draw_network_panel(view_state& v, const arena& a, const params& par, const individual& ind);

// Rows of the weights panel: every weight and bias of the network.
int weight_rows(const individual& ind);
constexpr int max_weight_rows = 50;

// One column of the weights panel; false (nothing drawn) when the network
// has more than 50 weights and biases.
bool draw_weights_panel(view_state& v, const individual& ind);

// The point of the previous cycle of the relative-positions view.
struct relpos_memory {
    int relpos_prev_kind = 0;
    int relpos_prev_col = 0;
    int relpos_prev_turn = 0;
    int relpos_prev_carrying = 0;
};

// The relative-positions view: the charts at cycle 0, then an arrow from
// the previous cycle's point to this one's while the object kind and the
// carrying state stay the same.
void draw_relpos(view_state& v, relpos_memory& m, const arena& a, const individual& ind, int cycle);
