import os
import subprocess
import tempfile

import numpy as np

from support import BIN, ExperimentCase, tarsimel


def braitenberg(obs):
    """Obstacle avoidance: each side's infrared readings slow the wheel across from it."""
    ir = obs[:8]
    one, other = ir[0] + ir[1] + ir[2], ir[3] + ir[4] + ir[5]
    return np.clip([0.95 - 0.8 * one, 0.95 - 0.8 * other], 0.0, 1.0)


class Environment(ExperimentCase):
    def episodes(self, env, controller, n=3):
        total = 0.0
        for _ in range(n):
            obs, info = env.reset()
            while True:
                self.assertTrue(env.observation_space.contains(obs))
                obs, reward, terminated, truncated, info = env.step(controller(obs))
                total += reward
                if terminated or truncated:
                    break
        return total

    def test_spaces_are_the_network_inputs_and_motors(self):
        exp = tarsimel.Experiment(self.dir)
        env = exp.environment()
        self.assertEqual(env.observation_space.shape, (exp.ninputs(),))
        self.assertEqual(env.action_space.shape, (exp.noutputs(),))
        obs, info = env.reset(seed=1)
        self.assertEqual(obs.shape, (8,))
        self.assertEqual(info["cycle"], 0)

    def test_a_python_braitenberg_vehicle_avoids_the_walls(self):
        exp = tarsimel.Experiment(self.dir)
        exp.params["nsweeps"] = 300
        still = self.episodes(exp.environment(), lambda o: [0.5, 0.5])
        straight = self.episodes(exp.environment(), lambda o: [1.0, 1.0])
        vehicle = self.episodes(exp.environment(), braitenberg)
        self.assertEqual(still, 0.0)
        self.assertGreater(vehicle, 3 * straight)

    def test_episode_ends_truncated_and_repeats_from_its_seed(self):
        exp = tarsimel.Experiment(self.dir)
        exp.params["nsweeps"] = 20
        env = exp.environment()
        runs = []
        for _ in range(2):
            obs, info = env.reset(seed=11)
            rewards = []
            for cycle in range(20):
                obs, reward, terminated, truncated, info = env.step(braitenberg(obs))
                rewards.append(reward)
                self.assertFalse(terminated)
                self.assertEqual(truncated, cycle == 19)
            runs.append(rewards)
        self.assertEqual(runs[0], runs[1])
        with self.assertRaises(ValueError):
            env.step([0.5, 0.5])  # after the end, before reset
        env.reset()
        with self.assertRaises(ValueError):
            env.step([0.5])

    def test_crash_terminates_with_stopcrash(self):
        exp = tarsimel.Experiment(self.dir)
        exp.params["stopcrash"] = 1
        env = exp.environment()
        env.reset(seed=1)
        for _ in range(exp.params["nsweeps"]):
            _, _, terminated, truncated, _ = env.step([1.0, 1.0])
            if terminated or truncated:
                break
        self.assertTrue(terminated)


class RealRobot(ExperimentCase):
    """The environment on the robot stand-in, over its pseudo-terminal."""

    def setUp(self):
        super().setUp()
        self.saved = {k: os.environ.get(k) for k in ("TARSIMEL_COM1", "TARSIMEL_COM2")}
        self.robot = None

    def tearDown(self):
        self.stop_robot()
        for k, v in self.saved.items():
            if v is None:
                os.environ.pop(k, None)
            else:
                os.environ[k] = v
        super().tearDown()

    def start_robot(self):
        """A fresh stand-in in the experiment's world, both ports pointed at it."""
        self.stop_robot()
        self.robot = subprocess.Popen([os.path.join(BIN, "tarsimel-robot"), "--step-ms", "10", "--log", "commands.log"],
                                      cwd=self.dir, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        device = self.robot.stdout.readline().strip()
        self.assertTrue(device.startswith("/dev/"), self.robot.stderr.read() if not device else device)
        os.environ["TARSIMEL_COM1"] = os.environ["TARSIMEL_COM2"] = device

    def stop_robot(self):
        if self.robot:
            self.robot.terminate()
            self.robot.communicate(timeout=10)
            self.robot = None

    def commands(self):
        with open(self.path("commands.log")) as f:
            return f.read().splitlines()

    def drive(self, controller, cycles=300):
        """One episode on a fresh stand-in: the rewards, the observations and the speed commands."""
        self.start_robot()
        exp = tarsimel.Experiment(self.dir)
        exp.params["nsweeps"] = cycles
        env = exp.environment(real_robot=True)
        self.assertTrue(env.real_robot)
        obs, info = env.reset(seed=1)
        rewards, seen = [], [obs]
        while True:
            self.assertTrue(env.observation_space.contains(obs))
            obs, reward, terminated, truncated, info = env.step(controller(obs))
            rewards.append(reward)
            seen.append(obs)
            if terminated or truncated:
                break
        self.stop_robot()
        return rewards, np.array(seen), [c for c in self.commands() if c.startswith("D,")]

    def test_a_python_braitenberg_vehicle_drives_the_stand_in(self):
        rewards, seen, speeds = self.drive(braitenberg)
        self.assertEqual(len(rewards), 300)
        # Every cycle sends the controller's wheel speeds, then the stop at the end.
        self.assertEqual(len(speeds), 301)
        self.assertEqual(speeds[-1], "D,0,0")
        self.assertGreater(len(set(speeds)), 3)
        # The robot's readings follow it through the world.
        self.assertGreater(len({tuple(o) for o in seen.round(3)}), 50)
        straight, _, straight_speeds = self.drive(lambda o: [1.0, 1.0])
        self.assertEqual(set(straight_speeds[:-1]), {"D,10,10"})
        self.assertGreater(sum(rewards), 2 * sum(straight))

    def test_the_experiments_real_robot_parameter(self):
        self.start_robot()
        exp = tarsimel.Experiment(self.dir)
        exp.params["real_robot"] = 1
        exp.params["nsweeps"] = 5
        env = exp.environment()
        self.assertTrue(env.real_robot)
        env.reset(seed=1)
        for _ in range(5):
            env.step([0.75, 0.25])
        self.assertIn("D,5,-5", self.commands())
        # real_robot=False simulates the same experiment.
        self.assertFalse(exp.environment(real_robot=False).real_robot)

    def test_no_robot_is_an_error(self):
        os.environ["TARSIMEL_COM1"] = os.environ["TARSIMEL_COM2"] = self.path("no-such-device")
        exp = tarsimel.Experiment(self.dir)
        with self.assertRaises(tarsimel.Error) as caught:
            exp.environment(real_robot=True)
        self.assertEqual(caught.exception.text, "unable to open the serial port")
        self.assertIn("no-such-device", caught.exception.detail)


class OtherRobotTeaches(ExperimentCase):
    """In a co-evolution, the robot Python does not drive may auto-teach and save its error."""

    example = "pursuit"

    def test_its_error_lines_go_to_the_experiment_directory(self):
        with open(self.path("robot.cf")) as f:
            lines = f.read().split("\n")
        lines[2] = lines[2].replace("F11", "A F11")
        with open(self.path("robot.cf"), "w") as f:
            f.write("\n".join(lines))
        exp = tarsimel.Experiment(self.dir)
        exp.params["saveerror"] = 20
        exp.params["nsweeps"] = 100
        elsewhere = tempfile.mkdtemp(dir=self.tmp)
        before = os.getcwd()
        os.chdir(elsewhere)
        try:
            env = exp.environment(pop=0)
            for seed in (3, 4):
                env.reset(seed=seed)
                while True:  # standing still, for the other robot to catch
                    _, _, terminated, truncated, _ = env.step([0.5, 0.5])
                    if terminated or truncated:
                        break
        finally:
            os.chdir(before)
        self.assertEqual(os.listdir(elsewhere), [])
        with open(self.path("1.err")) as f:
            self.assertGreaterEqual(len(f.read().splitlines()), 3)
