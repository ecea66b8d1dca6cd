/*
 * Drives a robot over a serial line with short text commands and turns its replies into the
 * network's input vector. Commands pass through robot_exchange, which holds the link's lock for
 * one command and its reply; parse_reply then picks the numbers out. open_link must come first,
 * since an exchange on a closed port returns -1 with an empty reply. In a control cycle
 * robot_read_sensors fills the individual and the inputs, and robot_set_speed and robot_gripper
 * turn outputs into commands. The link carries the state that outlives a call: when a silence
 * began, whether it was reported, and which modules are missing.
 */
#include "robot/link.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/messages.h"
#include "core/random.h"
#include "sim/inputs.h"

namespace {

// Milliseconds on the steady clock, so a change of the system time does not disturb deadlines.
// Only differences between two readings mean anything.
long now_ms()
{
    using namespace std::chrono;
    return static_cast<long>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// How often a wait looks at the stop request.
constexpr int stop_poll_ms = 100;

// What was wrong with an exchange's reply.
enum link_fault { fault_none = 0, fault_silent, fault_garbled, fault_no_line_feed };

// A command whose reply is not looked at.
void send(robot_link& link, const char* command)
{
    // The reply is still read to its end, so that it is not left in the line for the next command
    // to take as its own.
    char reply[reply_capacity];
    robot_exchange(link, command, reply, sizeof reply);
}

float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Maps v in 0..1 to a whole step from -offset to k - offset. With k 20 and offset 10, 0.73 gives
// 14.6, rounded to 15, so step 5; 0.125 gives exactly 2.5, which stays at 2, so step -8.
int speed_step(double v, int k, int offset)
{
    double kv = k * v;
    int n = static_cast<int>(kv);
    // Round up only when the fraction is above one half.
    if ((kv - n) * 10.0 > 5.0)
        n = n + 1;
    return n - offset;
}

// Built once, on the first call, with one %d per receptor. The text takes 6 + 3 * 32 = 102
// characters and its terminator, within the 104 of the buffer.
const char* camera_pattern()
{
    static const char* pattern = [] {
        static char text[8 + 3 * camera_receptors];
        std::strcpy(text, "\nt,2,s");
        for (int k = 0; k < camera_receptors; ++k)
            std::strcat(text, ",%d");
        return text;
    }();
    return pattern;
}

} // namespace

// A link without a stop flag (null pointer) never counts as stopping.
bool link_stopping(const robot_link& link) { return link.stop_requested && link.stop_requested->load() != 0; }

// Waits ms scaled by wait_scale: 2000 at a scale of 0.5 lasts one second, and a scale of 0 returns
// at once. The sleep is cut into pieces of at most stop_poll_ms, so a stop request ends the wait
// within about that time.
void link_wait(const robot_link& link, int ms)
{
    using namespace std::chrono;
    const double us = ms * link.wait_scale * 1000.0;
    if (us < 1.0)
        return;
    const auto until = steady_clock::now() + microseconds(static_cast<long>(us));
    for (;;) {
        if (link_stopping(link))
            return;
        const auto now = steady_clock::now();
        if (now >= until)
            return;
        std::this_thread::sleep_for(std::min<steady_clock::duration>(until - now, milliseconds(stop_poll_ms)));
    }
}

// A small sscanf: white space in the pattern matches any run of it, even none, %d reads an
// integer, and other characters must be equal. Returns how many values were stored before the
// first mismatch, so callers must compare the count with the one they need: "\nn,%d,%d" on
// "n,12,x" stores 12 and returns 1. Text after the end of the pattern is ignored.
int parse_reply(const char* reply, const char* pattern, int* values, int max_values)
{
    const char* s = reply;
    int count = 0;
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    for (const char* f = pattern; *f;) {
        if (blank(*f)) {
            while (blank(*s))
                ++s;
            ++f;
            continue;
        }
        if (f[0] == '%' && f[1] == 'd') {
            if (count >= max_values)
                return count;
            while (blank(*s))
                ++s;
            const char* q = s;
            bool negative = false;
            if (*q == '+' || *q == '-') {
                negative = *q == '-';
                ++q;
            }
            if (!digit(*q))
                return count;
            long long v = 0;
            // Digits past the int range are consumed but no longer added, so v cannot overflow
            // however long the number is: 99999999999 stops growing at 9999999999 and is then
            // clamped to INT_MAX.
            while (digit(*q)) {
                if (v <= static_cast<long long>(INT_MAX) + 1)
                    v = v * 10 + (*q - '0');
                ++q;
            }
            if (negative)
                v = -v;
            if (v > INT_MAX)
                v = INT_MAX;
            if (v < INT_MIN)
                v = INT_MIN;
            values[count++] = static_cast<int>(v);
            s = q;
            f += 2;
            continue;
        }
        if (*s != *f)
            return count;
        ++s;
        ++f;
    }
    return count;
}

// A comport other than 1 selects COM2. Failures go through show_error and the return value is 0,
// so it tells the caller nothing.
int open_link(robot_link& link, const params& par)
{
    show_status("I am trying to open the serial port connection");
    const char* name = par.comport == 1 ? "COM1" : "COM2";
    std::snprintf(link.port_name, sizeof link.port_name, "%s", name);
    const int speed = par.baudrate;
    int chosen = speed;
    {
        std::lock_guard<std::mutex> guard(link.lock);
        if (!link.port)
            link.port = make_posix_serial_port();
        // The port is opened once; a new comport or baudrate needs a restart.
        if (!link.port->is_open()) {
            serial_settings settings;
            settings.speed = speed;
            settings.interval_ms = link.char_timeout_ms;
            char reason[640];
            if (link.port->open(name, settings, reason, sizeof reason) != 0) {
                show_status(reason);
                show_error("unable to open the serial port", reason);
            }
            chosen = link.port->speed();
            // Cleared only when the port is newly opened: a module found missing is not asked for
            // again while the port stays open.
            link.camera_missing = 0;
            link.gripper_missing = 0;
        }
        link.port->purge();
    }
    // Outside the lock: a message box may wait for the user.
    if (chosen != speed)
        show_warningf("serial speed %d is not supported, using %d", speed, chosen);
    show_status("serial connection successfully opened");

    char reply[reply_capacity];
    // The first exchange doubles as a test of the link. Silence leaves the reply empty, so it
    // fails the check for 'a' just as a wrong letter does.
    robot_exchange(link, "A,3800,800,100\r", reply, sizeof reply);
    if (reply[0] != 'a')
        show_error("serial link not active");
    return 0;
}

namespace {

// exchange_locked's result when the line failed.
constexpr int line_failed = -2;

// One exchange under the link's lock; got_any: whether any character came.
int exchange_locked(robot_link& link, const char* command, char* reply, int reply_size, bool& got_any)
{
    // Results: 0 for a whole line, 1 when limit characters came without a line feed, -1 when the
    // port is closed or time ran out, line_failed when the port reported an error. What was read
    // so far stays in reply, terminated.
    got_any = false;
    reply[0] = '\0';
    if (!link.port || !link.port->is_open())
        return -1;

    // A silent robot costs at most reply_timeout_ms per exchange. Once a stop
    // is requested a reply gets one character interval: the commands still
    // go out (the last stops the wheels) and a robot that answers stays in
    // step, but a silent one does not hold the run.
    const long started = now_ms();
    long deadline = started + link.reply_timeout_ms;
    bool cut = false;
    // Acts once at most and only brings the deadline forward. With a character interval of 100 ms,
    // a deadline 900 ms away moves to 100 ms from now, while one 40 ms away stays.
    auto cut_short = [&] {
        if (cut || !link_stopping(link))
            return;
        cut = true;
        const long end = now_ms() + link.char_timeout_ms;
        if (end < deadline)
            deadline = end;
    };
    cut_short();
    // Writing and reading share one deadline, so a slow write leaves less time for the reply. A
    // stop already requested has shortened it by now.
    const long write_left = deadline - started;
    if (link.port->write(command, static_cast<int>(std::strlen(command)),
                         static_cast<int>(write_left > 0 ? write_left : 0)) < 0)
        return line_failed;

    // Keeps one place for the terminator: with a 64-byte buffer and a larger reply_limit, at most
    // 63 characters are stored and index 63 holds the zero.
    const int limit = reply_size - 1 < reply_limit ? reply_size - 1 : reply_limit;
    int n = 0;
    for (;;) {
        cut_short();
        // The deadline does not end the loop by itself. It brings the wait down to 0, and a read
        // that then returns nothing ends the exchange.
        long left = deadline - now_ms();
        if (left < 0)
            left = 0;
        // The first character may take the whole reply time, looked at in
        // slices while a stop may come; later ones follow within the
        // interval.
        const bool slice = n == 0 && link.stop_requested && !cut && left > stop_poll_ms;
        int wait;
        if (n == 0)
            wait = slice ? stop_poll_ms : static_cast<int>(left);
        else
            wait = left < link.char_timeout_ms ? static_cast<int>(left) : link.char_timeout_ms;
        char c;
        const int got = link.port->read_byte(c, wait);
        if (got < 0) {
            reply[n] = '\0';
            return line_failed;
        }
        if (got == 0) {
            // Only a slice ran out, not the reply time. The next round looks at the stop request
            // again and may shorten the deadline.
            if (slice)
                continue;
            reply[n] = '\0';
            return -1;
        }
        got_any = true;
        reply[n] = c;
        if (c == '\n') {
            reply[n + 1] = '\0';
            return 0;
        }
        n = n + 1;
        if (n >= limit) {
            reply[n] = '\0';
            return 1;
        }
    }
}

// What a reply to command lacks: a reply answers when it is a whole line
// whose first letter is the command's in lower case (white space before it
// is skipped, as the reply patterns skip it).
int reply_fault(const char* command, const char* reply, int result, bool got_any)
{
    // Must be tested before the result: -1 stands both for silence and for a line that broke off,
    // and only got_any tells them apart.
    if (!got_any)
        return fault_silent;
    if (result != 0)
        return fault_no_line_feed;
    const char* r = reply;
    while (*r && std::isspace(static_cast<unsigned char>(*r)))
        ++r;
    // Only the first letter is compared: "N\r" needs a reply starting with n, and any t line
    // answers a T command. An empty line ends at the terminator and so counts as garbled.
    const int letter = std::tolower(static_cast<unsigned char>(command[0]));
    return *r == letter ? fault_none : fault_garbled;
}

// "PATH: REASON" for the port's device, naming where the path came from.
void silence_detail(const robot_link& link, const char* reason, char* detail, size_t size)
{
    char path[512];
    // Without a device path the port's own name is shown instead.
    if (serial_device_path(link.port_name, path, sizeof path) != 0)
        std::snprintf(path, sizeof path, "%s", link.port_name);
    char variable[32];
    std::snprintf(variable, sizeof variable, "TARSIMEL_%s", link.port_name);
    // For COM1 the variable is TARSIMEL_COM1. Being set is enough here, even to an empty value; it
    // only chooses the wording.
    if (std::getenv(variable))
        std::snprintf(detail, size, "%s: %s (%s)", path, reason, variable);
    else
        std::snprintf(detail, size, "%s: %s (the default of %s; %s names another device)", path, reason, link.port_name,
                      variable);
}

} // namespace

// Sends one command and reads its reply under the lock, so exchanges of two threads cannot mix. It
// also keeps the record of silences; what is to be reported is collected in locals and shown after
// the lock is released. Returns 0 for a whole line, 1 for one cut at the limit, -1 otherwise.
int robot_exchange(robot_link& link, const char* command, char* reply, int reply_size)
{
    if (reply_size <= 0)
        return -1;
    // Cleared before any early return, because callers look at the reply without checking the
    // result.
    reply[0] = '\0';
    int result;
    long silent_ms = 0;
    int fault = fault_none;
    int line_error = 0;
    bool report_silence = false, report_back = false;
    {
        std::lock_guard<std::mutex> guard(link.lock);
        if (!link.port || !link.port->is_open())
            return -1;
        const long started = now_ms();
        bool got_any = false;
        result = exchange_locked(link, command, reply, reply_size, got_any);
        if (result == line_failed) {
            line_error = link.port->error();
            // A failure without an error code still needs a nonzero one, or the test after the
            // lock would miss it.
            if (line_error == 0)
                line_error = EIO;
        } else {
            fault = reply_fault(command, reply, result, got_any);
            if (fault == fault_none) {
                // The first good answer ends a silence. Its return is announced only if the
                // silence was, so short gaps pass without a message.
                report_back = link.silence_reported;
                if (report_back)
                    silent_ms = now_ms() - link.silent_since_ms;
                link.silent_since_ms = -1;
                link.silence_reported = false;
            } else {
                // A silence counts from the start of its first failed exchange; -1 means none is
                // running. Garbled and unfinished replies extend it too. With a silence_warning_ms
                // of 5000 the warning comes at the first failed exchange that ends 5 s or more
                // after that start, and once per silence.
                if (link.silent_since_ms < 0)
                    link.silent_since_ms = started;
                silent_ms = now_ms() - link.silent_since_ms;
                if (!link.silence_reported && silent_ms >= link.silence_warning_ms) {
                    link.silence_reported = true;
                    report_silence = true;
                }
            }
        }
    }
    // Outside the lock: a message box may wait for the user.
    if (line_error != 0) {
        // Every later exchange would fail at once, and a run would go on
        // with frozen readings: the program ends here.
        char text[160], detail[700];
        std::snprintf(text, sizeof text, "the serial link to the robot on %s failed", link.port_name);
        silence_detail(link, std::strerror(line_error), detail, sizeof detail);
        show_error(text, detail);
    }
    if (report_silence || report_back) {
        char text[160], detail[700];
        if (report_silence) {
            // Rounded to the nearest second: 2499 ms reads 2 and 2500 ms reads 3.
            std::snprintf(text, sizeof text, "the robot on %s has not answered for %ld s", link.port_name,
                          (silent_ms + 500) / 1000);
            const char* what = fault == fault_garbled        ? "garbled replies"
                               : fault == fault_no_line_feed ? "replies without a line feed"
                                                             : "no reply";
            silence_detail(link, what, detail, sizeof detail);
        } else {
            std::snprintf(text, sizeof text, "the robot on %s answers again, after %ld s of silence", link.port_name,
                          (silent_ms + 500) / 1000);
            silence_detail(link, "replying", detail, sizeof detail);
        }
        show_warning(text, detail);
    }
    if (result == line_failed)
        result = -1;
    return result;
}

// Asks for the sensors one exchange after another, stores the readings in individual p, adds
// noise, then writes a.inputs. The order of the put calls decides which input unit gets which
// value, so changing it changes what the network's weights act on.
void robot_read_sensors(robot_link& link, arena& a, int p, const params& par)
{
    individual& ind = a.pind[p];
    char reply[reply_capacity];
    int v[camera_receptors];

    // Each reading keeps its previous value when its reply does not match.
    robot_exchange(link, "N\r", reply, sizeof reply);
    // All eight or none: a short reply may have filled part of v, so nothing is copied unless the
    // count is 8. A raw 512 becomes 0.5.
    if (parse_reply(reply, "\nn,%d,%d,%d,%d,%d,%d,%d,%d", v, 8) == 8)
        for (int k = 0; k < 8; ++k)
            ind.ir[k] = clamp01(v[k] / 1024.0f);

    robot_exchange(link, "O\r", reply, sizeof reply);
    if (parse_reply(reply, "\no,%d,%d,%d,%d,%d,%d,%d,%d", v, 8) == 8)
        for (int k = 0; k < 8; ++k)
            ind.light_act[k] = clamp01(v[k] / 1024.0f);

    // Camera: a reply that is not a 't' line means there is no camera module.
    if (link.camera_missing == 0) {
        robot_exchange(link, "T,2,S\r", reply, sizeof reply);
        if (reply[0] == 't') {
            if (parse_reply(reply, camera_pattern(), v, camera_receptors) == camera_receptors)
                for (int k = 0; k < camera_receptors; ++k)
                    ind.camera_act[k] = v[k] / 256.0f;
        } else {
            // An empty reply sets this too. From then on neither camera command is sent, which
            // saves their reply times in every cycle.
            link.camera_missing = 1;
        }
    }
    // Tested again because the block above may just have found the camera missing. The contrast is
    // computed from camera_act even when the peak's reply cannot be read.
    if (link.camera_missing == 0) {
        robot_exchange(link, "T,2,P\r", reply, sizeof reply);
        if (parse_reply(reply, "\nt,2,p,%d", v, 1) == 1)
            ind.camera_peak = v[0];
        ind.camera_contrast = camera_contrast_of(ind.camera_act);
    } else {
        // A contrast of 0 keeps the five-part camera input dark. camera_act is left as it was, and
        // the ncamera inputs still read it.
        ind.camera_peak = 0;
        ind.camera_contrast = 0.0;
    }

    robot_exchange(link, "I,5\r", reply, sizeof reply);
    if (parse_reply(reply, "\ni,%d", v, 1) == 1)
        ind.ground_act = v[0] / 1024.0f;

    if (link.gripper_missing == 0) {
        robot_exchange(link, "T,1,G\r", reply, sizeof reply);
        if (reply[0] == 't') {
            if (parse_reply(reply, "\nt,1,g,%d", v, 1) == 1)
                ind.barrier = v[0] / 256.0f;
        } else {
            link.gripper_missing = 1;
            // A missing gripper reads 0, whereas a 't' line that does not match keeps the last
            // barrier value.
            ind.barrier = 0.0f;
        }
    }

    robot_exchange(link, "E\r", reply, sizeof reply);
    if (parse_reply(reply, "e,%d,%d", v, 2) == 2) {
        // Kept in the robot's own units, not scaled to 0..1 like the other readings.
        ind.speed_left = static_cast<float>(v[0]);
        ind.speed_right = static_cast<float>(v[1]);
    }

    // Noise: 8 draws for the infrared, then 8 for the light sensors.
    for (int k = 0; k < 8; ++k)
        if (ind.ir[k] > 1.0f)
            ind.ir[k] = 1.0f;
    // With noise 0 nothing is drawn and a.rand_state does not advance.
    if (par.noise > 0.0f) {
        for (int k = 0; k < 8; ++k)
            ind.ir[k] = clamp01(static_cast<float>(ind.ir[k] + rand_sym(a.rand_state, par.noise)));
        for (int k = 0; k < 8; ++k)
            ind.light_act[k] = clamp01(static_cast<float>(ind.light_act[k] + rand_sym(a.rand_state, par.noise)));
    }

    // The input vector. Unlike the simulator there is no battery value, and
    // camera5 and camera5b share one block of five.
    input_writer out{a.inputs};
    put_infrared(out, ind);
    put_light(out, ind);
    if (ind.ncamera > 0) {
        // With 16 receptors the step is 2 and receptors 0, 2, ... 14 give eight inputs. The full
        // 32 is a case of its own: 32 / 8 would skip three of every four.
        int step = ind.ncamera == camera_receptors ? 1 : ind.ncamera / 8;
        // Below 8 receptors the step would be 0 and the loop endless.
        if (step < 1)
            step = 1;
        for (int j = 0; j < ind.ncamera && j < camera_receptors; j += step)
            out.put(clamp01(ind.camera_act[j]));
    }
    if (ind.camera5 > 0 || ind.camera5b > 0) {
        // One of five inputs is set by the band the peak falls in: a peak of 30 gives 0, 0, 1, 0,
        // 0. With a contrast of 1.0 or less, or a peak outside 0..63, lit stays -1 and all five
        // are 0.
        int lit = -1;
        if (ind.camera_contrast > 1.0) {
            const int peak = ind.camera_peak;
            if (peak >= 0 && peak <= 12)
                lit = 0;
            else if (peak >= 13 && peak <= 24)
                lit = 1;
            else if (peak >= 25 && peak <= 37)
                lit = 2;
            else if (peak >= 38 && peak <= 50)
                lit = 3;
            else if (peak >= 51 && peak <= 63)
                lit = 4;
        }
        for (int k = 0; k < 5; ++k)
            out.put(k == lit ? 1.0f : 0.0f);
    }
    if (ind.lightbarrier > 0)
        out.put(ind.barrier);
    // The network sees a yes or no: a raw reading of 513 gives 1, while 512 is exactly 0.5 and
    // gives 0.
    if (ind.ground == 1)
        out.put(ind.ground_act > 0.5f ? 1.0f : 0.0f);
    // Any motor memory on the robot feeds the outputs back.
    put_recurrent(out, ind, ind.motmemory > 0, &a.selmodule);
    clear_rest(out, ind);
}

// Outputs in 0..1 become steps -5..5 for ffunction 10 and -10..10 otherwise. An output of 0.5 is
// standstill in both; 0.9 gives 4 or 8.
int robot_speed_step(float output, int ffunction)
{
    if (ffunction == 10)
        return speed_step(output, 10, 5);
    return speed_step(output, 20, 10);
}

void robot_set_speed(robot_link& link, const individual& ind, float left, float right)
{
    char command[48];
    std::snprintf(command, sizeof command, "D,%d,%d\r", robot_speed_step(left, ind.ffunction),
                  robot_speed_step(right, ind.ffunction));
    send(link, command);
}

// After a stop request the waits return at once, but both commands are still sent.
void robot_gripper_init(robot_link& link)
{
    send(link, "T,1,D,0\r");
    link_wait(link, 2000);
    send(link, "T,1,E,160\r");
    link_wait(link, 2000);
}

// Runs a whole pick-up or release before returning, several seconds at full wait_scale.
// ind.carrying selects which of the two may start; after a successful pick-up, a release output
// above 0.7 lets go again in the same call.
void robot_gripper(robot_link& link, individual& ind, float pickup, float release)
{
    // Pick up when the output has just risen above 0.75.
    if (ind.carrying == 0 && pickup > 0.75f && ind.old_pickup <= 0.75f) {
        send(link, "D,0,0\r");
        // Both wheels run at step -10 for 200 ms before the gripper moves, then stop again.
        send(link, "D,-10,-10\r");
        link_wait(link, 200);
        send(link, "D,0,0\r");
        send(link, "T,1,E,250\r");
        link_wait(link, 2000);

        char reply[reply_capacity];
        robot_exchange(link, "T,1,G\r", reply, sizeof reply);
        // An unreadable barrier counts as nothing between the fingers.
        int g = 0;
        int v;
        if (parse_reply(reply, "\nt,1,g,%d", &v, 1) == 1)
            g = v;
        // Compared in raw units, unlike ind.barrier, which is divided by 256. At 125 or below the
        // attempt is given up: carrying stays 0, and the next try needs the output to fall to 0.75
        // or less and rise again.
        if (g <= 125) {
            send(link, "T,1,E,160\r");
        } else {
            send(link, "T,1,D,1\r");
            link_wait(link, 2000);
            send(link, "T,1,E,160\r");
            link_wait(link, 2000);
            ind.carrying = 1;
        }
    }
    // Release reacts to the level of the output, not to a rise.
    if (ind.carrying == 1 && static_cast<double>(release) > 0.7) {
        send(link, "D,0,0\r");
        send(link, "T,1,E,220\r");
        link_wait(link, 2000);
        send(link, "T,1,D,0\r");
        link_wait(link, 2000);
        send(link, "T,1,E,160\r");
        link_wait(link, 2000);
        ind.carrying = 0;
    }
    // Updated last, as the rise test above needs the previous value, and on every call, also while
    // carrying: an output that stays high through a release does not start a new pick-up.
    ind.old_pickup = pickup;
}

// Works after a stop request too, since an exchange then only shortens its waiting. The result
// tells whether a whole line came back.
int robot_stop(robot_link& link)
{
    char reply[reply_capacity];
    return robot_exchange(link, "D,0,0\r", reply, sizeof reply);
}

// Drives by fixed weights on the infrared readings, without a network. Steps 0 to 3 make only
// escape moves and steering starts at step 4. The loop watches the flag passed in, while waits and
// exchanges watch the link's own.
void robot_wander(robot_link& link, int steps, const std::atomic<int>& stop_requested)
{
    send(link, "A,3800,800,100\r");
    char reply[reply_capacity];
    int d[8] = {};
    auto sigma = [](double x) { return 1.0 / (1.0 + std::exp(-x)); };
    for (int i = 0; i < steps; ++i) {
        if (stop_requested.load() != 0)
            break;
        robot_exchange(link, "N\r", reply, sizeof reply);
        int v[8];
        // An unreadable reply leaves d as it was, and d starts at zero.
        if (parse_reply(reply, "\nn,%d,%d,%d,%d,%d,%d,%d,%d", v, 8) == 8)
            for (int k = 0; k < 8; ++k)
                d[k] = v[k];
        const double s01 = (d[0] / 1024.0 + d[1] / 1024.0) * 0.5;
        const double s23 = (d[2] / 1024.0 + d[3] / 1024.0) * 0.5;
        const double s45 = (d[4] / 1024.0 + d[5] / 1024.0) * 0.5;
        const double s67 = (d[6] / 1024.0 + d[7] / 1024.0) * 0.5;

        // Escape moves in the first steps, for a robot that starts stuck.
        if (i < 4) {
            // An average above 0.5 means the pair's raw values add up to more than 1024. The four
            // tests are independent, so one step can make several moves in turn, all judged by the
            // same reading.
            if (s23 > 0.5) {
                send(link, "D,-2,-2\r");
                link_wait(link, 1000);
            }
            if (s67 > 0.5) {
                send(link, "D,2,2\r");
                link_wait(link, 1000);
            }
            if (s01 > 0.5) {
                send(link, "D,-2,2\r");
                link_wait(link, 1000);
            }
            if (s45 > 0.5) {
                send(link, "D,2,-2\r");
                link_wait(link, 1000);
            }
        }
        // With all readings 0 the constants alone remain: l is about 0.725 and r about 0.726,
        // which times 20 round to 14 and 15, so "D,4,5" is sent. Negative weights slow a wheel as
        // their readings grow.
        const double l = sigma(0.8984 * s01 + 0.7188 * s45 - 0.8906 * s67 - 0.0078 * s23 + 0.9688);
        const double r = sigma(-s01 + 0.5 * s67 - 0.9609 * s45 - 0.9688 * s23 + 0.9766);
        if (i >= 4) {
            char command[48];
            std::snprintf(command, sizeof command, "D,%d,%d\r", speed_step(l, 20, 10), speed_step(r, 20, 10));
            send(link, command);
        }
    }
    // Reached after the last step and after a stop alike, so the wheels are told to halt either
    // way.
    send(link, "D,0,0\r");
}

// The mean squared difference of the 31 neighbouring receptor pairs, times 1000. An even picture
// gives 0. One inner receptor 0.125 above the rest gives 2 * 0.015625 / 31 * 1000, about 1.008,
// just over the 1.0 that robot_read_sensors asks for.
double camera_contrast_of(const float* camera_act)
{
    double sum = 0.0;
    for (int k = 0; k + 1 < camera_receptors; ++k) {
        double d = static_cast<double>(camera_act[k]) - camera_act[k + 1];
        sum += d * d;
    }
    return sum * (1.0 / 31.0) * 1000.0;
}
