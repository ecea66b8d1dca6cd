// The serial port behind the robot link: open by name with the line
// settings, write, read one byte with a time-out, purge. The link never
// calls the operating system's serial calls itself.
#pragma once

#include <memory>

// Line settings of the robot's serial line.
struct serial_settings {
    int speed = 38400; // bits per second
    int data_bits = 8;
    int stop_bits = 2;
    int parity = 0;        // none
    int interval_ms = 100; // longest pause between two received characters
};

struct serial_port {
    virtual ~serial_port() = default;

    // Opens the device of a port name ("COM1", "COM2") and applies the
    // settings. 0 when done; -1 with a short reason otherwise.
    virtual int open(const char* name, const serial_settings& settings, char* reason, int reason_size) = 0;
    virtual bool is_open() const = 0;

    // Writes n bytes, waiting at most timeout_ms for room. Bytes written, or
    // -1 when the line failed (error() tells why).
    virtual int write(const char* data, int n, int timeout_ms) = 0;

    // Waits at most timeout_ms for one byte: 1 and the byte, 0 when none came
    // in that time, -1 when the line failed: hung up (the device gone, the
    // other end of a pseudo-terminal closed) or a read error.
    virtual int read_byte(char& c, int timeout_ms) = 0;

    // The system's error number of the last failure (EIO for a hang-up).
    virtual int error() const { return 0; }

    // Discards what waits in the receive and transmit buffers.
    virtual void purge() = 0;

    // The speed the line actually runs at (the nearest supported one).
    virtual int speed() const = 0;
};

// The POSIX termios implementation.
std::unique_ptr<serial_port> make_posix_serial_port();

// Device path of a port name: "COM1" is /dev/ttyS0 and "COM2" /dev/ttyS1,
// unless the environment variable TARSIMEL_COM1 or TARSIMEL_COM2 names
// another device. 0, or -1 for an unknown name or a path too long.
int serial_device_path(const char* name, char* path, int path_size);

// The supported line speed nearest to a requested one.
int nearest_serial_speed(int speed);
