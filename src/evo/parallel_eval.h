// The individuals of one generation evaluated on several threads, with the
// same results, files and end state as one after the other. Every
// evaluation draws from the one generator and may leave world state to the
// next, so each is started from a guess of its start (the generator state
// a pass over the decoding and epoch set-ups predicts) and taken only when
// its first epoch's set-up is the same as from the true start; otherwise it
// is evaluated again from the true start. A later set-up that draws
// otherwise than guessed is reported while the evaluation goes on, and the
// individuals after it are guessed again from it.
#pragma once

struct experiment;

// Whether population p of this run may be evaluated on ex.threads threads:
// not a tournament (its map file is written per individual), not the real
// robot, no hooks that follow the lifetimes (drawn individuals), no error
// file of auto-teaching (written per window), at least one movement step
// per cycle.
bool threads_usable(const experiment& ex);

// Evaluates individuals 0 .. popsize-1 of population p at generation g on
// the threads. For each, in order, from this thread: the hooks'
// individual_starting, then done(ex, g, p, i) once popfit[p][i] and the
// arena hold what the sequential evaluation leaves. Returns early, with
// the rest not evaluated, when a stop is requested.
void evaluate_on_threads(experiment& ex, int g, int p, void (*done)(experiment&, int, int, int));
