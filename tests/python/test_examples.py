import os
import subprocess
import sys
import unittest

from support import ExperimentCase, tarsimel

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "python")

# Runs an example with matplotlib made unimportable.
WITHOUT_MATPLOTLIB = ("import runpy, sys; sys.modules['matplotlib'] = None; "
                      "sys.argv = sys.argv[1:]; runpy.run_path(sys.argv[0], run_name='__main__')")


def has(module):
    try:
        __import__(module)
        return True
    except ImportError:
        return False


class Examples(ExperimentCase):
    def run_example(self, name, *args, no_matplotlib=False):
        script = os.path.join(EXAMPLES, name)
        head = [sys.executable, "-c", WITHOUT_MATPLOTLIB, script] if no_matplotlib else [sys.executable, script]
        done = subprocess.run(head + [self.dir, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        best = [float(l.split()[3]) for l in done.stdout.splitlines() if l.startswith("generation ")]
        return best, done.stdout

    def check_curve(self, stem, best):
        self.assertTrue(os.path.getsize(self.path(stem + ".png")) > 0)
        curve = tarsimel.read_stats(self.path(stem + ".fit"))
        self.assertEqual(curve.shape, (len(best), 2))
        self.assertEqual(list(curve[:, 0]), [round(b, 3) for b in best])

    @unittest.skipUnless(has("deap"), "DEAP is not installed")
    def test_cmaes_raises_the_avoid_fitness(self):
        best, _ = self.run_example("cmaes_avoid.py", "--generations", "6")
        self.assertEqual(len(best), 6)
        self.assertGreater(max(best[-2:]), best[0] + 0.05)
        self.check_curve("cmaes", best)

    def test_numpy_ga_raises_the_avoid_fitness(self):
        best, _ = self.run_example("ga_numpy.py", "--generations", "6", "--threads", "2")
        self.assertGreater(max(best[-2:]), best[0] + 0.05)
        self.check_curve("ga", best)

    def test_plot_without_matplotlib(self):
        # The program's own fitness graph draws it; the run is the same.
        with_it, _ = self.run_example("ga_numpy.py", "--generations", "2", "--plot", self.path("a.png"))
        without, out = self.run_example("ga_numpy.py", "--generations", "2", "--plot", self.path("b.png"),
                                        no_matplotlib=True)
        self.assertEqual(with_it, without)
        self.assertIn("plot: " + self.path("b.png"), out)
        with open(self.path("b.png"), "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
