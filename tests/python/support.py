"""Shared by the Python tests: the module (or a clean skip) and fresh experiments."""

import os
import shutil
import subprocess
import tempfile
import unittest

try:
    import tarsimel
except ImportError as e:  # the module was not built: nothing to test
    raise unittest.SkipTest("tarsimel module not importable: %s" % e)

BIN = os.path.abspath(os.environ.get("TARSIMEL_BIN", os.path.join(os.path.dirname(__file__), "..", "..", "build", "bin")))


class ExperimentCase(unittest.TestCase):
    """Each test in a fresh experiment made from an example by tarsimel-run new."""

    example = "avoid"

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="tarsimel-py-")
        self.dir = os.path.join(self.tmp, "exp")
        subprocess.run([os.path.join(BIN, "tarsimel-run"), "new", self.dir, "--from", self.example],
                       check=True, stdout=subprocess.DEVNULL)

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def run_program(self, *args):
        return subprocess.run([os.path.join(BIN, "tarsimel-run"), "-C", self.dir, *args],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def small(self, **params):
        """The experiment with a short run: few generations and cycles."""
        exp = tarsimel.Experiment(self.dir)
        values = {"ngenerations": 2, "nsweeps": 60, "nreprod": 2}  # popsize 10
        values.update(params)
        for k, v in values.items():
            exp.params[k] = v
        return exp
