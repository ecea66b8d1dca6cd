import numpy as np

from support import ExperimentCase, tarsimel


class Evaluate(ExperimentCase):
    def evolved(self, seed):
        """A one-generation run of seed: its in-memory fitness and its files."""
        exp = self.small(ngenerations=1, seed=seed)
        seen = []
        exp.evolve(progress=seen.append, overwrite=True)
        return exp, seen[0]["fitness"][0]

    def test_generation_0_gives_the_runs_fitness(self):
        for seed in (1, 7):
            with self.subTest(seed=seed):
                exp, in_memory = self.evolved(seed)
                genomes = tarsimel.read_genomes(self.path("G0P0S%d.gen" % seed), exp)
                fitness = exp.evaluate(genomes)
                # Bit for bit the evolution's values, and its file's two decimals.
                self.assertTrue(np.array_equal(fitness, in_memory))
                fitp = tarsimel.read_fitness(self.path("FitP0S%d.txt" % seed))
                np.testing.assert_array_equal(np.round(fitness, 2), fitp[0])
                self.assertGreater(len(set(fitness)), 1)

    def test_any_thread_count_gives_the_sequential_values(self):
        exp, in_memory = self.evolved(1)
        genomes = tarsimel.read_genomes(self.path("G0P0S1.gen"), exp)
        sequential = exp.evaluate(genomes, threads=1)
        self.assertTrue(np.array_equal(sequential, in_memory))
        rng = np.random.default_rng(2)
        # Two whole batches and a short one (fewer genomes than slots).
        more = rng.integers(0, 256, size=(2 * exp.popsize + 3, exp.genome_length()))
        more_sequential = exp.evaluate(more, seed=5, threads=1)
        few = more[:4]
        few_sequential = more_sequential[:4]
        for threads in (2, 3, 8, 0):
            with self.subTest(threads=threads):
                self.assertTrue(np.array_equal(exp.evaluate(genomes, threads=threads), in_memory))
                self.assertTrue(np.array_equal(exp.evaluate(more, seed=5, threads=threads), more_sequential))
                self.assertTrue(np.array_equal(exp.evaluate(few, seed=5, threads=threads), few_sequential))
        with self.assertRaises(ValueError):
            exp.evaluate(genomes, threads=-1)

    def test_from_several_python_threads_at_once(self):
        from concurrent.futures import ThreadPoolExecutor
        exp = self.small()
        rng = np.random.default_rng(3)
        batches = [rng.integers(0, 256, size=(exp.popsize, exp.genome_length())) for _ in range(6)]
        alone = [exp.evaluate(b, threads=2) for b in batches]
        with ThreadPoolExecutor(max_workers=3) as pool:
            together = list(pool.map(lambda b: exp.evaluate(b, threads=2), batches))
        for a, t in zip(alone, together):
            self.assertTrue(np.array_equal(a, t))

    def test_repeats_and_depends_on_the_seed(self):
        exp = self.small()
        rng = np.random.default_rng(5)
        genomes = rng.integers(0, 256, size=(exp.popsize, exp.genome_length()))
        a = exp.evaluate(genomes, seed=3)
        self.assertTrue(np.array_equal(a, exp.evaluate(genomes, seed=3)))
        self.assertFalse(np.array_equal(a, exp.evaluate(genomes, seed=4)))
        # More genomes than slots: popsize at a time, the generator going on.
        more = exp.evaluate(np.vstack([genomes, genomes]), seed=3)
        self.assertEqual(more.shape, (2 * exp.popsize,))
        self.assertTrue(np.array_equal(more[:exp.popsize], a))
        # One genome alone is one row.
        self.assertEqual(exp.evaluate(genomes[0], seed=3)[0], a[0])

    def test_refuses_what_does_not_fit(self):
        exp = self.small()
        with self.assertRaises(ValueError):
            exp.evaluate(np.zeros((2, exp.genome_length() + 1), dtype=int))
        with self.assertRaises(ValueError):
            exp.evaluate(np.zeros((2, exp.genome_length()), dtype=int), pop=1)
        with self.assertRaises(ValueError):
            exp.evaluate(np.zeros((2, exp.genome_length()), dtype=int), opponents=[0, 0])


class CoEvolution(ExperimentCase):
    example = "pursuit"

    def test_population_1_gives_the_runs_fitness(self):
        exp = self.small(ngenerations=1, nsweeps=100)
        seen = []
        exp.evolve(progress=seen.append, overwrite=True)
        in_memory = seen[0]["fitness"]
        g0 = tarsimel.read_genomes(self.path("G0P0S1.gen"), exp)
        g1 = tarsimel.read_genomes(self.path("G0P1S1.gen"), exp)
        fitp1 = tarsimel.read_fitness(self.path("FitP1S1.txt"))
        self.assertTrue(np.array_equal(exp.evaluate(g0, pop=0), in_memory[0]))
        # Population 0's evaluation replayed first, as the generation does,
        # from its random genomes or from the rows given.
        for threads in (1, 2, 3, 8):
            with self.subTest(threads=threads):
                fitness = exp.evaluate(g1, pop=1, threads=threads)
                self.assertTrue(np.array_equal(fitness, in_memory[1]))
                np.testing.assert_array_equal(np.round(fitness, 2), fitp1[0])
        self.assertTrue(np.array_equal(exp.evaluate(g1, pop=1, replay=g0), in_memory[1]))
        # Other genomes of population 0 before it change what population 1 meets.
        self.assertFalse(np.array_equal(exp.evaluate(g1, pop=1, replay=g0[::-1]), in_memory[1]))
        # Without the replay: straight from the seed, not the run's values.
        self.assertFalse(np.array_equal(exp.evaluate(g1, pop=1, replay=False), in_memory[1]))

    def test_replay_refuses_what_does_not_fit(self):
        exp = self.small()
        g0 = np.zeros((exp.popsize, exp.genome_length(0)), dtype=int)
        g1 = np.zeros((2, exp.genome_length(1)), dtype=int)
        with self.assertRaises(ValueError):
            exp.evaluate(g1, pop=1, replay=g0[:-1])  # popsize rows
        with self.assertRaises(ValueError):
            exp.evaluate(g0, pop=0, replay=g0)  # only before population 1
