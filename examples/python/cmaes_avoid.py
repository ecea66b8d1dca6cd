#!/usr/bin/env python3
"""CMA-ES (DEAP) evolving the avoid controller through Experiment.evaluate.

    tarsimel-run new exp --from avoid
    PYTHONPATH=build/python python3 examples/python/cmaes_avoid.py exp --generations 10

The strategy searches real vectors on the scale of the genes; each is made a
genome by rounding and clipping to tarsimel.gene_range, and evaluated by the
program's own lifetime loop and fitness function (a generation's candidates
as an evolution of the seed evaluates generation 0). Prints the best and mean
fitness of each generation; writes the curve (cmaes.fit) and its plot
(cmaes.png) into the experiment directory unless --plot names another.
"""

import argparse
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tarsimel  # noqa: E402
from fitness_curve import add_common_arguments, open_experiment, plot_curve  # noqa: E402


def genomes_of(candidates):
    """Real vectors to genomes: rounded, clipped to the genes' range."""
    low, high = tarsimel.gene_range
    return np.clip(np.rint(np.asarray(candidates, dtype=float)), low, high).astype(np.int64)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("dir", help="an experiment directory (tarsimel-run new DIR --from avoid)")
    ap.add_argument("--generations", type=int, default=10)
    ap.add_argument("--lambda", dest="lambda_", type=int, default=None,
                    help="candidates per generation (default: the experiment's popsize)")
    ap.add_argument("--sigma", type=float, default=64.0, help="the first step size, in genes")
    add_common_arguments(ap, "cmaes.png")
    args = ap.parse_args(argv)

    from deap import base, cma, creator  # Debian's python3-deap

    exp, seed = open_experiment(args)
    n = exp.genome_length()
    low, high = tarsimel.gene_range

    if not hasattr(creator, "FitnessMax"):
        creator.create("FitnessMax", base.Fitness, weights=(1.0,))
        creator.create("Individual", list, fitness=creator.FitnessMax)
    np.random.seed(seed)  # DEAP's CMA-ES draws from NumPy's global generator
    strategy = cma.Strategy(centroid=[(low + high) / 2.0] * n, sigma=args.sigma,
                            lambda_=args.lambda_ or exp.popsize)

    best, mean = [], []
    for g in range(args.generations):
        candidates = strategy.generate(creator.Individual)
        fitness = exp.evaluate(genomes_of(candidates), seed=seed, threads=args.threads)
        for c, f in zip(candidates, fitness):
            c.fitness.values = (float(f),)
        strategy.update(candidates)
        best.append(float(fitness.max()))
        mean.append(float(fitness.mean()))
        print("generation %d best %.4f mean %.4f" % (g, best[-1], mean[-1]), flush=True)

    png = plot_curve(args.plot or os.path.join(args.dir, "cmaes.png"), best, mean,
                     "CMA-ES on %s" % os.path.basename(os.path.abspath(args.dir)), args.dir)
    if png:
        print("plot: %s" % png)
    return 0


if __name__ == "__main__":
    sys.exit(main())
