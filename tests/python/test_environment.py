import numpy as np

from support import ExperimentCase, tarsimel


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
