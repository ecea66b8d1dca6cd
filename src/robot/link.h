// The real robot over its serial line: the link state, the exchange of one
// command line and one reply line, and every robot command the program
// sends, with the parsing and scaling of the replies into the individual
// record and the input vector.
//
// Commands are ASCII lines ending in a carriage return; replies are read up
// to and including the first line feed, at most 500 characters. A reply that
// does not match its pattern leaves the reading it carries at its previous
// value; nothing is read past the reply.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "core/params.h"
#include "net/individual.h"
#include "robot/serial_port.h"
#include "sim/arena.h"

constexpr int reply_limit = 500; // characters of one reply
constexpr int reply_capacity = reply_limit + 1;

struct robot_link {
    // Opened by the first open_link and kept until the program ends. A test
    // may install its own port before that call.
    std::unique_ptr<serial_port> port;
    int camera_missing = 0;  // 1 once the robot left a camera request unanswered
    int gripper_missing = 0; // 1 once the robot left a gripper request unanswered

    // One exchange at a time: the worker and the window thread share the line.
    std::mutex lock;

    int char_timeout_ms = 100;   // longest pause between two reply characters
    int reply_timeout_ms = 2000; // longest wait for a whole reply
    double wait_scale = 1.0;     // multiplies the movement pauses; tests shrink it

    // A robot that has not answered for silence_warning_ms is reported once,
    // and again when it answers; the port's name comes from open_link. A
    // reply answers when it is a whole line that begins with the command's
    // letter in lower case: silence, garbage and lines without their line
    // feed are no answer.
    int silence_warning_ms = 3000;
    char port_name[8] = "";
    long silent_since_ms = -1; // when the unanswered exchanges began; -1: answering
    bool silence_reported = false;

    // The run's stop request, when the link serves one: a stop cuts the wait
    // for a reply and the movement pauses short, so that a silent robot
    // does not hold the run. Null: no stop to watch.
    const std::atomic<int>* stop_requested = nullptr;
};

// Whether a stop has been requested of the run the link serves.
bool link_stopping(const robot_link& link);

// Waits ms milliseconds (times wait_scale) for the robot to move; a stop
// request ends the wait.
void link_wait(const robot_link& link, int ms);

// Opens the port chosen by comport ("COM1" for 1, "COM2" otherwise) at
// baudrate the first time, purges it on every call and checks that the robot
// answers "A,3800,800,100\r" with a reply beginning with 'a'. A port that
// cannot be opened or a robot that does not answer is fatal. Returns 0.
int open_link(robot_link& link, const params& par);

// Writes command and reads one reply into reply (reply_size >= 501 for a full
// reply; always terminated). 0: a line was received (the line feed is kept);
// -1: no character came in time (reply holds what came); 1: 500 characters
// without a line feed (the rest stays in the port for the next reply).
// When the robot has not answered for silence_warning_ms, one warning names
// the port, its device and what came instead; another says when the robot
// answers again. A line that fails (hung up, a read or write error) is fatal:
// the error names the device and the system's reason.
int robot_exchange(robot_link& link, const char* command, char* reply, int reply_size);

// Reads every sensor of the robot into the record of population p and fills
// the arena's input vector in the real robot's layout; noise draws from the
// arena's generator.
void robot_read_sensors(robot_link& link, arena& a, int p, const params& par);

// Wheel speeds from the effective outputs 0 (left) and 1 (right), in [0, 1].
void robot_set_speed(robot_link& link, const individual& ind, float left, float right);

// Gripper open, arm raised; with its pauses.
void robot_gripper_init(robot_link& link);

// One gripper step from the effective outputs 2 (pickup) and 3 (release):
// picks up on a rising pickup output, releases while release is high.
void robot_gripper(robot_link& link, individual& ind, float pickup, float release);

// Stops both wheels; the result of the exchange.
int robot_stop(robot_link& link);

// Drives the robot elsewhere with a fixed obstacle-avoiding controller for
// steps steps, leaving early when stop_requested is set.
void robot_wander(robot_link& link, int steps, const std::atomic<int>& stop_requested);

// The wheel speed of one effective output: outputs 0..1 give -10..10, or
// -5..5 with fitness function 10.
int robot_speed_step(float output, int ffunction);

// camera_contrast of 32 camera values.
double camera_contrast_of(const float* camera_act);

// Reads a reply with a pattern of literal characters, "\n" (skips any white
// space) and "%d" (skips white space, then an optional sign and digits).
// Returns the numbers stored in values (at most max_values); stops at the
// first mismatch, never past the reply's terminator.
int parse_reply(const char* reply, const char* pattern, int* values, int max_values);
