import os
import subprocess
import sys
import unittest
import warnings

import numpy as np

from support import BIN, ExperimentCase, tarsimel


class StartUp(ExperimentCase):
    def test_starts_up_as_the_runner(self):
        exp = tarsimel.Experiment(self.dir)
        # The figures tarsimel-run info prints for the same directory.
        info = self.run_program("info").stdout
        self.assertIn("ngenes %d noutputs 2 popsize %d" % (exp.genome_length(0), exp.popsize), info)
        self.assertEqual(exp.npops, 1)
        self.assertEqual(exp.ninputs(), 8)
        self.assertEqual(exp.noutputs(), 2)

    def test_missing_configuration_is_an_error_not_an_exit(self):
        os.remove(self.path("robot.cf"))
        with self.assertRaises(tarsimel.Error) as caught:
            tarsimel.Experiment(self.dir)
        self.assertIn("cannot read the configuration file robot.cf", caught.exception.text)

    def test_missing_directory_names_it_with_the_reason(self):
        with self.assertRaises(tarsimel.Error) as caught:
            tarsimel.Experiment(self.path("nowhere"))
        self.assertEqual(caught.exception.text, "cannot enter the experiment directory")
        self.assertIn("nowhere: No such file or directory", caught.exception.detail)

    def test_error_of_start_up_carries_text_and_detail(self):
        os.remove(self.path("light.sam"))
        self.assertIn("Error: I cannot open file light.sam\nlight.sam: No such file or directory",
                      self.run_program("info").stderr)
        with self.assertRaises(tarsimel.Error) as caught:
            tarsimel.Experiment(self.dir)
        self.assertEqual(caught.exception.text, "I cannot open file light.sam")
        self.assertTrue(caught.exception.detail.startswith("light.sam: No such file or directory"))

    def test_warning_of_start_up_is_a_python_warning(self):
        # A world file without its END line: the runner warns and goes on.
        with open(self.path("world1.env")) as f:
            lines = [l for l in f if not l.startswith("END")]
        with open(self.path("world1.env"), "w") as f:
            f.writelines(lines)
        stderr = self.run_program("info").stderr
        with warnings.catch_warnings(record=True) as seen:
            warnings.simplefilter("always")
            tarsimel.Experiment(self.dir)
        texts = [str(w.message) for w in seen if issubclass(w.category, tarsimel.Warning)]
        self.assertEqual(["Warning: " + t for t in texts], [stderr.rstrip("\n")])
        # Warnings made errors by the filters raise.
        with warnings.catch_warnings():
            warnings.simplefilter("error", tarsimel.Warning)
            with self.assertRaises(tarsimel.Warning):
                tarsimel.Experiment(self.dir)


class Parameters(ExperimentCase):
    def test_get_and_set_by_identifier(self):
        exp = tarsimel.Experiment(self.dir)
        self.assertEqual(exp.params["mutation"], 2)
        exp.params["mutation"] = 7
        self.assertEqual(exp.params["mutation"], 7)
        self.assertIn("mutation", exp.params)
        exp.params["pop0.nhiddens"] = 5
        self.assertEqual(exp.params["nhiddens"], 5)
        with self.assertRaises(KeyError):
            exp.params["pop0.mutation"]  # not a population's parameter

    def test_architecture_and_popsize_follow(self):
        exp = tarsimel.Experiment(self.dir)
        genes = exp.genome_length(0)
        exp.params["nhiddens"] = 6
        self.assertGreater(exp.genome_length(0), genes)
        exp.params["nreprod"] = 3  # popsize: nreprod x noffspring
        self.assertEqual(exp.popsize, 3 * exp.params["noffspring"])

    def test_checks_of_set(self):
        exp = tarsimel.Experiment(self.dir)
        with self.assertRaises(ValueError) as caught:
            exp.params["mutation"] = 1000
        self.assertIn("0 to 100", str(caught.exception))
        with self.assertRaises(KeyError) as caught:
            exp.params["mutatio"]
        self.assertIn("mutation", str(caught.exception))
        with self.assertRaises(ValueError):
            exp.params["pop1.nhiddens"] = 3  # one population only
        # A refused value leaves the experiment as it was.
        self.assertEqual(exp.params["mutation"], 2)
        self.assertEqual(exp.params["nhiddens"], 4)

    def test_configuration_file_is_left_as_it_is(self):
        with open(self.path("robot.cf")) as f:
            before = f.read()
        exp = tarsimel.Experiment(self.dir)
        exp.params["mutation"] = 9
        with open(self.path("robot.cf")) as f:
            self.assertEqual(f.read(), before)


def threads_have_own_directories():
    """Whether a thread may unshare its working directory here (some sandboxes refuse)."""
    check = "import ctypes, sys; sys.exit(ctypes.CDLL(None, use_errno=True).unshare(0x200) != 0)"  # CLONE_FS
    return (subprocess.run([sys.executable, "-c", check]).returncode == 0
            and os.environ.get("TARSIMEL_SHARED_CWD", "0") in ("", "0"))


@unittest.skipUnless(threads_have_own_directories(), "no thread has a working directory of its own here")
class WorkingDirectory(ExperimentCase):
    """The program's files are read and written in the experiment directory; Python's working directory stays."""

    def setUp(self):
        super().setUp()
        self.home = os.getcwd()
        os.chdir(self.tmp)

    def tearDown(self):
        os.chdir(self.home)
        super().tearDown()

    def test_never_changed_by_calls_faults_or_callbacks(self):
        exp = tarsimel.Experiment("exp")  # relative to Python's working directory
        exp.params["ngenerations"] = 2
        exp.params["nsweeps"] = 20
        seen = []
        exp.evolve(progress=lambda info: seen.append(os.getcwd()))
        self.assertEqual(seen, [self.tmp, self.tmp])
        self.assertTrue(os.path.exists(self.path("statS1.fit")))
        self.assertFalse(os.path.exists(os.path.join(self.tmp, "statS1.fit")))
        faults = [
            lambda: exp.evolve(),  # would overwrite
            lambda: exp.params.__setitem__("mutation", 1000),
            lambda: tarsimel.Experiment("nowhere"),
            lambda: tarsimel.Experiment("."),  # no robot.cf
        ]
        for call in faults:
            with self.assertRaises((tarsimel.Error, ValueError)):
                call()
            self.assertEqual(os.getcwd(), self.tmp)

    def test_other_threads_keep_theirs_while_an_evolution_runs(self):
        import threading
        subprocess.run([os.path.join(BIN, "tarsimel-run"), "new", "other", "--from", "avoid"], check=True,
                       stdout=subprocess.DEVNULL)
        exp = self.small(ngenerations=20, nsweeps=400, nreprod=20)
        seen, faults = [], []

        def start_ups():
            try:
                for _ in range(30):
                    seen.append(os.getcwd())
                    tarsimel.Experiment("other")
            except Exception as e:  # noqa: BLE001 - reported below
                faults.append(e)

        thread = threading.Thread(target=start_ups)

        def progress(info):
            if info["generation"] == 0:
                thread.start()

        exp.evolve(progress=progress)
        thread.join()
        self.assertEqual(faults, [])
        self.assertEqual(set(seen), {self.tmp})
        self.assertEqual(len(open(self.path("statS1.fit")).read().splitlines()), 20)
        self.assertEqual([n for n in os.listdir("other") if n.endswith((".fit", ".txt", ".gen"))], [])

    def test_callbacks_of_replications_on_threads_use_the_module(self):
        exp = self.small(ngenerations=3, nreplications=3)
        errors = []

        def progress(info):
            self.assertEqual(tarsimel.Experiment("exp").popsize, 100)  # robot.cf as it is
            try:
                tarsimel.read_stats("none.fit")
            except tarsimel.Error as e:
                errors.append(e.text)

        exp.evolve(progress=progress, jobs=3)
        for seed in (1, 2, 3):
            self.assertEqual(len(open(self.path("statS%d.fit" % seed)).read().splitlines()), 3)
        self.assertEqual(errors, ["error loading statistics file"] * 9)

    def test_evaluation_writes_in_the_experiment_directory(self):
        subprocess.run([os.path.join(BIN, "tarsimel-run"), "new", "teach", "--from", "autoteach"], check=True,
                       stdout=subprocess.DEVNULL)
        exp = tarsimel.Experiment("teach")
        exp.params["nsweeps"] = 200  # saveerror 100: error lines every 100 cycles
        exp.evaluate(np.zeros((2, exp.genome_length()), dtype=int), threads=1)
        self.assertFalse(os.path.exists("0.err"))
        with open(os.path.join("teach", "0.err")) as f:
            self.assertGreater(len(f.read().splitlines()), 0)


class SharedWorkingDirectory(ExperimentCase):
    """Without a working directory per thread the process's is changed for a call and changed back."""

    def setUp(self):
        super().setUp()
        self.home = os.getcwd()
        self.saved = os.environ.get("TARSIMEL_SHARED_CWD")
        os.environ["TARSIMEL_SHARED_CWD"] = "1"
        os.chdir(self.tmp)

    def tearDown(self):
        if self.saved is None:
            os.environ.pop("TARSIMEL_SHARED_CWD", None)
        else:
            os.environ["TARSIMEL_SHARED_CWD"] = self.saved
        os.chdir(self.home)
        super().tearDown()

    def test_changed_back_after_calls_and_faults(self):
        exp = tarsimel.Experiment("exp")
        exp.params["ngenerations"] = 2
        exp.params["nsweeps"] = 20
        exp.evolve()
        self.assertTrue(os.path.exists(self.path("statS1.fit")))
        for call in (lambda: exp.evolve(), lambda: tarsimel.Experiment("nowhere"), lambda: tarsimel.Experiment(".")):
            with self.assertRaises(tarsimel.Error):
                call()
            self.assertEqual(os.getcwd(), self.tmp)

    def test_a_callback_cannot_start_up_meanwhile(self):
        exp = self.small(ngenerations=3)
        with self.assertRaises(tarsimel.Error) as caught:
            exp.evolve(progress=lambda info: tarsimel.Experiment(self.dir))
        self.assertEqual(caught.exception.text, "cannot change the working directory in a progress callback of evolve")
        self.assertEqual(os.getcwd(), self.tmp)
        # The run stopped as the Stop command after generation 0.
        self.assertEqual(len(open(self.path("statS1.fit")).read().splitlines()), 1)
