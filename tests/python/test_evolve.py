import os
import signal

from support import ExperimentCase, tarsimel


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
