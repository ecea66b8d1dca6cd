// A scripted robot on a real pseudo-terminal, in the test process: the
// link opens the device through TARSIMEL_COM1, and a thread answers each
// command line with what the script returns ("" stays silent).
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class pty_robot {
public:
    using script = std::function<std::string(const std::string& command)>;

    // Opens the pair, points TARSIMEL_COM1 at it and starts answering.
    explicit pty_robot(script answer);
    ~pty_robot();
    pty_robot(const pty_robot&) = delete;
    pty_robot& operator=(const pty_robot&) = delete;

    const std::string& device() const { return device_; }

    // Commands received so far, without their carriage returns.
    std::vector<std::string> commands();
    void clear_commands();

    // Replaces the script (under the same lock the thread answers with).
    void set_script(script answer);

    // Ends the robot's side as a robot that is switched off or unplugged:
    // the thread stops and the pseudo-terminal's master is closed.
    void hang_up();

private:
    void serve();

    int master_ = -1;
    int slave_ = -1;
    std::string device_;
    std::mutex mutex_;
    script answer_;
    std::vector<std::string> commands_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// "t,2,s" and 32 zero pixels.
inline std::string dark_camera()
{
    std::string text = "t,2,s";
    for (int k = 0; k < 32; ++k)
        text += ",0";
    return text;
}

// The usual replies of a healthy robot to every command, with the given
// readings.
struct robot_readings {
    std::string n = "n,0,0,0,0,0,0,0,0";
    std::string o = "o,0,0,0,0,0,0,0,0";
    std::string camera = dark_camera();
    std::string peak = "t,2,p,0";
    std::string ground = "i,0";
    std::string barrier = "t,1,g,0";
    std::string speeds = "e,0,0";
};
std::string healthy_reply(const robot_readings& r, const std::string& command);
