// tarsimel-robot: the robot stand-in on a pseudo-terminal. The protocol,
// the model and the options are described in robot/standin.h.
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/messages.h"
#include "robot/standin.h"

namespace {

// Set by SIGINT and SIGTERM; the serving loop polls it.
volatile std::sig_atomic_t stop_signal = 0;

extern "C" void on_signal(int) { stop_signal = 1; }

// Echo left on would send the robot's own replies back to the master as if a client had typed
// them, and line mode would hold input until a newline.
void make_raw(int fd)
{
    termios tio;
    if (tcgetattr(fd, &tio) != 0)
        return;
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    // With 1 and 0 a read waits without a time limit until at least one byte is there.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &tio);
}

// True while path is still the link made to device.
bool links_to(const char* path, const char* device)
{
    char target[512];
    // readlink writes no terminating null, so one byte is kept free for it.
    ssize_t n = readlink(path, target, sizeof target - 1);
    if (n < 0)
        return false;
    target[n] = '\0';
    return std::strcmp(target, device) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    auto s = std::make_unique<standin>();
    char message[600];
    int parsed = parse_standin_options(argc, argv, s->opt, stdout, message, sizeof message);
    if (parsed == 1)
        return 0;
    // A negative result is a bad command line and exits with 2; 1 has already left with success.
    if (parsed < 0) {
        std::fprintf(stderr, "tarsimel-robot: %s\n", message);
        return 2;
    }
    standin_load(*s);

    FILE* log = nullptr;
    if (s->opt.log[0]) {
        log = std::fopen(s->opt.log, "w");
        if (!log)
            show_errorf("cannot write %s: %s", s->opt.log, std::strerror(errno));
    }

    // grantpt and unlockpt must succeed before the device side can be opened.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        show_errorf("cannot open a pseudo-terminal: %s", std::strerror(errno));
    const char* name = ptsname(master);
    if (!name)
        show_errorf("no pseudo-terminal name: %s", std::strerror(errno));
    char device[512];
    // ptsname returns static storage that a later call may overwrite, so the name is copied for
    // use until the clean-up.
    std::snprintf(device, sizeof device, "%s", name);
    // Holding the device open keeps the line up between two clients.
    int slave = open(device, O_RDWR | O_NOCTTY);
    if (slave < 0)
        show_errorf("cannot open %s: %s", device, std::strerror(errno));
    make_raw(slave);

    if (s->opt.link[0]) {
        // Only an old link is replaced, never a file.
        struct stat st;
        // lstat sees the link itself, so a dangling link left by an earlier run is found and
        // replaced too.
        if (lstat(s->opt.link, &st) == 0) {
            if (!S_ISLNK(st.st_mode))
                show_errorf("%s exists and is not a symbolic link", s->opt.link);
            unlink(s->opt.link);
        }
        if (symlink(device, s->opt.link) != 0)
            show_errorf("cannot link %s: %s", s->opt.link, std::strerror(errno));
    }

    struct sigaction sa;
    // Zeroed flags leave SA_RESTART off, so a signal interrupts a blocking read instead of
    // resuming it.
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);

    std::printf("%s\n", device);
    // Into a pipe stdout is fully buffered; without the flush a waiting script would not see the
    // name while the robot serves.
    std::fflush(stdout);

    int result = standin_serve(*s, master, log, &stop_signal);
    // Saved at once, since the clean-up calls below may overwrite errno.
    int failure = errno;
    // A later instance may have pointed the link at its own device; that link stays.
    if (s->opt.link[0] && links_to(s->opt.link, device))
        unlink(s->opt.link);
    if (log)
        std::fclose(log);
    close(slave);
    close(master);
    if (result != 0)
        show_errorf("the pseudo-terminal failed: %s", std::strerror(failure));
    return 0;
}
