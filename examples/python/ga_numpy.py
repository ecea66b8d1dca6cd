#!/usr/bin/env python3
"""A plain genetic algorithm in NumPy evolving an experiment's genomes.

    tarsimel-run new exp --from avoid
    PYTHONPATH=build/python python3 examples/python/ga_numpy.py exp --generations 20

Tournament selection, uniform crossover, a few genes redrawn per child and
the best kept (elitism); every generation's genomes evaluated by
Experiment.evaluate. Prints the best and mean fitness of each generation;
writes the curve (ga.fit) and its plot (ga.png) into the experiment
directory unless --plot names another.
"""

import argparse
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tarsimel  # noqa: E402
from fitness_curve import add_common_arguments, open_experiment, plot_curve  # noqa: E402


def next_generation(rng, genomes, fitness, elite, tournament, mutation):
    """The next genomes: the elite as they are, the rest bred from tournaments."""
    low, high = tarsimel.gene_range
    n, length = genomes.shape
    order = np.argsort(-fitness, kind="stable")
    children = [genomes[order[:elite]]]
    count = n - elite
    # Each parent the best of `tournament` individuals drawn at random.
    entrants = rng.integers(0, n, size=(2, count, tournament))
    winners = np.take_along_axis(entrants, np.argmax(fitness[entrants], axis=2)[..., None], axis=2)[..., 0]
    mix = rng.random((count, length)) < 0.5
    bred = np.where(mix, genomes[winners[0]], genomes[winners[1]])
    redraw = rng.random((count, length)) < mutation
    bred[redraw] = rng.integers(low, high + 1, size=int(redraw.sum()))
    children.append(bred)
    return np.vstack(children)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("dir", help="an experiment directory (tarsimel-run new DIR --from avoid)")
    ap.add_argument("--generations", type=int, default=20)
    ap.add_argument("--size", type=int, default=None, help="genomes per generation (default: popsize)")
    ap.add_argument("--elite", type=int, default=2)
    ap.add_argument("--tournament", type=int, default=3)
    ap.add_argument("--mutation", type=float, default=0.03, help="chance of a gene being redrawn")
    add_common_arguments(ap, "ga.png")
    args = ap.parse_args(argv)

    exp, seed = open_experiment(args)
    size = args.size or exp.popsize
    low, high = tarsimel.gene_range
    rng = np.random.default_rng(seed)
    genomes = rng.integers(low, high + 1, size=(size, exp.genome_length()))

    best, mean = [], []
    for g in range(args.generations):
        fitness = exp.evaluate(genomes, seed=seed, threads=args.threads)
        best.append(float(fitness.max()))
        mean.append(float(fitness.mean()))
        print("generation %d best %.4f mean %.4f" % (g, best[-1], mean[-1]), flush=True)
        genomes = next_generation(rng, genomes, fitness, args.elite, args.tournament, args.mutation)

    png = plot_curve(args.plot or os.path.join(args.dir, "ga.png"), best, mean,
                     "NumPy GA on %s" % os.path.basename(os.path.abspath(args.dir)), args.dir)
    if png:
        print("plot: %s" % png)
    return 0


if __name__ == "__main__":
    sys.exit(main())
