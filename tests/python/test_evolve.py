import os
import signal
import subprocess
import sys

from support import BIN, ExperimentCase, tarsimel


def lines(path):
    with open(path) as f:
        text = f.read()
    assert text.endswith("\n"), path
    # A stopped generation leaves an empty line in statS.
    return [l for l in text.splitlines() if l.strip()]


class Evolve(ExperimentCase):
    def test_same_files_as_the_runner(self):
        exp = self.small(ngenerations=3)
        seen = []
        result = exp.evolve(progress=seen.append)
        self.assertTrue(result["ran"])
        self.assertIn("statS1.fit", result["files"])
        self.assertEqual([i["generation"] for i in seen], [0, 1, 2])
        ours = {n: open(self.path(n), "rb").read() for n in result["files"]}
        run = self.run_program("--set", "ngenerations=3", "--set", "nsweeps=60", "--set", "nreprod=2",
                               "--overwrite", "evolve")
        self.assertEqual(run.returncode, 0, run.stderr)
        for name, data in ours.items():
            with self.subTest(name=name):
                self.assertEqual(open(self.path(name), "rb").read(), data)
        # The statistics the callback saw are those of the file.
        stats = tarsimel.read_stats(self.path("statS1.fit"))
        self.assertAlmostEqual(stats[2][0], seen[2]["best"][0], places=3)

    def test_refuses_to_overwrite(self):
        exp = self.small(ngenerations=1)
        exp.evolve()
        with self.assertRaises(tarsimel.Error) as caught:
            exp.evolve()
        self.assertTrue(caught.exception.text.startswith("evolve would overwrite "))
        self.assertTrue(exp.evolve(overwrite=True)["ran"])

    def test_callback_false_stops_as_the_stop_command(self):
        exp = self.small(ngenerations=6)
        exp.evolve(progress=lambda info: info["generation"] < 1)
        # Generation 1 ended the run; generation 2 was stopped in and saved,
        # every file ends with a whole line.
        self.assertEqual(len(lines(self.path("statS1.fit"))), 2)
        self.assertTrue(os.path.exists(self.path("G2P0S1.gen")))
        self.assertFalse(os.path.exists(self.path("G3P0S1.gen")))

    def test_keyboard_interrupt_stops_and_is_raised_after(self):
        exp = self.small(ngenerations=6)

        def interrupt(info):
            if info["generation"] == 1:
                os.kill(os.getpid(), signal.SIGINT)

        with self.assertRaises(KeyboardInterrupt):
            exp.evolve(progress=interrupt)
        self.assertLess(len(lines(self.path("statS1.fit"))), 6)
        self.assertFalse(os.path.exists(self.path("G5P0S1.gen")))

    def test_callback_exception_stops_and_is_raised(self):
        exp = self.small(ngenerations=6)

        def fail(info):
            raise ZeroDivisionError("mine")

        with self.assertRaises(ZeroDivisionError):
            exp.evolve(progress=fail)
        self.assertLess(len(lines(self.path("statS1.fit"))), 6)


# An evolution of three replications at once in a child Python, told to
# report once generation 1 of any replication is done.
CHILD = r"""
import sys, tarsimel
exp = tarsimel.Experiment(sys.argv[1])
exp.params["ngenerations"] = 5000
exp.params["nreplications"] = 3
told = []
def progress(info):
    if info["generation"] >= 1 and not told:
        told.append(1)
        print("running", flush=True)
try:
    exp.evolve(progress=progress, jobs=3)
except KeyboardInterrupt:
    print("interrupted", flush=True)
"""


class Interrupt(ExperimentCase):
    def test_ctrl_c_stops_replications_on_threads(self):
        child = subprocess.Popen([sys.executable, "-c", CHILD, self.dir], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True)
        try:
            self.assertEqual(child.stdout.readline(), "running\n", child.stderr.read() if child.poll() else "")
            child.send_signal(signal.SIGINT)
            out, err = child.communicate(timeout=120)
        finally:
            if child.poll() is None:
                child.kill()
                child.communicate()
        self.assertEqual(child.returncode, 0, err)
        self.assertEqual(out, "interrupted\n")
        # Every replication stopped long before its end, its files whole.
        for seed in (1, 2, 3):
            with self.subTest(seed=seed):
                self.assertLess(len(lines(self.path("statS%d.fit" % seed))), 1000)


class TwoThreads(ExperimentCase):
    def test_evolutions_from_two_threads_give_the_files_of_one_at_a_time(self):
        import threading
        other = os.path.join(self.tmp, "other")
        subprocess.run([os.path.join(BIN, "tarsimel-run"), "new", other, "--from", "avoid"], check=True,
                       stdout=subprocess.DEVNULL)
        runs = [self.small(ngenerations=4, nreplications=2), tarsimel.Experiment(other)]
        for k, v in {"ngenerations": 4, "nsweeps": 60, "nreprod": 2, "nreplications": 2}.items():
            runs[1].params[k] = v
        faults = []

        def evolve(exp):
            try:
                for _ in range(3):
                    exp.evolve(jobs=2, overwrite=True)
            except Exception as e:  # noqa: BLE001 - reported below
                faults.append(e)

        threads = [threading.Thread(target=evolve, args=(exp,)) for exp in runs]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(faults, [])
        # A start-up afterwards reports through the module's boxes again.
        os.remove(os.path.join(other, "light.sam"))
        with self.assertRaises(tarsimel.Error):
            tarsimel.Experiment(other)
        for d in (self.dir, other):
            self.assertEqual(len(lines(os.path.join(d, "stat.fit"))), 4)
        with open(self.path("stat.fit")) as mine, open(os.path.join(other, "stat.fit")) as theirs:
            self.assertEqual(mine.read(), theirs.read())
