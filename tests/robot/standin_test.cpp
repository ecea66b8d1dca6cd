#include "robot/standin.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "robot/link.h"
#include "sim/geometry.h"
#include "support/support.h"
#include "world/table_model.h"

namespace {

using strings = std::vector<std::string>;

// A stand-in in a 500 x 500 box with the model's tables, facing the bottom
// wall from 40 away.
class standin_test : public message_test {
protected:
    void SetUp() override
    {
        message_test::SetUp();
        s = std::make_unique<standin>();
        fill_model_tables(s->tables);
        make_walled_box(s->w, 500, 500);
        pose(250, 40, 270);
    }

    void pose(float x, float y, double dir)
    {
        s->x = x;
        s->y = y;
        s->dir = dir;
    }

    // Runs one command without any terminal. A negative result means no reply at all and becomes
    // "<silent>", which keeps it apart from every real reply text.
    std::string answer(const std::string& command)
    {
        char reply[1024];
        int n = standin_answer(*s, command.c_str(), reply, sizeof reply);
        return n < 0 ? "<silent>" : std::string(reply);
    }

    std::unique_ptr<standin> s;
};

// Builds the expected reply from table values: the prefix, n numbers each after a comma, and the
// linefeed.
std::string numbers(const char* prefix, const int* v, int n)
{
    std::string text = prefix;
    for (int k = 0; k < n; ++k)
        text += "," + std::to_string(v[k]);
    return text + "\n";
}

} // namespace

TEST_F(standin_test, answers_every_command_of_the_protocol)
{
    s->w.nfoodzones = 1;
    s->w.foodzones[0] = {250, 250, 50};
    struct row {
        const char* command;
        const char* reply;
    };
    // clang-format off
    const row rows[] = {
        {"A,3800,800,100", "a\n"}, {"D,3,-4", "d\n"},         {"E", "e,3,-4\n"},     {"d,1,2", "d\n"},
        {"E", "e,1,2\n"},          {"I,5", "i,100\n"},        {"I,2", "i,0\n"},      {"T,1,G", "t,1,g,30\n"},
        {"T,1,E,250", "t,1,e\n"},  {"T,1,D,1", "t,1,d\n"},    {"T,2,P", "t,2,p,0\n"}, {"Q", "z\n"},
        {"D,x", "z\n"},            {"T,3,S", "z\n"},
    };
    // clang-format on
    for (const row& r : rows)
        EXPECT_EQ(answer(r.command), r.reply) << r.command;
    int dark[32] = {};
    EXPECT_EQ(answer("T,2,S"), numbers("t,2,s", dark, 32));
    // Now 10 from the centre of the food zone of radius 50, where the start pose was 210 away; the
    // ground reading goes from 100 to 1000.
    pose(260, 250, 0);
    EXPECT_EQ(answer("I,5"), "i,1000\n");
    // The 14 rows and the two single commands; those answered with "z" count too.
    EXPECT_EQ(s->commands, 16);
}

TEST_F(standin_test, infrared_and_light_come_from_the_tables)
{
    // The wall 40 away straight ahead: row 0, distance index (12.5 - 5) / 2 = 3.
    const int* wall = s->tables.wall.row(3);
    EXPECT_EQ(answer("N"), numbers("n", wall, 8));
    EXPECT_GT(wall[2], 0);
    EXPECT_EQ(wall[6], 0);

    // The same wall on the left (heading 180: the wall is at 90, row 45).
    pose(250, 40, 180);
    // A row of the table holds 8 sensor values for each 2 degrees, so the wall at 90 degrees
    // starts at value 45 * 8.
    EXPECT_EQ(answer("N"), numbers("n", s->tables.wall.row(3) + 45 * 8, 8));

    // Two walls in a corner add up, clamped to 1023.
    pose(35, 35, 225);
    int ir[8];
    standin_infrared(*s, ir);
    // Both 35 away: distance index (7.5 - 5) / 2 = 1; the bottom wall at
    // 270 is 45 to the left (row 22), the left wall at 180 is 45 to the
    // right (315, row 157).
    const int* near = s->tables.wall.row(1);
    // The angle index is cut, not rounded: 45 / 2 gives 22 and 315 / 2 gives 157.
    for (int k = 0; k < 8; ++k) {
        int sum = near[22 * 8 + k] + near[157 * 8 + k];
        EXPECT_EQ(ir[k], std::min(sum, 1023)) << k;
    }

    // A light 127 ahead: light row trunc(100 / 20) = 5.
    pose(100, 250, 0);
    // The 100 is 127 less 27, whereas the wall distances above are less 27.5 (40 gives 12.5). With
    // 27.5 here the row would be trunc(99.5 / 20) = 4 and the test would fail.
    s->w.nlights = 1;
    s->w.lights[0] = {227, 250};
    EXPECT_EQ(answer("O"), numbers("o", s->tables.light.row(5), 8));
    // Beyond the light table nothing.
    s->w.lights[0] = {700, 250};
    EXPECT_EQ(answer("O"), "o,0,0,0,0,0,0,0,0\n");
}

TEST_F(standin_test, moves_by_the_motor_table_as_time_passes)
{
    pose(250, 250, 0);
    answer("D,5,5");
    // Motion comes in whole steps of 100 ms: the first 50 ms move nothing, but they are kept, and
    // the next 50 complete a step.
    standin_advance(*s, 50);
    EXPECT_EQ(s->x, 250.0f);
    standin_advance(*s, 50);
    // A speed is offset by 12 to index the table, so 5 is entry 17. Element 1 times 10 is the
    // distance of one step, element 0 the turn in degrees.
    const float h = s->tables.motor.entry[17][17][1] * 10.0f;
    EXPECT_NEAR(h, 4.0f, 1e-5f);
    EXPECT_EQ(s->x, xproj(250, h, 0.0));
    EXPECT_EQ(s->dir, 0.0);

    // Turning in place counter-clockwise when the right wheel is faster.
    answer("D,-2,2");
    standin_advance(*s, 300);
    // Speeds -2 and 2 are entries 10 and 14; 300 ms make three steps, hence 3 * g below.
    const float g = s->tables.motor.entry[10][14][0];
    EXPECT_GT(g, 0.0f);
    EXPECT_NEAR(s->dir, 3 * g, 1e-4);

    // Speeds beyond the table are taken at its ends.
    pose(250, 250, 0);
    answer("D,40,40");
    standin_advance(*s, 100);
    // 40 is held to 12, the last entry, 24.
    EXPECT_EQ(s->x, xproj(250, s->tables.motor.entry[24][24][1] * 10.0f, 0.0));
}

TEST_F(standin_test, stalls_at_a_wall_and_backs_away)
{
    pose(250, 30, 270);
    answer("D,5,5");
    // Time for ten steps of 4 each, yet even the first, to y = 26, is refused and the robot stays
    // exactly where it was. Reversing must still work from there: one step gives 34.
    standin_advance(*s, 1000);
    EXPECT_EQ(s->y, 30.0f);
    answer("D,-5,-5");
    standin_advance(*s, 100);
    EXPECT_NEAR(s->y, 34.0f, 1e-4f);
}

TEST_F(standin_test, camera_sees_the_nearest_landmark)
{
    pose(250, 250, 0);
    s->w.nlandmarks = 2;
    s->w.landmarks[0] = {350, 250, 10, 0, 1.0f, 0};  // disc 100 ahead
    s->w.landmarks[1] = {450, 250, 100, 2, 0.5f, 0}; // bar behind it, wider
    int pixels[32];
    standin_camera(*s, pixels);
    // The disc, 10 in radius at a distance of 100, spans about 11.4 degrees and takes the ten
    // middle pixels. It hides the bar there, and the bar fills the rest of the view: 1.0 reads as
    // 255, 0.5 as 128.
    for (int k = 0; k < 32; ++k) {
        if (k >= 11 && k <= 20)
            EXPECT_EQ(pixels[k], 255) << k;
        else
            EXPECT_EQ(pixels[k], 128) << k;
    }
    // 22 is twice 11, the index of the first of the brightest pixels.
    EXPECT_EQ(answer("T,2,P"), "t,2,p,22\n");
    // Turned left, the disc moves to the right end (higher pixels).
    pose(250, 250, 10);
    standin_camera(*s, pixels);
    EXPECT_EQ(pixels[10], 128);
    EXPECT_EQ(pixels[29], 255);
}

// Follows one object through a whole grip: nothing is seen with the arm up (30), lowering the arm
// to 250 brings the object into the barrier (200), and closing takes it. It stays in the barrier
// when the arm goes to 160, and opening puts it down along the robot's new heading.
TEST_F(standin_test, gripper_takes_and_puts_down_an_object)
{
    pose(250, 250, 0);
    s->w.nsrounds = 1;
    s->w.sround_radius = 12.5f;
    s->w.srounds[0] = {322, 250, 0};
    EXPECT_EQ(answer("T,1,G"), "t,1,g,30\n"); // arm up
    answer("T,1,E,250");
    EXPECT_EQ(answer("T,1,G"), "t,1,g,200\n");
    answer("T,1,D,1");
    EXPECT_EQ(s->holding, 0);
    EXPECT_EQ(s->w.srounds[0].carried, 1.0f);
    answer("T,1,E,160");
    EXPECT_EQ(answer("T,1,G"), "t,1,g,200\n");
    pose(250, 250, 90);
    answer("T,1,D,0");
    EXPECT_EQ(s->holding, -1);
    EXPECT_EQ(s->w.srounds[0].carried, 0.0f);
    EXPECT_NEAR(s->w.srounds[0].x, 250.0f, 1e-3f);
    // Put down 72.5 from the robot's centre, though it was picked up at 72.
    EXPECT_NEAR(s->w.srounds[0].y, 322.5f, 1e-3f);

    // A barrier option replaces the computed reading, here with the gripper empty.
    s->opt.barrier = 126;
    EXPECT_EQ(answer("T,1,G"), "t,1,g,126\n");
}

TEST_F(standin_test, misbehaviour_options)
{
    s->opt.no_camera = 1;
    s->opt.no_gripper = 1;
    EXPECT_EQ(answer("T,2,S"), "z\n");
    EXPECT_EQ(answer("T,2,P"), "z\n");
    EXPECT_EQ(answer("T,1,G"), "z\n");
    EXPECT_EQ(answer("T,1,D,1"), "z\n");
    EXPECT_EQ(answer("E"), "e,0,0\n");

    // Garbage replaces the sensor reply but leaves the answer to the opening "A" intact, so a link
    // could still open.
    s->opt.garbage = 1;
    EXPECT_EQ(answer("N"), "#?,garbage,-\n");
    EXPECT_EQ(answer("A,3800,800,100"), "a\n");
    s->opt.garbage = 0;

    std::strcpy(s->opt.answer_open, "A");
    s->opt.no_linefeed = 1;
    EXPECT_EQ(answer("A,3800,800,100"), "A");
    EXPECT_EQ(answer("D,0,0"), "d");

    // Silence depends on the running count of commands, so the count restarts here: two are
    // answered and the third is not.
    s->commands = 0;
    s->opt.silent_after = 2;
    EXPECT_EQ(answer("E"), "e,0,0");
    EXPECT_EQ(answer("E"), "e,0,0");
    EXPECT_EQ(answer("E"), "<silent>");
    // Silent commands still act on nothing.
    EXPECT_EQ(answer("D,5,5"), "<silent>");
    EXPECT_EQ(s->left, 0);
}

// Each row is one command line with its result: 0 for accepted, -1 for an error with its message,
// 1 for help, which goes to the given stream and leaves the message empty.
TEST(standin_options, reads_the_command_line)
{
    struct row {
        std::vector<std::string> args;
        int result;
        const char* message;
    };
    // clang-format off
    const row rows[] = {
        {{"--env", "a1.env", "--tables", "t", "--pose", "10,20.5,-90", "--step-ms", "100", "--barrier", "126",
          "--log", "l", "--link", "k", "--no-camera", "--no-gripper", "--silent-after", "3", "--no-linefeed",
          "--garbage", "--answer-open", "A"},
         0, ""},
        {{"--pose", "1,2"}, -1, "--pose needs X,Y,DIR"},
        {{"--pose", "1,2,3,4"}, -1, "--pose needs X,Y,DIR"},
        {{"--step-ms", "-1"}, -1, "--step-ms needs a number of milliseconds"},
        {{"--barrier", "256"}, -1, "--barrier needs a reading 0..255"},
        {{"--silent-after", "x"}, -1, "--silent-after needs a number of commands"},
        {{"--env"}, -1, "--env needs a value"},
        {{"--log", std::string(600, 'x')}, -1, "the value of --log is too long"},
        {{"--frob"}, -1, "unknown option --frob (try --help)"},
        {{"--help"}, 1, ""},
    };
    // clang-format on
    for (const row& r : rows) {
        std::vector<char*> argv = {const_cast<char*>("tarsimel-robot")};
        for (const std::string& a : r.args)
            argv.push_back(const_cast<char*>(a.c_str()));
        standin_options opt;
        char message[256] = "";
        char usage[4096] = "";
        // One byte less than the buffer, so the zero at its end survives and the text can be
        // searched as a string. The stream is closed before that, as the text may still be
        // buffered.
        FILE* out = fmemopen(usage, sizeof usage - 1, "w");
        int result =
            parse_standin_options(static_cast<int>(argv.size()), argv.data(), opt, out, message, sizeof message);
        std::fclose(out);
        EXPECT_EQ(result, r.result) << r.args[0];
        EXPECT_STREQ(message, r.message);
        if (result == 1) {
            EXPECT_NE(std::string(usage).find("--silent-after N"), std::string::npos);
        }
        // Only the first row is this long, so only the full command line has its fields checked.
        // The angle is still -90 here; it is standin_place() that brings it into range.
        if (r.args.size() > 10) {
            EXPECT_STREQ(opt.env, "a1.env");
            EXPECT_STREQ(opt.tables, "t");
            EXPECT_EQ(opt.has_pose, 1);
            EXPECT_EQ(opt.x, 10.0f);
            EXPECT_EQ(opt.y, 20.5f);
            EXPECT_EQ(opt.dir, -90.0);
            EXPECT_EQ(opt.step_ms, 100);
            EXPECT_EQ(opt.barrier, 126);
            EXPECT_STREQ(opt.log, "l");
            EXPECT_STREQ(opt.link, "k");
            EXPECT_EQ(opt.no_camera + opt.no_gripper + opt.no_linefeed + opt.garbage, 4);
            EXPECT_EQ(opt.silent_after, 3);
            EXPECT_STREQ(opt.answer_open, "A");
        }
    }
}

// Covers the three sources of a start pose in order of precedence: the option wins over the
// world's start, and without either the robot stands in the middle of the box. Directions are
// brought into one turn, so 370 becomes 10 and -90 becomes 270.
TEST_F(standin_test, placement)
{
    s->w.nstarts = 1;
    s->w.starts[0] = {100, 120, 370, {0, 0}};
    standin_place(*s);
    EXPECT_EQ(s->x, 100.0f);
    EXPECT_EQ(s->y, 120.0f);
    EXPECT_NEAR(s->dir, 10.0, 1e-9);
    s->opt.has_pose = 1;
    s->opt.x = 5;
    s->opt.y = 6;
    s->opt.dir = -90;
    standin_place(*s);
    EXPECT_EQ(s->x, 5.0f);
    EXPECT_EQ(s->dir, 270.0);
    s->opt.has_pose = 0;
    s->w.nstarts = 0;
    standin_place(*s);
    EXPECT_EQ(s->x, 250.0f);
    EXPECT_EQ(s->y, 250.0f);
}

// The link against the stand-in, both in this process, over a real
// pseudo-terminal.
TEST_F(standin_test, serves_the_link_over_a_pseudo_terminal)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    std::string device = ptsname(master);
    int slave = open(device.c_str(), O_RDWR | O_NOCTTY);
    termios tio;
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    // Must be set before open_link(), which finds the device for port 2 through it.
    setenv("TARSIMEL_COM2", device.c_str(), 1);

    scoped_temp_dir dir;
    FILE* log = std::fopen("commands.log", "w");
    s->opt.step_ms = 100;
    volatile std::sig_atomic_t stop = 0;
    std::thread server([&] { standin_serve(*s, master, log, &stop); });

    {
        params par; // comport 2
        robot_link link;
        link.wait_scale = 0.0;
        auto a = std::make_unique<arena>();
        alloc_individuals(a->pind);
        open_link(link, par);
        robot_read_sensors(link, *a, 0, par);
        // The link scales what it reads: infrared and ground by 1024, the barrier by 256.
        EXPECT_EQ(a->pind[0].ir[2], s->tables.wall.row(3)[2] / 1024.0f);
        EXPECT_EQ(a->pind[0].ground_act, 100 / 1024.0f);
        EXPECT_EQ(a->pind[0].barrier, 30 / 256.0f);

        // Driving toward the wall raises the front readings.
        individual ind;
        // The activation 0.75 goes out as "D,5,5", and the speed read back below is the 5 from the
        // reply to "E".
        robot_set_speed(link, ind, 0.75f, 0.75f);
        robot_read_sensors(link, *a, 0, par);
        EXPECT_EQ(a->pind[0].speed_left, 5.0f);
        EXPECT_GT(a->pind[0].ir[2], s->tables.wall.row(3)[2] / 1024.0f);
        robot_stop(link);
    }
    // The order matters: the thread has to end before the log is closed, and closing flushes the
    // log for the comparison that follows.
    stop = 1;
    server.join();
    std::fclose(log);
    // The exact traffic: the opening command, two rounds of the same seven readings with the drive
    // command between them, and the stop.
    EXPECT_EQ(read_file("commands.log"),
              "A,3800,800,100\nN\nO\nT,2,S\nT,2,P\nI,5\nT,1,G\nE\nD,5,5\n"
              "N\nO\nT,2,S\nT,2,P\nI,5\nT,1,G\nE\nD,0,0\n");
    unsetenv("TARSIMEL_COM2");
    close(slave);
    close(master);
}
