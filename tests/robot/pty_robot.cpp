/*
 * Plays a robot on the master side of a pseudo-terminal while the code under test opens the other
 * side as its serial device. The constructor's thread gathers bytes into commands ended by a
 * carriage return, records each one and writes back what the script returns. Script and record are
 * shared with the test's thread under one mutex; shutdown sets an atomic flag, joins the thread
 * and only then closes the master.
 */
#include "pty_robot.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

pty_robot::pty_robot(script answer) : answer_(std::move(answer))
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        throw std::runtime_error("no pseudo-terminal");
    device_ = ptsname(master_);
    // Held open until destruction, so that the master sees no hang-up when the link closes its own
    // descriptor.
    slave_ = open(device_.c_str(), O_RDWR | O_NOCTTY);
    if (slave_ < 0)
        throw std::runtime_error("cannot open the pseudo-terminal");
    termios tio;
    tcgetattr(slave_, &tio);
    // Without raw mode the terminal would echo each reply back to the master, where it would be
    // taken for command text.
    cfmakeraw(&tio);
    tcsetattr(slave_, TCSANOW, &tio);
    setenv("TARSIMEL_COM1", device_.c_str(), 1);
    thread_ = std::thread([this] { serve(); });
}

pty_robot::~pty_robot()
{
    hang_up();
    unsetenv("TARSIMEL_COM1");
    close(slave_);
}

void pty_robot::hang_up()
{
    stop_ = true;
    // Lets the destructor repeat a hang_up() that the test has already made.
    if (thread_.joinable())
        thread_.join();
    if (master_ >= 0)
        close(master_);
    master_ = -1;
}

std::vector<std::string> pty_robot::commands()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return commands_;
}

void pty_robot::clear_commands()
{
    std::lock_guard<std::mutex> guard(mutex_);
    commands_.clear();
}

void pty_robot::set_script(script answer)
{
    std::lock_guard<std::mutex> guard(mutex_);
    answer_ = std::move(answer);
}

void pty_robot::serve()
{
    // Kept across reads, as a command may arrive in pieces.
    std::string line;
    while (!stop_) {
        pollfd p = {master_, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN))
            continue;
        char buf[256];
        ssize_t got = read(master_, buf, sizeof buf);
        for (ssize_t i = 0; i < got; ++i) {
            if (buf[i] != '\r') {
                line += buf[i];
                continue;
            }
            std::string reply;
            {
                // The lock also spans the script's call, so a script that calls commands() or
                // set_script() would deadlock.
                std::lock_guard<std::mutex> guard(mutex_);
                commands_.push_back(line);
                reply = answer_(line);
            }
            line.clear();
            size_t done = 0;
            while (done < reply.size()) {
                ssize_t w = write(master_, reply.data() + done, reply.size() - done);
                if (w <= 0)
                    break;
                done += static_cast<size_t>(w);
            }
        }
    }
}

std::string healthy_reply(const robot_readings& r, const std::string& command)
{
    // The exact "T,1,G" has to be tested before the prefix "T,1,", which would swallow it.
    std::string body;
    if (command.rfind("A,", 0) == 0)
        body = "a";
    else if (command.rfind("D,", 0) == 0)
        body = "d";
    else if (command == "N")
        body = r.n;
    else if (command == "O")
        body = r.o;
    else if (command == "T,2,S")
        body = r.camera;
    else if (command == "T,2,P")
        body = r.peak;
    else if (command == "I,5")
        body = r.ground;
    else if (command == "T,1,G")
        body = r.barrier;
    else if (command.rfind("T,1,", 0) == 0)
        body = "t,1";
    else if (command == "E")
        body = r.speeds;
    else
        body = "z";
    return body.empty() ? std::string() : body + "\n";
}
