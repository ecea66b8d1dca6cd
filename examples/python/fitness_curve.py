"""The examples' fitness curve: a statistics file and a plot of it.

The curve is written as a statistics file (a line of "best mean" per
generation, as statS<seed>.fit), which tarsimel.read_stats reads. The plot
is drawn with matplotlib when it is installed, else by tarsimel-run's own
fitness graph (png fitness) when the program is found; without either no
plot is drawn and the example says so.
"""

import os
import shutil
import subprocess
import sys


def write_curve(path, best, mean):
    """write_curve(path, best, mean): one "best mean" line per generation."""
    with open(path, "w") as f:
        for b, m in zip(best, mean):
            f.write("%.3f %.3f \n" % (b, m))


def tarsimel_run():
    """The tarsimel-run program: TARSIMEL_BIN, the PATH, or beside the module."""
    candidates = []
    if os.environ.get("TARSIMEL_BIN"):
        candidates.append(os.path.join(os.environ["TARSIMEL_BIN"], "tarsimel-run"))
    found = shutil.which("tarsimel-run")
    if found:
        candidates.append(found)
    try:
        import tarsimel
        # build/python/tarsimel -> build/bin; PREFIX/lib/python3/dist-packages/tarsimel -> PREFIX/bin
        here = os.path.dirname(os.path.abspath(tarsimel.__file__))
        candidates.append(os.path.join(here, "..", "..", "bin", "tarsimel-run"))
        candidates.append(os.path.join(here, "..", "..", "..", "..", "bin", "tarsimel-run"))
    except ImportError:
        pass
    for c in candidates:
        if os.access(c, os.X_OK):
            return os.path.abspath(c)
    return None


def plot_curve(png, best, mean, title, experiment_dir):
    """plot_curve(png, best, mean, title, experiment_dir) -> the plot's path or None.

    Writes png's statistics file (png with .fit in place of .png) and the
    plot. experiment_dir: where tarsimel-run draws it when matplotlib is
    missing.
    """
    png = os.path.abspath(png)
    curve = os.path.splitext(png)[0] + ".fit"
    write_curve(curve, best, mean)
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        program = tarsimel_run()
        if program is None:
            print("no plot: neither matplotlib nor tarsimel-run found (the curve is in %s)" % curve,
                  file=sys.stderr)
            return None
        done = subprocess.run([program, "-C", experiment_dir, "load", curve, "png", "fitness", png],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if done.returncode != 0:
            print("no plot: tarsimel-run png fitness failed:\n" + done.stderr, file=sys.stderr)
            return None
        return png
    fig, ax = plt.subplots(figsize=(6, 4))
    generations = range(len(best))
    ax.plot(generations, best, label="best")
    ax.plot(generations, mean, label="mean")
    ax.set_xlabel("generation")
    ax.set_ylabel("fitness")
    ax.set_title(title)
    ax.legend()
    fig.tight_layout()
    fig.savefig(png)
    plt.close(fig)
    return png


def add_common_arguments(ap, plot_name):
    """The arguments both examples take besides their optimiser's own."""
    ap.add_argument("--seed", type=int, default=None, help="default: the experiment's seed")
    ap.add_argument("--threads", type=int, default=0, help="evaluation threads (0: one per core)")
    ap.add_argument("--set", action="append", default=[], metavar="NAME=VALUE",
                    help="a parameter, as tarsimel-run --set")
    ap.add_argument("--plot", default=None, help="the plot (default DIR/%s)" % plot_name)


def open_experiment(args):
    """The experiment of args.dir with the --set values, and the seed to use."""
    import tarsimel

    exp = tarsimel.Experiment(args.dir)
    set_params(exp, args.set)
    seed = exp.params["seed"] if args.seed is None else args.seed
    return exp, seed


def set_params(exp, settings):
    """set_params(exp, settings): NAME=VALUE texts set as tarsimel-run --set sets them."""
    for s in settings:
        name, sep, value = s.partition("=")
        if not sep:
            raise SystemExit("--set takes NAME=VALUE, not %r" % s)
        exp.params[name] = value
