/*
 * Checks the serial link to the robot by scripting the far end: a pty_robot answers each command
 * from a function, records the commands it gets, and the tests compare that record, the decoded
 * sensor values and the message boxes with what they expect. The first tests need no robot and
 * cover reply parsing, speed rounding and port names. The rest share the link_test fixture, whose
 * robot has to run before the link is opened, because opening sends a command and waits for its
 * answer. Tests then change the `readings` strings between reads to steer the next replies.
 */
#include "robot/link.h"

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pty_robot.h"
#include "core/random.h"
#include "support/support.h"

namespace {

using strings = std::vector<std::string>;

// A link to a scripted robot on COM1, opened with short time-outs.
class link_test : public message_test {
protected:
    // Keeps the tests quick: a silent exchange ends after 300 ms, and a wait scale of 0 removes
    // the pauses around arm and wheel movements. The link stays closed here; a test opens it
    // through start() or start_healthy(), after setting any parameter that the opening reads.
    void SetUp() override
    {
        message_test::SetUp();
        par.comport = 1;
        link.reply_timeout_ms = 300;
        link.wait_scale = 0.0;
        a = std::make_unique<arena>();
        alloc_individuals(a->pind);
    }

    // Starts the robot and opens the link; the open check is not counted.
    void start(pty_robot::script answer)
    {
        // The robot has to be listening before open_link(), which throws if its opening command
        // gets no proper answer.
        robot = std::make_unique<pty_robot>(std::move(answer));
        open_link(link, par);
        robot->clear_commands();
    }

    void start_healthy()
    {
        // The lambda holds `this`, not a copy of the readings, so a test can change a field
        // between two reads and the next reply follows it.
        start([this](const std::string& c) { return healthy_reply(readings, c); });
    }

    // Sets a reading and reads the sensors of population 0 once.
    void read_once() { robot_read_sensors(link, *a, 0, par); }

    params par;
    robot_link link;
    robot_readings readings;
    // Declared after `readings` on purpose: members are destroyed in reverse order, so the robot
    // goes before the strings its script answers from.
    std::unique_ptr<pty_robot> robot;
    std::unique_ptr<arena> a;
};

// Builds the pixel reply without a line feed. Pixels {0, 64} give "t,2,s,0,64"; the count is not
// checked, so callers pass 32 values for a whole picture.
std::string camera_reply(const std::vector<int>& pixels)
{
    std::string text = "t,2,s";
    for (int p : pixels)
        text += "," + std::to_string(p);
    return text;
}

// Pixels with a contrast well above 1 (alternating 0 and 64).
std::vector<int> contrasted()
{
    std::vector<int> p(32);
    for (int k = 0; k < 32; ++k)
        p[k] = k % 2 ? 64 : 0;
    return p;
}

} // namespace

// Each row holds a reply, a pattern, the number of values expected and the values themselves. The
// line feed that opens some patterns matches any run of white space, even an empty one, so "\nn,"
// accepts both "n,1" and "\r\n  n,-5". A pattern without it needs its first letter at the very
// start of the reply.
TEST(parse_reply, follows_formatted_input_rules)
{
    struct row {
        const char* reply;
        const char* pattern;
        int count;
        std::vector<int> values;
    };
    const row rows[] = {
        {"n,1,2,3,4,5,6,7,8\n", "\nn,%d,%d,%d,%d,%d,%d,%d,%d", 8, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"\r\n  n,-5,+7,0,0,0,0,0,0\r\n", "\nn,%d,%d", 2, {-5, 7}},
        {"n, 12,  3", "\nn,%d,%d", 2, {12, 3}}, // %d skips blanks
        {"e,3,-4\n", "e,%d,%d", 2, {3, -4}},
        {" e,3,-4\n", "e,%d,%d", 0, {}},         // no skipping without "\n"
        {"n,1,x,3", "\nn,%d,%d,%d", 1, {1}},     // stops at the mismatch
        {"n,1,2", "\nn,%d,%d,%d,%d", 2, {1, 2}}, // stops at the end
        {"m,1", "\nn,%d", 0, {}},
        {"i,-", "\ni,%d", 0, {}},                     // a sign alone is no number
        {"i,99999999999", "\ni,%d", 1, {2147483647}}, // clamped, not wrapped
        {"i,-99999999999", "\ni,%d", 1, {-2147483647 - 1}},
        {"", "\ni,%d", 0, {}},
    };
    for (const row& r : rows) {
        int v[8] = {};
        ASSERT_EQ(parse_reply(r.reply, r.pattern, v, 8), r.count) << r.reply;
        for (int k = 0; k < r.count; ++k)
            EXPECT_EQ(v[k], r.values[k]) << r.reply << " value " << k;
    }
    // Never more values than room.
    int two[2] = {};
    EXPECT_EQ(parse_reply("n,1,2,3,4", "\nn,%d,%d,%d,%d", two, 2), 2);
}

// An output from 0 to 1 spans -10 to 10, or -5 to 5 when ffunction is 10. So 0.78 gives 0.78 * 20
// - 10 = 5.6 and rounds to 6, 0.76 gives 5.2 and rounds to 5, and 0.525 gives about 0.5, which
// still counts as 0. With ffunction 10, 0.78 gives 2.8 and rounds to 3.
TEST(robot_speed, rounds_fractions_above_one_half)
{
    struct row {
        float out;
        int ffunction;
        int speed;
    };
    const row rows[] = {
        {0.0f, 0, -10}, {1.0f, 0, 10},  {0.5f, 0, 0},   {0.78f, 0, 6}, {0.76f, 0, 5},  {0.525f, 0, 0},
        {0.53f, 0, 1},  {0.78f, 10, 3}, {0.0f, 10, -5}, {1.0f, 10, 5}, {0.56f, 10, 1},
    };
    for (const row& r : rows)
        EXPECT_EQ(robot_speed_step(r.out, r.ffunction), r.speed) << r.out << " ffunction " << r.ffunction;
}

TEST(serial_device, maps_port_names_and_environment)
{
    // The environment overrides the built-in device names, so values inherited from the shell have
    // to go before the defaults can be seen.
    unsetenv("TARSIMEL_COM1");
    unsetenv("TARSIMEL_COM2");
    char path[64];
    ASSERT_EQ(serial_device_path("COM1", path, sizeof path), 0);
    EXPECT_STREQ(path, "/dev/ttyS0");
    ASSERT_EQ(serial_device_path("COM2", path, sizeof path), 0);
    EXPECT_STREQ(path, "/dev/ttyS1");
    setenv("TARSIMEL_COM2", "/dev/ttyUSB0", 1);
    ASSERT_EQ(serial_device_path("COM2", path, sizeof path), 0);
    EXPECT_STREQ(path, "/dev/ttyUSB0");
    // Taken as it is: no expansion.
    setenv("TARSIMEL_COM2", "$HOME/x y", 1);
    ASSERT_EQ(serial_device_path("COM2", path, sizeof path), 0);
    EXPECT_STREQ(path, "$HOME/x y");
    // The environment belongs to the whole process; a value left here would redirect COM2 in later
    // tests too.
    unsetenv("TARSIMEL_COM2");
    EXPECT_EQ(serial_device_path("COM3", path, sizeof path), -1);
    // "/dev/ttyS0" needs 11 bytes with its terminator. A buffer that is too short gives -1, as an
    // unknown port name does, not a shortened path.
    char tiny[4];
    EXPECT_EQ(serial_device_path("COM1", tiny, sizeof tiny), -1);

    EXPECT_EQ(nearest_serial_speed(9600), 9600);
    EXPECT_EQ(nearest_serial_speed(19200), 19200);
    EXPECT_EQ(nearest_serial_speed(38400), 38400);
    // Nearest means the smallest difference: 10000 is 400 from 9600, and 30000 is 8400 from 38400
    // but 10800 from 19200. A speed of 0 ends at 1200.
    EXPECT_EQ(nearest_serial_speed(10000), 9600);
    EXPECT_EQ(nearest_serial_speed(30000), 38400);
    EXPECT_EQ(nearest_serial_speed(0), 1200);
}

// The two status lines frame the opening check, in which the robot answers "a" to the link's first
// command. The test sets no speed, so 38400 is what the parameters hold by default.
TEST_F(link_test, open_passes_on_a_lower_case_a)
{
    start_healthy();
    EXPECT_TRUE(link.port->is_open());
    EXPECT_EQ(link.port->speed(), 38400);
    const strings expected = {"I am trying to open the serial port connection",
                              "serial connection successfully opened"};
    EXPECT_EQ(boxes.statuses, expected);
}

TEST_F(link_test, open_fails_on_any_other_answer_or_silence)
{
    for (std::string answer : {"A\n", "b\n", "\n", ""}) {
        // Each answer needs a fresh link, since a link that already has a port keeps it. The empty
        // answer is the silent robot and costs the full 200 ms.
        robot_link fresh;
        fresh.reply_timeout_ms = 200;
        pty_robot r([answer](const std::string&) { return answer; });
        EXPECT_THROW(open_link(fresh, par), fatal_error) << answer;
        ASSERT_FALSE(boxes.errors.empty());
        EXPECT_EQ(boxes.errors.back(), "serial link not active") << answer;
        // One command in the record shows that a bad answer ends the attempt: the check is not
        // repeated and nothing else is sent.
        EXPECT_EQ(r.commands(), strings{"A,3800,800,100"});
    }
}

TEST_F(link_test, comport_one_is_com1_every_other_value_com2)
{
    pty_robot r([](const std::string&) { return std::string("a\n"); });
    // A path that does not exist makes the choice of COM2 visible as a failure, and keeps the test
    // off the machine's own second serial port.
    setenv("TARSIMEL_COM2", "/nonexistent/tty", 1);
    for (int comport : {1, 0, 2, 3}) {
        robot_link fresh;
        par.comport = comport;
        if (comport == 1) {
            EXPECT_EQ(open_link(fresh, par), 0);
        } else {
            EXPECT_THROW(open_link(fresh, par), fatal_error) << comport;
            EXPECT_EQ(boxes.errors.back(), "unable to open the serial port");
            // The reason names the device.
            EXPECT_NE(boxes.statuses.back().find("/nonexistent/tty"), std::string::npos);
        }
    }
    unsetenv("TARSIMEL_COM2");
}

// A regular file can be opened as a path but takes no terminal settings. The link has to refuse it
// with the same error box as a device that does not exist.
TEST_F(link_test, a_device_that_is_no_terminal_cannot_be_opened)
{
    scoped_temp_dir dir;
    write_file("plain", "");
    setenv("TARSIMEL_COM1", (dir.path() + "/plain").c_str(), 1);
    EXPECT_THROW(open_link(link, par), fatal_error);
    EXPECT_EQ(boxes.errors.back(), "unable to open the serial port");
    unsetenv("TARSIMEL_COM1");
}

// A second open_link() sends the check again but keeps the port object, its speed and what was
// learned about missing modules. Those flags are set by hand here, so that a reset during the
// second call would show.
TEST_F(link_test, opens_once_and_checks_again_on_every_call)
{
    start_healthy();
    link.camera_missing = 1;
    link.gripper_missing = 1;
    serial_port* first = link.port.get();
    par.baudrate = 9600; // takes effect only after a restart
    open_link(link, par);
    EXPECT_EQ(link.port.get(), first);
    EXPECT_EQ(link.port->speed(), 38400);
    EXPECT_EQ(link.camera_missing, 1);
    EXPECT_EQ(link.gripper_missing, 1);
    // start() cleared the record, so this single command comes from the second call.
    EXPECT_EQ(robot->commands(), strings{"A,3800,800,100"});
}

// 20000 is 800 away from 19200 and 18400 away from 38400. The speed is set before the robot starts
// because the port takes it while opening.
TEST_F(link_test, unsupported_speed_uses_the_nearest_with_a_warning)
{
    par.baudrate = 20000;
    start_healthy();
    EXPECT_EQ(link.port->speed(), 19200);
    EXPECT_EQ(take_warnings(), strings{"serial speed 20000 is not supported, using 19200"});
}

// Pins the three results of robot_exchange(): 0 for a whole line, 1 when the buffer fills before
// the line feed, and -1 when the time runs out. On -1 the buffer still holds whatever part of a
// line had arrived.
TEST_F(link_test, exchange_results)
{
    std::string long_line(600, 'x');
    // The y sits at index 500, the first character that does not fit. Finding it at the head of
    // the next reply proves that the cut neither loses nor repeats a character.
    long_line[500] = 'y';
    start([&](const std::string& c) -> std::string {
        if (c == "LONG")
            return long_line + "\n";
        if (c == "PART")
            return "n,1,2";
        if (c == "QUIET")
            return "";
        return c[0] == 'A' ? "a\n" : "ok\n";
    });
    char reply[reply_capacity];

    EXPECT_EQ(robot_exchange(link, "HELLO\r", reply, sizeof reply), 0);
    EXPECT_STREQ(reply, "ok\n");

    // 500 characters, then the rest is the start of the next reply.
    EXPECT_EQ(robot_exchange(link, "LONG\r", reply, sizeof reply), 1);
    EXPECT_EQ(std::string(reply), std::string(500, 'x'));
    EXPECT_EQ(robot_exchange(link, "QUIET\r", reply, sizeof reply), 0);
    EXPECT_EQ(std::string(reply), "y" + std::string(99, 'x') + "\n");

    EXPECT_EQ(robot_exchange(link, "PART\r", reply, sizeof reply), -1);
    EXPECT_STREQ(reply, "n,1,2");
    // The previous exchange already took "n,1,2" out of the port, so a second silence leaves an
    // empty string and not the old text.
    EXPECT_EQ(robot_exchange(link, "QUIET\r", reply, sizeof reply), -1);
    EXPECT_STREQ(reply, "");

    // A small buffer is never overrun.
    char small[8];
    EXPECT_EQ(robot_exchange(link, "LONG\r", small, sizeof small), 1);
    // Eight bytes hold seven characters and the terminator.
    EXPECT_STREQ(small, "xxxxxxx");
    link.port->purge();

    // Commands are sent with a closing carriage return, but the robot records them without it.
    EXPECT_EQ(robot->commands(), (strings{"HELLO", "LONG", "QUIET", "PART", "QUIET", "LONG"}));
}

// A robot that stops answering is reported once, with the port, its device
// and what came instead, however long it goes on, and once more when it is
// back. Garbage and lines without their line feed are no answer either: a
// robot at the wrong speed or with a broken firmware is reported as a silent
// one is.
TEST_F(link_test, a_robot_without_answers_is_reported_once_and_its_return_too)
{
    struct row {
        std::string reply; // to N while the fault lasts
        const char* what;  // on the warning's detail line
    };
    const row rows[] = {
        {"", "no reply"},
        {"#?,garbage,-\n", "garbled replies"},
        {"o,1,2,3,4,5,6,7,8\n", "garbled replies"}, // the reply of another command
        {"n,1,2", "replies without a line feed"},
        {std::string(600, 'n'), "replies without a line feed"},
    };
    // Atomic because the test switches it while the script, run by the robot, reads it.
    std::atomic<bool> faulty{false};
    // The fault's reply is the script's own copy, changed under its lock.
    auto script = [&](const std::string& fault_reply) -> pty_robot::script {
        return [&, fault_reply](const std::string& c) -> std::string {
            return faulty ? fault_reply : healthy_reply(readings, c);
        };
    };
    start(script(""));
    link.reply_timeout_ms = 100;
    // A silent exchange takes about 100 ms, so the first one of a fault stays under the 350 ms
    // limit and must not warn, while a handful of them passes it.
    link.silence_warning_ms = 350;
    char reply[reply_capacity];
    for (const row& r : rows) {
        SCOPED_TRACE(r.what + (": " + r.reply.substr(0, 20)));
        robot->set_script(script(r.reply));
        faulty = true;
        robot_exchange(link, "N\r", reply, sizeof reply);
        EXPECT_TRUE(take_warnings().empty());
        // Past the limit, one warning however long the fault lasts.
        for (int k = 0; k < 40 && boxes.warnings.empty(); ++k) {
            // Garbled replies come back at once, so exchanges alone would not use up the limit.
            // The sleeps do: 40 rounds of 20 ms make 800 ms, well past 350.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            robot_exchange(link, "N\r", reply, sizeof reply);
        }
        // The fault goes on after its warning; these three exchanges must not add a second one to
        // the list.
        for (int k = 0; k < 3; ++k)
            robot_exchange(link, "N\r", reply, sizeof reply);
        strings seen = take_warnings();
        ASSERT_EQ(seen.size(), 1u);
        // Only the start of the text is compared, because the length of the silence that follows
        // it varies from run to run.
        EXPECT_EQ(seen[0].rfind("the robot on COM1 has not answered for ", 0), 0u) << seen[0];
        ASSERT_FALSE(boxes.details.empty());
        EXPECT_EQ(boxes.details.back(), robot->device() + ": " + r.what + " (TARSIMEL_COM1)");

        faulty = false;
        // Faulty replies without a line feed can leave characters in the port. They would stand in
        // front of the first healthy reply and spoil it.
        link.port->purge();
        EXPECT_EQ(robot_exchange(link, "N\r", reply, sizeof reply), 0);
        seen = take_warnings();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].rfind("the robot on COM1 answers again, after ", 0), 0u) << seen[0];
        EXPECT_EQ(boxes.details.back(), robot->device() + ": replying (TARSIMEL_COM1)");
    }

    // A fault shorter than the limit, broken by a whole reply, is no news.
    robot->set_script(script(""));
    faulty = true;
    // Two silent exchanges take about 200 ms, under the limit of 350. The two after the good reply
    // take as long again, so without a restart of the count at that reply the total of 400 ms
    // would raise a warning.
    for (int k = 0; k < 2; ++k)
        robot_exchange(link, "N\r", reply, sizeof reply);
    faulty = false;
    robot_exchange(link, "N\r", reply, sizeof reply);
    faulty = true;
    for (int k = 0; k < 2; ++k)
        robot_exchange(link, "N\r", reply, sizeof reply);
    EXPECT_TRUE(take_warnings().empty());
}

// A robot switched off or unplugged leaves a line on which every read fails
// at once: the first exchange that meets it ends the program, naming the
// device and the system's reason, whatever operation it belongs to.
TEST_F(link_test, a_line_that_hangs_up_is_fatal)
{
    std::atomic<int> stop{0};
    individual ind;
    const std::pair<const char*, std::function<void()>> operations[] = {
        {"exchange",
         [&] {
             char reply[reply_capacity];
             robot_exchange(link, "N\r", reply, sizeof reply);
         }},
        {"read_sensors", [&] { read_once(); }},
        {"set_speed", [&] { robot_set_speed(link, ind, 0.5f, 0.5f); }},
        {"stop", [&] { robot_stop(link); }},
        {"wander", [&] { robot_wander(link, 200, stop); }},
        {"gripper_init", [&] { robot_gripper_init(link); }},
        {"open_link", [&] { open_link(link, par); }},
    };
    for (const auto& op : operations) {
        SCOPED_TRACE(op.first);
        robot.reset();
        // An open link keeps its port, so the old one has to be dropped for the next operation to
        // start on a new line.
        link.port.reset();
        // Cleared so that the check for exactly one error counts this operation alone.
        boxes.errors.clear();
        start_healthy();
        // A normal read first shows that the line worked, so the error below can only come from
        // the hang-up.
        read_once();
        robot->hang_up();
        EXPECT_THROW(op.second(), fatal_error);
        ASSERT_EQ(boxes.errors.size(), 1u);
        EXPECT_EQ(boxes.errors[0], "the serial link to the robot on COM1 failed");
        EXPECT_EQ(boxes.details.back(), robot->device() + ": Input/output error (TARSIMEL_COM1)");
        // A failed line is not counted as a silent robot: the error comes alone, without a silence
        // warning.
        EXPECT_TRUE(take_warnings().empty());
    }
}

// A stop request is seen while the robot is silent: the exchange under way
// gives up, and the commands that follow still go out (the last one stops
// the wheels) without waiting for replies that will not come. The movement
// pauses end too.
TEST_F(link_test, a_stop_cuts_the_waits_short)
{
    std::atomic<bool> quiet{false};
    start([&](const std::string& c) { return quiet ? std::string() : healthy_reply(readings, c); });
    std::atomic<int> stop{0};
    link.stop_requested = &stop;
    // With a minute per reply, a wait that ignored the stop would break the three-second bound
    // below by far. The pauses are switched back on for the same reason.
    link.reply_timeout_ms = 60000;
    link.wait_scale = 1.0;
    quiet = true;
    char reply[reply_capacity];
    const auto started = std::chrono::steady_clock::now();
    // Raises the stop from a second thread about 200 ms later, while this thread is still blocked
    // in the exchange that follows.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop = 1;
    });
    EXPECT_EQ(robot_exchange(link, "N\r", reply, sizeof reply), -1);
    stopper.join();
    individual ind;
    ind.gripper = 1;
    read_once();
    robot_gripper_init(link); // 4 s of pauses
    robot_stop(link);
    // Far less than one reply time-out, or the 4 s of the gripper's pauses.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    // The first N is the interrupted exchange, and the sensor read starts with the second. No
    // "T,2,P" follows "T,2,S": the peak is not asked for when the pixel request got no reply.
    EXPECT_EQ(robot->commands(),
              (strings{"N", "N", "O", "T,2,S", "I,5", "T,1,G", "E", "T,1,D,0", "T,1,E,160", "D,0,0"}));

    // A robot that answers is still heard while the stop goes on, so that no
    // reply is left in the port for the next command.
    quiet = false;
    // The stop flag is still set for the first exchange below, and is lowered before the second.
    robot->clear_commands();
    EXPECT_EQ(robot_exchange(link, "N\r", reply, sizeof reply), 0);
    EXPECT_EQ(std::string(reply), readings.n + "\n");
    stop = 0;
    EXPECT_EQ(robot_exchange(link, "E\r", reply, sizeof reply), 0);
    EXPECT_EQ(std::string(reply), readings.speeds + "\n");
    take_warnings();
}

// The fixture has not opened the link, so there is no port to write to. The result is -1 with the
// buffer set to an empty string, and robot_stop() passes the same -1 on.
TEST_F(link_test, exchange_without_an_open_port_returns_at_once)
{
    char reply[reply_capacity];
    EXPECT_EQ(robot_exchange(link, "D,0,0\r", reply, sizeof reply), -1);
    EXPECT_STREQ(reply, "");
    EXPECT_EQ(robot_stop(link), -1);
}

TEST_F(link_test, sensors_are_read_in_order_and_scaled)
{
    readings.n = "n,1024,2048,-5,0,512,256,1023,100";
    readings.o = "o,0,512,2000,-1,1024,5,6,7";
    readings.ground = "i,768";
    readings.barrier = "t,1,g,128";
    readings.speeds = "e,-3,7";
    start_healthy();
    read_once();
    EXPECT_EQ(robot->commands(), (strings{"N", "O", "T,2,S", "T,2,P", "I,5", "T,1,G", "E"}));
    const individual& ind = a->pind[0];
    // Division by 1024, a power of two, is exact in float, so the values can be compared with
    // plain equality.
    const float ir[8] = {1.0f, 1.0f, 0.0f, 0.0f, 0.5f, 0.25f, 1023 / 1024.0f, 100 / 1024.0f};
    const float light[8] = {0.0f, 0.5f, 1.0f, 0.0f, 1.0f, 5 / 1024.0f, 6 / 1024.0f, 7 / 1024.0f};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(ind.ir[k], ir[k]) << k;
        EXPECT_EQ(ind.light_act[k], light[k]) << k;
    }
    EXPECT_EQ(ind.ground_act, 0.75f);
    EXPECT_EQ(ind.barrier, 0.5f);
    EXPECT_EQ(ind.speed_left, -3.0f);
    EXPECT_EQ(ind.speed_right, 7.0f);
}

// A reply is used whole or not at all. "n,1,2,3" does hold three valid numbers, yet none of them
// may replace the 0.5 from the first read.
TEST_F(link_test, unmatched_replies_leave_the_readings_as_they_were)
{
    readings.n = "n,512,512,512,512,512,512,512,512";
    readings.ground = "i,1024";
    readings.speeds = "e,4,5";
    readings.camera = camera_reply(contrasted());
    readings.peak = "t,2,p,20";
    readings.barrier = "t,1,g,64";
    start_healthy();
    read_once();

    // Short, misspelt, garbage and missing replies.
    readings.n = "n,1,2,3";
    readings.o = "#?,garbage,-";
    readings.ground = "";
    // The leading blank is enough to spoil this one, because the pattern for speeds does not skip
    // white space.
    readings.speeds = " e,1,1";
    readings.camera = "t,2,s,1,2";
    readings.peak = "t,2,q,7";
    readings.barrier = "t,1,g";
    read_once();
    const individual& ind = a->pind[0];
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(ind.ir[k], 0.5f);
    EXPECT_EQ(ind.ground_act, 1.0f);
    EXPECT_EQ(ind.speed_left, 4.0f);
    // Pixel 1 was 64, and 64 / 256 is 0.25; the short camera reply offered 2 in its place.
    EXPECT_EQ(ind.camera_act[1], 0.25f);
    EXPECT_EQ(ind.camera_peak, 20);
    EXPECT_EQ(ind.barrier, 0.25f);
    // The 't' replies keep the modules.
    EXPECT_EQ(link.camera_missing, 0);
    EXPECT_EQ(link.gripper_missing, 0);
}

// The peak, 0 to 63, lights one of five inputs: 0-12, 13-24, 25-37, 38-50 or 51-63. The rows test
// both edges of each field. A peak outside that range lights none, and neither does a picture of
// equal pixels, whatever its peak.
TEST_F(link_test, camera_contrast_and_the_five_camera_inputs)
{
    a->pind[0].camera5 = 1;
    start_healthy();
    struct row {
        std::vector<int> pixels;
        int peak;
        int lit; // -1 none
    };
    const std::vector<int> equal(32, 200);
    const row rows[] = {
        {contrasted(), 0, 0},  {contrasted(), 12, 0}, {contrasted(), 13, 1},  {contrasted(), 24, 1},
        {contrasted(), 25, 2}, {contrasted(), 37, 2}, {contrasted(), 38, 3},  {contrasted(), 50, 3},
        {contrasted(), 51, 4}, {contrasted(), 63, 4}, {contrasted(), 64, -1}, {contrasted(), -1, -1},
        {equal, 12, -1},       {equal, 30, -1},
    };
    for (const row& r : rows) {
        readings.camera = camera_reply(r.pixels);
        readings.peak = "t,2,p," + std::to_string(r.peak);
        read_once();
        EXPECT_EQ(a->pind[0].camera_peak, r.peak);
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(a->inputs[k], k == r.lit ? 1.0f : 0.0f) << "peak " << r.peak << " input " << k;
    }
    // 32 equal pixels: no contrast at all.
    EXPECT_EQ(a->pind[0].camera_contrast, 0.0);
    // Depends on the table's last row being an equal picture: its pixels of 200 are still held
    // here.
    EXPECT_EQ(a->pind[0].camera_act[0], 200 / 256.0f);

    // Alternating 0 and 64: 31 squared steps of 0.25.
    std::vector<int> p = contrasted();
    float act[32];
    for (int k = 0; k < 32; ++k)
        act[k] = p[k] / 256.0f;
    // The contrast is the mean of the squared steps between neighbouring pixels, times 1000. Each
    // step here is 0.25, its square 0.0625, so the result is 62.5.
    EXPECT_DOUBLE_EQ(camera_contrast_of(act), 31 * 0.0625 / 31 * 1000);
}

TEST_F(link_test, camera_receptor_inputs)
{
    std::vector<int> pixels(32);
    for (int k = 0; k < 32; ++k)
        pixels[k] = k * 10; // 310 / 256 is above 1: clamped in the inputs only
    readings.camera = camera_reply(pixels);
    start_healthy();
    struct row {
        int ncamera;
        std::vector<int> receptors;
    };
    // The rows fit a step of ncamera / 8 in whole numbers: 16 takes every second receptor below
    // 16, while 15 gives a step of 1 and takes all fifteen.
    const row rows[] = {
        {32, {}}, // every receptor
        {8, {0, 1, 2, 3, 4, 5, 6, 7}},
        {15, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {16, {0, 2, 4, 6, 8, 10, 12, 14}},
        {4, {0, 1, 2, 3}}, // a step of 0 would never end: taken as 1
    };
    for (const row& r : rows) {
        a->pind[0].ncamera = r.ncamera;
        std::vector<int> want = r.receptors;
        if (want.empty())
            for (int k = 0; k < 32; ++k)
                want.push_back(k);
        // Three inputs more than the camera can fill, so that the layer has a tail to check.
        a->pind[0].layer_descp[0] = static_cast<int>(want.size()) + 3;
        // A value no input should keep: reading 0 here afterwards proves that the tail was written
        // and not just left at zero.
        a->inputs[want.size()] = 9.0f;
        read_once();
        for (size_t i = 0; i < want.size(); ++i)
            EXPECT_EQ(a->inputs[i], std::fmin(1.0f, want[i] * 10 / 256.0f)) << r.ncamera << " input " << i;
        // Inputs the robot cannot supply read 0.
        EXPECT_EQ(a->inputs[want.size()], 0.0f) << r.ncamera;
    }
    // The stored pixel keeps 310 / 256, about 1.21, although its input was cut to 1. With these
    // pixels the cut starts at receptor 26, where 260 / 256 first passes 1.
    EXPECT_EQ(a->pind[0].camera_act[31], 310 / 256.0f);
}

TEST_F(link_test, missing_camera_and_gripper_are_never_asked_again)
{
    readings.camera = camera_reply(contrasted());
    readings.peak = "t,2,p,5";
    readings.barrier = "t,1,g,200";
    start_healthy();
    // Gives every reading a value other than 0, so that the zeros checked after the modules vanish
    // are a real change.
    read_once();
    EXPECT_GT(a->pind[0].camera_contrast, 1.0);

    // Neither answer starts with 't', and that marks a module as missing. A misspelt reply that
    // does start with 't' keeps it.
    readings.camera = "z";
    readings.barrier = "";
    read_once();
    EXPECT_EQ(link.camera_missing, 1);
    EXPECT_EQ(link.gripper_missing, 1);
    EXPECT_EQ(a->pind[0].camera_peak, 0);
    EXPECT_EQ(a->pind[0].camera_contrast, 0.0);
    EXPECT_EQ(a->pind[0].barrier, 0.0f);
    EXPECT_EQ(a->pind[0].camera_act[1], 0.25f); // kept

    robot->clear_commands();
    readings.camera = camera_reply(std::vector<int>(32, 0));
    readings.barrier = "t,1,g,200";
    read_once();
    // Both modules would answer again, but no T command goes out any more. The flags therefore
    // hold for the rest of the link's life, even across another open_link().
    EXPECT_EQ(robot->commands(), (strings{"N", "O", "I,5", "E"}));
    EXPECT_EQ(a->pind[0].camera_act[1], 0.25f);
    EXPECT_EQ(a->pind[0].barrier, 0.0f);
}

TEST_F(link_test, input_layout_of_the_real_robot)
{
    readings.n = "n,0,1024,256,512,768,0,128,128";
    readings.o = "o,0,64,128,192,256,320,384,448";
    readings.camera = camera_reply(contrasted());
    readings.peak = "t,2,p,40";
    // 600 / 1024 is about 0.586. The input layer gets only whether this is above one half, so 1.0.
    readings.ground = "i,600";
    readings.barrier = "t,1,g,64";
    start_healthy();
    individual& ind = a->pind[0];
    ind.ninfrared = 4;
    ind.lightfb = 1;
    ind.lightsens = 1;
    ind.camera5 = 1;
    ind.camera5b = 1; // one block for both
    ind.lightbarrier = 1;
    ind.ground = 1;
    ind.battery = 1; // no value on the real robot
    ind.motmemory = 1;
    ind.wheels = 1;
    ind.nlayers = 2;
    char reason[128];
    // The order matters: the architecture sets the layer sizes, alloc_networks() makes room for
    // them, and only then can outputs of an earlier step be placed in layer 1, the output layer of
    // this two-layer network.
    ASSERT_EQ(compute_architecture(ind, reason, sizeof reason), 0);
    alloc_networks(ind);
    ind.layerp[1][0] = 0.25f;
    ind.layerp[1][1] = 0.75f;
    read_once();

    const std::vector<float> want = {
        0.5f,   0.25f,   0.5f,   0.375f,                                   // infrared pairs and middles
        0.125f, 0.375f,                                                    // light 2 and 6
        0.0f,   0.0625f, 0.125f, 0.1875f, 0.25f, 0.3125f, 0.375f, 0.4375f, // light 0..7
        0.0f,   0.0f,    0.0f,   1.0f,    0.0f,                            // camera block, peak 40
        0.25f,                                                             // barrier
        1.0f,                                                              // ground above 0.5
        0.25f,  0.75f,                                                     // previous wheel outputs
    };
    // The architecture counts five inputs for camera5b and one for the battery, but the robot
    // fills neither. Later values move up to follow the first camera block directly, and the six
    // spare inputs end up as zeros at the tail.
    ASSERT_EQ(ind.layer_descp[0], static_cast<int>(want.size()) + 6); // camera5b and battery
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(a->inputs[i], want[i]) << "input " << i;
    for (int i = static_cast<int>(want.size()); i < ind.layer_descp[0]; ++i)
        EXPECT_EQ(a->inputs[i], 0.0f) << "input " << i;
}

// The inputs are six infrared values, two copies of the hidden layer and one extra output fed
// back. In cycle 0 the hidden copies read 0, even though the layer already holds values; from
// cycle 1 they are passed on. The fed-back output, the third after the two wheels, is used in
// cycle 0 too.
TEST_F(link_test, elman_and_ninout_inputs)
{
    start_healthy();
    individual& ind = a->pind[0];
    ind.ninfrared = 6;
    ind.elman = 1;
    ind.nhiddens = 2;
    ind.wheels = 1;
    ind.ninout = 1;
    ind.nlayers = 3;
    char reason[128];
    ASSERT_EQ(compute_architecture(ind, reason, sizeof reason), 0);
    alloc_networks(ind);
    ind.layerp[1] = {0.5f, 0.625f};
    ind.layerp[2] = {0.1f, 0.2f, 0.875f};
    ind.cycle = 0;
    read_once();
    EXPECT_EQ(a->inputs[6], 0.0f);
    EXPECT_EQ(a->inputs[7], 0.0f);
    EXPECT_EQ(a->inputs[8], 0.875f);
    ind.cycle = 1;
    read_once();
    EXPECT_EQ(a->inputs[6], 0.5f);
    EXPECT_EQ(a->inputs[7], 0.625f);
}

// Replays the generator from the same seed and expects the same values, which fixes the order:
// eight draws for infrared, then eight for light. Noise is added to the scaled value and the sum
// is clamped to 0 to 1, so sensors at either end can move only inwards.
TEST_F(link_test, noise_draws_eight_then_eight)
{
    readings.n = "n,512,512,512,512,512,512,512,1024";
    readings.o = "o,0,0,0,0,512,512,512,512";
    start_healthy();
    par.noise = 0.25f;
    a->rand_state = 7;
    read_once();
    uint32_t state = 7;
    for (int k = 0; k < 8; ++k) {
        float v = static_cast<float>((k == 7 ? 1.0f : 0.5f) + rand_sym(state, 0.25f));
        EXPECT_EQ(a->pind[0].ir[k], std::fmin(1.0f, std::fmax(0.0f, v))) << k;
    }
    for (int k = 0; k < 8; ++k) {
        float v = static_cast<float>((k < 4 ? 0.0f : 0.5f) + rand_sym(state, 0.25f));
        EXPECT_EQ(a->pind[0].light_act[k], std::fmin(1.0f, std::fmax(0.0f, v))) << k;
    }
    // Equal states prove that the read made exactly these sixteen draws and no others.
    EXPECT_EQ(a->rand_state, state);

    // No noise, no draws.
    par.noise = 0.0f;
    read_once();
    EXPECT_EQ(a->rand_state, state);
}

// The first output sets the first field and the second output the second, each rounded on its own:
// 0.78 and 0.76 give 6 and 5. With ffunction 10 the range is halved, so 0.78 and 0 give 3 and -5.
TEST_F(link_test, speed_commands)
{
    start_healthy();
    individual ind;
    struct row {
        float a, b;
        int ffunction;
        const char* command;
    };
    const row rows[] = {
        {0.0f, 1.0f, 0, "D,-10,10"},
        {0.5f, 0.5f, 0, "D,0,0"},
        {0.78f, 0.76f, 0, "D,6,5"},
        {0.78f, 0.0f, 10, "D,3,-5"},
    };
    for (const row& r : rows) {
        robot->clear_commands();
        ind.ffunction = r.ffunction;
        robot_set_speed(link, ind, r.a, r.b);
        EXPECT_EQ(robot->commands(), strings{r.command});
    }
    robot->clear_commands();
    EXPECT_EQ(robot_stop(link), 0);
    EXPECT_EQ(robot->commands(), strings{"D,0,0"});
}

// A pick-up starts when its output rises past 0.75 from a stored value that was not above it, so
// 0.75 to 0.76 starts one. Each call stores the new output for the next comparison. The barrier,
// read with the arm down, then decides: 126 closes the gripper and 125 does not.
TEST_F(link_test, gripper_sequences)
{
    start_healthy();
    individual ind;
    // Stop, back off, stop again, lower the arm, then read the barrier. This part is the same
    // whether or not something is gripped.
    const strings approach = {"D,0,0", "D,-10,-10", "D,0,0", "T,1,E,250", "T,1,G"};

    // Init: open, arm up.
    robot_gripper_init(link);
    EXPECT_EQ(robot->commands(), (strings{"T,1,D,0", "T,1,E,160"}));

    // 125: nothing between the fingers, the arm goes up again.
    readings.barrier = "t,1,g,125";
    robot->clear_commands();
    ind.old_pickup = 0.7f;
    robot_gripper(link, ind, 0.8f, 0.0f);
    strings empty = approach;
    empty.push_back("T,1,E,160");
    EXPECT_EQ(robot->commands(), empty);
    EXPECT_EQ(ind.carrying, 0);
    EXPECT_EQ(ind.old_pickup, 0.8f);

    // Staying high starts no other attempt.
    robot->clear_commands();
    robot_gripper(link, ind, 0.8f, 0.0f);
    EXPECT_TRUE(robot->commands().empty());

    // 126 grips.
    readings.barrier = "t,1,g,126";
    ind.old_pickup = 0.75f;
    robot_gripper(link, ind, 0.76f, 0.0f);
    strings grip = approach;
    grip.insert(grip.end(), {"T,1,D,1", "T,1,E,160"});
    EXPECT_EQ(robot->commands(), grip);
    EXPECT_EQ(ind.carrying, 1);

    // Release follows the level of its output.
    robot->clear_commands();
    // Exactly 0.7 does not release; the output has to be above it.
    robot_gripper(link, ind, 0.0f, 0.7f);
    EXPECT_TRUE(robot->commands().empty());
    robot_gripper(link, ind, 0.0f, 0.71f);
    EXPECT_EQ(robot->commands(), (strings{"D,0,0", "T,1,E,220", "T,1,D,0", "T,1,E,160"}));
    EXPECT_EQ(ind.carrying, 0);

    // An unreadable barrier counts as empty fingers.
    readings.barrier = "";
    robot->clear_commands();
    // Set back to 0 so that 0.9 counts as a new rise.
    ind.old_pickup = 0.0f;
    robot_gripper(link, ind, 0.9f, 0.0f);
    EXPECT_EQ(robot->commands(), empty);
    EXPECT_EQ(ind.carrying, 0);
}

// The stop is seen before the first step: out of 200 steps none reads a sensor, yet the opening
// check is still made and the wheels are still stopped at the end.
TEST_F(link_test, wander_with_the_stop_already_requested)
{
    start_healthy();
    std::atomic<int> stop{1};
    robot_wander(link, 200, stop);
    EXPECT_EQ(robot->commands(), (strings{"A,3800,800,100", "D,0,0"}));
}

TEST_F(link_test, wander_escapes_first_then_steers)
{
    // Obstacle on the front pair (sensors 2 and 3) and on the left (4, 5).
    readings.n = "n,0,0,1024,1024,1024,1024,0,0";
    start_healthy();
    std::atomic<int> stop{0};
    // Six steps: four that escape, each with one sensor read and two wheel commands, and then two
    // that steer.
    robot_wander(link, 6, stop);
    strings want = {"A,3800,800,100"};
    for (int i = 0; i < 4; ++i)
        want.insert(want.end(), {"N", "D,-2,-2", "D,2,-2"});
    // s01 = 0, s23 = 1, s45 = 1, s67 = 0
    double l = 1.0 / (1.0 + std::exp(-(0.7188 - 0.0078 + 0.9688)));
    // The left sum is 1.6798, which the logistic function turns into about 0.843 and the speed
    // rule into 6.86, so 7. The right sum is -0.9531, giving about 0.278, then -4.4, so -4.
    double r = 1.0 / (1.0 + std::exp(-(-0.9609 - 0.9688 + 0.9766)));
    std::string steer = "D," + std::to_string(robot_speed_step(static_cast<float>(l), 0)) + "," +
                        std::to_string(robot_speed_step(static_cast<float>(r), 0));
    // The string above is built with robot_speed_step() itself, so an error in that function would
    // appear on both sides. The literal fixes the result independently.
    EXPECT_EQ(steer, "D,7,-4");
    for (int i = 4; i < 6; ++i)
        want.insert(want.end(), {"N", steer});
    want.push_back("D,0,0");
    EXPECT_EQ(robot->commands(), want);
}
