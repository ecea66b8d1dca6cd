"""Tarsimel from Python: a thin layer over the program's own library.

Experiment(dir) starts up in an experiment directory as tarsimel-run does;
evaluate, evolve and Environment run the program's own lifetime loop and
evolution; the read_* functions read the result files into NumPy arrays.
Messages of the program: a warning is a tarsimel.Warning, an error raises
tarsimel.Error (its text and detail attributes hold the two lines).
"""

from collections.abc import MutableMapping

import numpy as np

from ._tarsimel import Error, Warning, _Stepper
from ._tarsimel import Experiment as _Experiment
from . import _tarsimel

__all__ = ["Experiment", "Environment", "Error", "Warning", "read_stats", "read_fitness",
           "read_genomes", "read_trace", "read_master", "gene_range"]

# The genes of the genome files: 8 bits each (random genomes draw 0..255,
# mutation redraws bits).
gene_range = (0, 255)


class Params(MutableMapping):
    """exp.params: the parameters by identifier, as tarsimel-run --set names them.

    params["mutation"] reads a parameter (a population's parameter of
    population 0; "pop1.mutation" names population 1). params["mutation"] = 5
    sets it with the checks of --set (ValueError names what is wrong) and
    starts the experiment up again, so the network architecture and the
    population size follow. robot.cf is not written. Parameters cannot be
    removed.
    """

    def __init__(self, experiment):
        """Params(experiment): the parameters of a tarsimel.Experiment."""
        self._exp = experiment

    def __getitem__(self, name):
        return self._exp._get_param(name)

    def __setitem__(self, name, value):
        self._exp._set_param(name, value)

    def __delitem__(self, name):
        raise TypeError("a parameter cannot be removed")

    def __iter__(self):
        return iter(_Experiment._param_keys())

    def __len__(self):
        return len(_Experiment._param_keys())

    def __repr__(self):
        return "Params(%r)" % dict(self)


class Experiment(_Experiment):
    __doc__ = _Experiment.__doc__

    @property
    def params(self):
        """The parameters by identifier (see Params)."""
        return Params(self)

    def environment(self, pop=0, opponent=None, real_robot=None):
        """environment(pop=0, opponent=None, real_robot=None): an Environment on this experiment (see Environment)."""
        return Environment(self, pop=pop, opponent=opponent, real_robot=real_robot)


class Space:
    """A box of values: shape, low, high and dtype, as Gymnasium's Box describes one."""

    def __init__(self, shape, low, high, dtype=np.float32):
        self.shape = tuple(shape)
        self.dtype = np.dtype(dtype)
        self.low = np.full(self.shape, low, dtype=self.dtype)
        self.high = np.full(self.shape, high, dtype=self.dtype)

    def contains(self, x):
        """contains(x): whether x has the box's shape and lies within low and high."""
        x = np.asarray(x)
        return x.shape == self.shape and bool(np.all(x >= self.low) and np.all(x <= self.high))

    def sample(self, rng=None):
        """sample(rng=None): a uniform random point of the box, drawn from rng (a NumPy Generator)."""
        rng = rng or np.random.default_rng()
        return rng.uniform(self.low, self.high).astype(self.dtype)

    def __repr__(self):
        return "Space(shape=%r, low=%r, high=%r)" % (self.shape, float(self.low.flat[0]) if self.low.size else None,
                                                      float(self.high.flat[0]) if self.high.size else None)


class Environment:
    """Environment(experiment, pop=0, opponent=None, real_robot=None): one robot stepped cycle by cycle.

    Gymnasium's convention without importing it: reset(seed=None) ->
    (observation, info); step(action) -> (observation, reward, terminated,
    truncated, info). An episode is one epoch of the experiment (nsweeps
    cycles, in the next world after each episode). The observation is the
    network input vector of population pop's robot (observation_space:
    ninputs values 0..1), the action its motor outputs as the network would
    give them (action_space: noutputs values 0..1; 0.5 holds a wheel still),
    the reward the fitness gained in the cycle, before the normalisation at
    the end of a lifetime. terminated: the epoch ended early (a crash with
    stopcrash, or the fitness function's end); truncated: its cycles are
    used up. With two populations the other robot lives by its genome
    (opponent, or slot 0 of generation 0's random genomes). seed sets the
    random generator; without it the first episode starts as an evolution
    of the parameter seed would and later ones go on from there.

    real_robot: True drives the real robot (or its stand-in tarsimel-robot)
    over the configured serial port (comport: COM1 or COM2, the device
    named by TARSIMEL_COM1 or TARSIMEL_COM2), False the simulated one, None
    as the experiment's real_robot parameter says. On the robot the
    observation is its sensors' reading, the action is sent as its wheel
    speeds; the environment opens its own link (a robot that does not
    answer raises tarsimel.Error).
    """

    def __init__(self, experiment, pop=0, opponent=None, real_robot=None):
        self._stepper = _Stepper(experiment, pop, opponent, real_robot)
        self.real_robot = self._stepper.real_robot
        self.observation_space = Space((self._stepper.ninputs,), 0.0, 1.0)
        self.action_space = Space((self._stepper.noutputs,), 0.0, 1.0)

    def _info(self):
        s = self._stepper
        x, y, d = s.position
        return {"cycle": s.cycle, "world": s.world, "x": x, "y": y, "dir": d, "fitness": s.fitness}

    def reset(self, seed=None, options=None):
        """reset(seed=None, options=None) -> (observation, info): a new episode.

        seed: the random generator's state for it (None: go on from the
        last one). options is accepted as Gymnasium passes it, and ignored.
        info: cycle, world, x, y, dir (the robot's pose) and fitness so far.
        """
        obs = self._stepper.reset(seed)
        return obs, self._info()

    def step(self, action):
        """step(action) -> (observation, reward, terminated, truncated, info): one cycle.

        action: noutputs motor outputs 0..1 (ValueError for another length,
        or once the episode has ended: reset() first).
        """
        obs, reward, terminated, truncated = self._stepper.step(np.asarray(action, dtype=np.float32))
        return obs, reward, terminated, truncated, self._info()

    def close(self):
        """close(): nothing to release (the link of real-robot mode closes with the object)."""


def _frame(array, columns):
    import pandas  # only when asked for
    return pandas.DataFrame(array, columns=columns)


def read_stats(path, npops=None, frame=False):
    """read_stats(path, npops=None, frame=False): a statistics file (statS1.fit, stat.fit).

    Rows of best and mean fitness per generation, per population (npops: 1
    or 2, default from the first line), read as the program loads them for
    its fitness graph. frame=True returns a pandas DataFrame (needs pandas).
    A file that cannot be opened raises tarsimel.Error.
    """
    a = _tarsimel._read_stats(path, npops)
    if not frame:
        return a
    cols = ["best0", "mean0", "best1", "mean1"][:a.shape[1]]
    return _frame(a, cols)


def read_fitness(path, frame=False):
    """read_fitness(path, frame=False): a FitP<p>S<s>.txt file: one row per generation, one column per individual."""
    a = _tarsimel._read_fitness(path)
    return _frame(a, None) if frame else a


def read_genomes(path, experiment, frame=False):
    """read_genomes(path, experiment, frame=False): a genome file (G0P0S1.gen, B1P0S1.gen).

    One row of integer genes per entry, read as File > Load reads it into the
    population its name gives (after the last "P"), with the architecture of
    experiment; a file of another architecture raises tarsimel.Error.
    """
    a = _tarsimel._read_genomes(path, experiment)
    return _frame(a, None) if frame else a


def read_master(path, frame=False):
    """read_master(path, frame=False): a tournament's MasterS<s>.fit (rows of score and 0 per population)
    or a map file masterP<p>S<s>.map (ny rows of nx values)."""
    a = _tarsimel._read_master(path)
    return _frame(a, None) if frame else a


def read_trace(path, frame=False):
    """read_trace(path, frame=False): a trace file of test --trace.

    A NumPy structured array with the header's names as fields (epoch,
    cycle, pop, x, y, dir, speed_left, speed_right, ir0.., light0..,
    out0.., fitness), all float64; an empty field reads NaN.
    """
    names, a = _tarsimel._read_trace(path)
    if frame:
        return _frame(a, names)
    out = np.empty(a.shape[0], dtype=[(n, np.float64) for n in names])
    for k, n in enumerate(names):
        out[n] = a[:, k]
    return out
