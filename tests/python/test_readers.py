import numpy as np

from support import ExperimentCase, tarsimel


class Readers(ExperimentCase):
    def write(self, name, text):
        with open(self.path(name), "w") as f:
            f.write(text)
        return self.path(name)

    def test_result_files_of_a_run(self):
        exp = self.small(ngenerations=2)
        exp.evolve()
        stats = tarsimel.read_stats(self.path("statS1.fit"))
        self.assertEqual(stats.shape, (2, 2))
        fit = tarsimel.read_fitness(self.path("FitP0S1.txt"))
        self.assertEqual(fit.shape, (2, exp.popsize))
        np.testing.assert_allclose(stats[:, 0], fit.max(axis=1), atol=0.006)
        genomes = tarsimel.read_genomes(self.path("G1P0S1.gen"), exp)
        self.assertEqual(genomes.shape, (exp.popsize, exp.genome_length()))
        self.assertTrue(((genomes >= 0) & (genomes < 256)).all())

    def test_trace_of_a_test(self):
        run = self.run_program("--set", "nsweeps=30", "test", "--trace", "t.csv")
        self.assertEqual(run.returncode, 0, run.stderr)
        trace = tarsimel.read_trace(self.path("t.csv"))
        self.assertEqual(trace.dtype.names[:3], ("epoch", "cycle", "pop"))
        self.assertIn("out1", trace.dtype.names)
        self.assertEqual(len(trace), 2 * 30)
        self.assertEqual(list(trace["cycle"][:3]), [0, 1, 2])

    def test_tournament_files(self):
        m = tarsimel.read_master(self.write("masterP0S1.map", "3 2\n0.1 0.2 0.3 \n1 0 0.5 \n"))
        np.testing.assert_allclose(m, [[0.1, 0.2, 0.3], [1, 0, 0.5]], rtol=1e-6)
        f = tarsimel.read_master(self.write("MasterS1.fit", "0.50 0.00 0.25 0.00 \n0.75 0.00 0.10 0.00 \n"))
        self.assertEqual(f.shape, (2, 4))

    def test_faults_name_the_file(self):
        cases = [
            (lambda: tarsimel.read_fitness(self.write("FitP0S1.txt", "0.1 0.2 \n0.3 x \n")),
             "not a number", "FitP0S1.txt:2"),
            (lambda: tarsimel.read_fitness(self.write("FitP0S1.txt", "0.1 0.2 \n0.3 \n")),
             "values on this line", "FitP0S1.txt:2"),
            (lambda: tarsimel.read_master(self.write("m.map", "3 2\n0.1 0.2\n")),
             "ends before its 3 x 2 values", "m.map"),
            (lambda: tarsimel.read_master(self.write("n.map", "big\n")), "does not start with its size", "n.map"),
            (lambda: tarsimel.read_stats(self.path("statS9.fit")), "error loading statistics file",
             "statS9.fit: No such file or directory"),
            (lambda: tarsimel.read_trace(self.write("t.csv", "a,b\n")), "header line", "t.csv:1"),
            (lambda: tarsimel.read_trace(self.write("u.csv", "epoch,cycle,pop\n0,1,q\n")), "not a number", "u.csv:2"),
        ]
        for read, text, detail in cases:
            with self.subTest(text=text):
                with self.assertRaises(tarsimel.Error) as caught:
                    read()
                self.assertIn(text, caught.exception.text)
                self.assertIn(detail, caught.exception.detail)

    def test_genome_file_of_another_architecture(self):
        exp = self.small(ngenerations=1)
        exp.evolve()
        exp.params["nhiddens"] = 6
        with self.assertRaises(tarsimel.Error) as caught:
            tarsimel.read_genomes(self.path("G0P0S1.gen"), exp)
        self.assertIn("inconsistent", caught.exception.text)
        self.assertIn("G0P0S1.gen:", caught.exception.detail)

    def test_frames_only_when_asked(self):
        exp = self.small(ngenerations=1)
        exp.evolve()
        try:
            import pandas  # noqa: F401
        except ImportError:
            with self.assertRaises(ImportError):
                tarsimel.read_stats(self.path("statS1.fit"), frame=True)
            return
        df = tarsimel.read_stats(self.path("statS1.fit"), frame=True)
        self.assertEqual(list(df.columns), ["best0", "mean0"])
