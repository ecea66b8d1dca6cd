// tarsimel-robot: the robot stand-in on a pseudo-terminal. The protocol,
// the model and the options are described in robot/standin.h.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "robot/standin.h"

namespace {

// Set by SIGINT and SIGTERM; the serving loop polls it.
volatile std::sig_atomic_t stop_signal = 0;

extern "C" void on_signal(int) { stop_signal = 1; }

void make_raw(int fd)
{
    termios tio;
    if (tcgetattr(fd, &tio) != 0)
        return;
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &tio);
}

} // namespace

int main(int argc, char** argv)
{
    auto s = std::make_unique<standin>();
    char message[600];
    int parsed = parse_standin_options(argc, argv, s->opt, stdout, message, sizeof message);
    if (parsed == 1)
        return 0;
    if (parsed < 0) {
        std::fprintf(stderr, "tarsimel-robot: %s\n", message);
        return 2;
    }
    standin_load(*s);

    FILE* log = nullptr;
    if (s->opt.log[0]) {
        log = std::fopen(s->opt.log, "w");
        if (!log) {
            std::fprintf(stderr, "tarsimel-robot: cannot write %s: %s\n", s->opt.log, std::strerror(errno));
            return 1;
        }
    }

    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::fprintf(stderr, "tarsimel-robot: cannot open a pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    const char* name = ptsname(master);
    if (!name) {
        std::fprintf(stderr, "tarsimel-robot: no pseudo-terminal name: %s\n", std::strerror(errno));
        return 1;
    }
    char device[512];
    std::snprintf(device, sizeof device, "%s", name);
    // Holding the device open keeps the line up between two clients.
    int slave = open(device, O_RDWR | O_NOCTTY);
    if (slave < 0) {
        std::fprintf(stderr, "tarsimel-robot: cannot open %s: %s\n", device, std::strerror(errno));
        return 1;
    }
    make_raw(slave);

    if (s->opt.link[0]) {
        unlink(s->opt.link);
        if (symlink(device, s->opt.link) != 0) {
            std::fprintf(stderr, "tarsimel-robot: cannot link %s: %s\n", s->opt.link, std::strerror(errno));
            return 1;
        }
    }

    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);

    std::printf("%s\n", device);
    std::fflush(stdout);

    int result = standin_serve(*s, master, log, &stop_signal);
    if (s->opt.link[0])
        unlink(s->opt.link);
    if (log)
        std::fclose(log);
    close(slave);
    close(master);
    if (result != 0) {
        std::fprintf(stderr, "tarsimel-robot: the pseudo-terminal failed: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}
