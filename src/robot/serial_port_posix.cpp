#include "robot/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct speed_code {
    int speed;
    speed_t code;
};

const speed_code speed_codes[] = {
    {1200, B1200},   {2400, B2400},   {4800, B4800},   {9600, B9600},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
};

speed_t speed_to_code(int speed)
{
    for (const speed_code& s : speed_codes)
        if (s.speed == speed)
            return s.code;
    return B38400;
}

long now_ms()
{
    using namespace std::chrono;
    return static_cast<long>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

struct posix_serial_port : serial_port {
    int fd = -1;
    int line_speed = 0;
    int last_error = 0;

    // A line that cannot be used any more: every later call would fail at
    // once, so it is reported instead of read again.
    int failed(int errnum)
    {
        last_error = errnum;
        return -1;
    }

    ~posix_serial_port() override
    {
        if (fd >= 0)
            ::close(fd);
    }

    int open(const char* name, const serial_settings& settings, char* reason, int reason_size) override
    {
        char path[512];
        if (serial_device_path(name, path, sizeof path) != 0) {
            std::snprintf(reason, reason_size, "no device for the port %s", name);
            return -1;
        }
        // Non-blocking, so that a line without carrier cannot hold the open;
        // reads and writes wait through poll.
        int f = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (f < 0) {
            std::snprintf(reason, reason_size, "%s: %s", path, std::strerror(errno));
            return -1;
        }
        termios tio;
        if (tcgetattr(f, &tio) != 0) {
            std::snprintf(reason, reason_size, "%s: not a serial device (%s)", path, std::strerror(errno));
            ::close(f);
            return -1;
        }

        // Raw bytes both ways: no echo, no line editing, no translation.
        tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                                              IXANY | INPCK);
        tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        // 8 data bits, no parity, 2 stop bits; no hardware flow control;
        // modem lines ignored and left alone on close.
        tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CRTSCTS | HUPCL | CSTOPB);
        tio.c_cflag |= CS8 | CLOCAL | CREAD;
        if (settings.stop_bits == 2)
            tio.c_cflag |= CSTOPB;
        // A read gives up after the interval without a character.
        int tenths = (settings.interval_ms + 99) / 100;
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = static_cast<cc_t>(tenths < 1 ? 1 : (tenths > 255 ? 255 : tenths));

        int chosen = nearest_serial_speed(settings.speed);
        speed_t code = speed_to_code(chosen);
        if (cfsetispeed(&tio, code) != 0 || cfsetospeed(&tio, code) != 0 || tcsetattr(f, TCSANOW, &tio) != 0) {
            std::snprintf(reason, reason_size, "%s: cannot set the line (%s)", path, std::strerror(errno));
            ::close(f);
            return -1;
        }
        fd = f;
        line_speed = chosen;
        return 0;
    }

    bool is_open() const override { return fd >= 0; }

    int write(const char* data, int n, int timeout_ms) override
    {
        if (fd < 0)
            return 0;
        long deadline = now_ms() + timeout_ms;
        int done = 0;
        while (done < n) {
            ssize_t w = ::write(fd, data + done, static_cast<size_t>(n - done));
            if (w > 0) {
                done += static_cast<int>(w);
                continue;
            }
            if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return failed(errno);
            long left = deadline - now_ms();
            if (left <= 0)
                break;
            pollfd p = {fd, POLLOUT, 0};
            if (::poll(&p, 1, static_cast<int>(left)) > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
                return failed(p.revents & POLLNVAL ? EBADF : EIO);
        }
        return done;
    }

    int read_byte(char& c, int timeout_ms) override
    {
        if (fd < 0)
            return 0;
        long deadline = now_ms() + timeout_ms;
        bool readable = false;
        for (;;) {
            ssize_t r = ::read(fd, &c, 1);
            if (r == 1)
                return 1;
            if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return failed(errno);
            // Nothing to read from a line that poll called readable: the
            // end of file of a line hung up. The system answers EIO to
            // every write on it.
            if (r == 0 && readable)
                return failed(EIO);
            long left = deadline - now_ms();
            if (left <= 0)
                return 0;
            pollfd p = {fd, POLLIN, 0};
            int ready = ::poll(&p, 1, static_cast<int>(left));
            readable = false;
            if (ready <= 0)
                continue;
            if (p.revents & POLLNVAL)
                return failed(EBADF);
            // Bytes that came before a hang-up are still read.
            if (p.revents & POLLIN)
                readable = true;
            else if (p.revents & (POLLERR | POLLHUP))
                return failed(EIO);
        }
    }

    void purge() override
    {
        if (fd >= 0)
            tcflush(fd, TCIOFLUSH);
    }

    int speed() const override { return line_speed; }

    int error() const override { return last_error; }
};

} // namespace

std::unique_ptr<serial_port> make_posix_serial_port() { return std::make_unique<posix_serial_port>(); }

int serial_device_path(const char* name, char* path, int path_size)
{
    const char* variable = nullptr;
    const char* fallback = nullptr;
    if (std::strcmp(name, "COM1") == 0) {
        variable = "TARSIMEL_COM1";
        fallback = "/dev/ttyS0";
    } else if (std::strcmp(name, "COM2") == 0) {
        variable = "TARSIMEL_COM2";
        fallback = "/dev/ttyS1";
    } else {
        return -1;
    }
    // The variable holds a device path, taken as it is.
    const char* chosen = std::getenv(variable);
    if (!chosen || chosen[0] == '\0')
        chosen = fallback;
    if (static_cast<int>(std::strlen(chosen)) >= path_size)
        return -1;
    std::strcpy(path, chosen);
    return 0;
}

int nearest_serial_speed(int speed)
{
    int best = speed_codes[0].speed;
    long best_gap = -1;
    for (const speed_code& s : speed_codes) {
        long gap = std::labs(static_cast<long>(s.speed) - speed);
        if (best_gap < 0 || gap < best_gap) {
            best = s.speed;
            best_gap = gap;
        }
    }
    return best;
}
