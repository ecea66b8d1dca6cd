// Co-evolution: the opponent of every epoch, the store of earlier
// generations' best individuals, and the master tournament's files.
#pragma once

#include <cstdio>

struct experiment;

// The opponent of epoch e for individual ind of population p at generation
// g (o: explicit opponent, or -999 to choose), decoded into the other
// population's record; sets ex.oppsource and ex.oppindex.
void choose_opponent(experiment& ex, int g, int p, int ind, int e, int o);

// Fills the earlier-generation slots from the rank-1 best-individual files:
// the last oppgens of generations 0 .. count-1, oldest first.
void load_opponents(experiment& ex, int count);

// The tournament map "masterP%dS%d.map": opened before the first epoch of
// individual ind (created with its size line when ind is 0).
std::FILE* open_master_map(experiment& ex, int ind, int p);

// Ends the individual's row and closes the map; a write that was lost is
// fatal.
void close_master_map(std::FILE* f);

// "MasterS%d.fit": each individual's tournament score per population.
void write_master_results(experiment& ex);
