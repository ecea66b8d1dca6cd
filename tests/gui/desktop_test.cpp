// The desktop program as a user meets it: tarsimel under Xvfb (the xcb
// platform), driven by keyboard and mouse with xdotool, looked at on
// screenshots. Screenshots are kept in the build's tests/gui-shots/.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "gui/gui_support.h"
#include "support/support.h"

namespace {

const std::string shots_dir = std::string(TARSIMEL_BIN) + "/../tests/gui-shots";

long file_size(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// A screenshot of the whole screen as RGB pixels.
struct screenshot {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    bool dark(int x, int y) const
    {
        const unsigned char* p = &rgb[3 * (static_cast<size_t>(y) * width + x)];
        return p[0] < 90 && p[1] < 90 && p[2] < 90;
    }
};

// The X server's screen through xwd, kept as name.png; or only the window
// with that id (without a window manager, a root capture shows the dialogs
// and boxes over the main window black).
screenshot take_screenshot(const std::string& name, const std::string& window = "")
{
    screenshot s;
    mkdir(shots_dir.c_str(), 0755);
    const std::string ppm = shots_dir + "/" + name + "." + std::to_string(getpid()) + ".ppm";
    const std::string png = shots_dir + "/" + name + ".png";
    if (run_program({"/bin/sh", "-c",
                     "xwd " + (window.empty() ? std::string("-root") : "-id " + window) + " -silent | xwdtopnm > '" +
                         ppm + "' 2>/dev/null"})
            .status != 0)
        return s;
    run_program({"/bin/sh", "-c", "pnmtopng '" + ppm + "' > '" + png + "' 2>/dev/null"});
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> s.width >> s.height >> maxval;
    in.get();
    if (magic != "P6" || (maxval != 255 && maxval != 65535))
        return screenshot{};
    // 16-bit samples are big-endian: keep their high bytes.
    const size_t samples = 3 * static_cast<size_t>(s.width) * s.height;
    const size_t bytes = maxval == 255 ? 1 : 2;
    std::vector<unsigned char> raw(samples * bytes);
    in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
    s.rgb.resize(samples);
    for (size_t k = 0; k < samples; ++k)
        s.rgb[k] = raw[k * bytes];
    std::remove(ppm.c_str());
    return s;
}

// The longest run of dark pixels along a row and along a column inside the
// rectangle.
void longest_dark_runs(const screenshot& s, int x0, int y0, int w, int h, int& row_run, int& column_run)
{
    row_run = column_run = 0;
    for (int y = y0; y < y0 + h && y < s.height; ++y)
        for (int x = x0, run = 0; x < x0 + w && x < s.width; ++x) {
            run = s.dark(x, y) ? run + 1 : 0;
            row_run = std::max(row_run, run);
        }
    for (int x = x0; x < x0 + w && x < s.width; ++x)
        for (int y = y0, run = 0; y < y0 + h && y < s.height; ++y) {
            run = s.dark(x, y) ? run + 1 : 0;
            column_run = std::max(column_run, run);
        }
}

int count_lines(const std::string& text)
{
    int n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

class desktop_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"Xvfb", "xdotool", "xwd", "xwdtopnm", "xlogo"})
            ASSERT_TRUE(have_tool(name)) << name << " is missing: the desktop tests need an X server to drive; "
                                         << "scripts/install-deps installs it";
        std::string why;
        xvfb = start_xvfb(why);
        ASSERT_GT(xvfb, 0) << why;
    }
    void TearDown() override
    {
        end_process(program, SIGKILL);
        end_process(robot, SIGTERM);
        end_process(xvfb, SIGTERM);
    }

    // Starts tarsimel -C dir and waits for its window; returns its id, or
    // empty with the reason in failure.
    std::string start(const std::string& dir)
    {
        const std::string id = start_with_window({"tarsimel", "-C", dir}, "Tarsimel", program, failure);
        if (!id.empty()) {
            tool({"xdotool", "windowfocus", "--sync", id});
            pause_ms(300);
        }
        return id;
    }

    // Keys typed into the focused window, one after another.
    void keys(const std::vector<std::string>& names)
    {
        for (const std::string& k : names) {
            tool({"xdotool", "key", k});
            pause_ms(300);
        }
    }

    // The window's rectangle on the screen.
    void geometry(const std::string& id, int& x, int& y, int& w, int& h)
    {
        run_result r = tool({"xdotool", "getwindowgeometry", "--shell", id});
        x = y = w = h = 0;
        for (const std::string& line : lines_of(r.out)) {
            const size_t eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            const std::string key = line.substr(0, eq);
            const int value = std::atoi(line.c_str() + eq + 1);
            if (key == "X")
                x = value;
            else if (key == "Y")
                y = value;
            else if (key == "WIDTH")
                w = value;
            else if (key == "HEIGHT")
                h = value;
        }
    }

    // The program's exit status, waiting at most the given time.
    int exit_status(int seconds)
    {
        int status = 0;
        for (int k = 0; k < seconds * 50; ++k) {
            if (waitpid(program, &status, WNOHANG) == program) {
                program = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            pause_ms(20);
        }
        return -2;
    }

    int xvfb = -1;
    int program = -1;
    int robot = -1; // the stand-in for the real robot, when a test uses one
    std::string failure;
};

// The arena's walls: long dark lines across and down the client area (the
// window less its menu bar and status line).
bool walls_shown(const screenshot& s, int wx, int wy, int ww, int wh)
{
    int row_run, column_run;
    longest_dark_runs(s, wx, wy + 30, ww, wh - 60, row_run, column_run);
    return row_run > 250 && column_run > 250;
}

// Alt+R, E starts an evolution that draws the arena; the right button
// stops it with every file complete; File > Exit ends with status 0.
TEST_F(desktop_test, an_evolution_from_the_menu_drawn_and_stopped_with_the_right_button)
{
    scoped_temp_dir dir;
    ASSERT_EQ(run_program({"tarsimel-run", "new", "exp", "--from", "avoid"}).status, 0);
    // The arena and the trace drawn, a pause of 2 ms a cycle: about two
    // seconds a generation, far from the last.
    write_file("exp/robot.cf",
               "N1 B4 d0 C2\n8 M L3 H4 I10.00 F1\nG1000 g0 o2 R1 d1 N1 P2 S38400\n"
               "e1 s100 L1 E0 r0.20 n0.00 w1\nr t j2 u999\n");
    const std::string exp = dir.path() + "/exp";
    const std::string id = start(exp);
    ASSERT_FALSE(id.empty()) << failure;
    int wx, wy, ww, wh;
    geometry(id, wx, wy, ww, wh);
    EXPECT_GE(ww, 640);
    EXPECT_GE(wh, 480);

    screenshot before = take_screenshot("1-started");
    ASSERT_GT(before.width, 0) << "no screenshot";
    EXPECT_FALSE(walls_shown(before, wx, wy, ww, wh)) << "something drawn before the run";

    keys({"alt+r", "e"});
    ASSERT_TRUE(wait_for([&] { return count_lines(read_file(exp + "/statS1.fit")) >= 2; }, 60))
        << "Alt+R, E started no evolution, or it did not reach generation 2";
    // A new epoch repaints the arena: look again rather than trust one moment.
    EXPECT_TRUE(wait_for([&] { return walls_shown(take_screenshot("2-evolving"), wx, wy, ww, wh); }, 10))
        << "no arena in the window";

    // The right button stops the run: the files stop growing, the stopped
    // generation is saved.
    tool({"xdotool", "mousemove", "--window", id, std::to_string(ww / 2), std::to_string(wh / 2), "click", "3"});
    long size = -1;
    ASSERT_TRUE(wait_for(
        [&] {
            const long now = file_size(exp + "/FitP0S1.txt");
            const bool still = now == size;
            size = now;
            pause_ms(500);
            return still && file_size(exp + "/FitP0S1.txt") == size;
        },
        20))
        << "the files kept growing after the right button";
    const long stats_size = file_size(exp + "/statS1.fit");
    pause_ms(1000);
    EXPECT_EQ(file_size(exp + "/statS1.fit"), stats_size);
    const std::string stats = read_file(exp + "/statS1.fit");
    const int stopped = count_lines(stats); // the stopped generation leaves no row
    ASSERT_GT(stopped, 0);
    EXPECT_LT(stopped, 999);
    EXPECT_TRUE(file_exists(exp + "/G" + std::to_string(stopped) + "P0S1.gen")) << "generation " << stopped;
    const std::string fit = read_file(exp + "/FitP0S1.txt");
    EXPECT_EQ(fit.back(), '\n');
    take_screenshot("3-stopped");

    // File > Exit.
    keys({"alt+f", "e"});
    EXPECT_EQ(exit_status(20), 0);
}

// Run > Test Ind. draws the arena; the picture comes back after another
// window covered it; Display > Clear Window wipes it.
TEST_F(desktop_test, a_test_drawn_kept_when_covered_and_cleared_from_the_menu)
{
    scoped_temp_dir dir;
    ASSERT_EQ(run_program({"tarsimel-run", "new", "exp", "--from", "avoid"}).status, 0);
    const std::string exp = dir.path() + "/exp";
    const std::string id = start(exp);
    ASSERT_FALSE(id.empty()) << failure;
    int wx, wy, ww, wh;
    geometry(id, wx, wy, ww, wh);

    // Three items share the T: the first press selects Test Ind.
    keys({"alt+r", "t", "Return"});
    screenshot shot;
    EXPECT_TRUE(wait_for([&] { return walls_shown(shot = take_screenshot("5-testing"), wx, wy, ww, wh); }, 20))
        << "no arena drawn by the test";

    // Another window over it, grey all over, then gone again.
    const int cover = spawn_program(
        {"/usr/bin/env", "xlogo", "-geometry", "1200x1000+0+0", "-bg", "grey50", "-fg", "grey50", "-name", "cover"});
    EXPECT_TRUE(wait_for(
        [&] {
            return tool({"xdotool", "search", "--onlyvisible", "--name", "^cover$"}).status == 0;
        },
        10));
    pause_ms(300);
    EXPECT_FALSE(walls_shown(take_screenshot("6-covered"), wx, wy, ww, wh)) << "the cover did not cover";
    kill(cover, SIGTERM);
    waitpid(cover, nullptr, 0);
    EXPECT_TRUE(wait_for([&] { return walls_shown(take_screenshot("7-uncovered"), wx, wy, ww, wh); }, 10))
        << "the window lost its picture when it was covered";

    tool({"xdotool", "windowfocus", "--sync", id});
    pause_ms(300);
    keys({"alt+d", "c"});
    EXPECT_TRUE(wait_for([&] { return !walls_shown(take_screenshot("8-cleared"), wx, wy, ww, wh); }, 10))
        << "Display > Clear Window left the arena";

    keys({"alt+f", "e"});
    EXPECT_EQ(exit_status(20), 0);
}

// Dark pixels in the rectangle.
int dark_pixels(const screenshot& s, int x0, int y0, int w, int h)
{
    int n = 0;
    for (int y = y0; y < y0 + h && y < s.height; ++y)
        for (int x = x0; x < x0 + w && x < s.width; ++x)
            n += s.dark(x, y);
    return n;
}

// The serial test against the stand-in: the sensor view is drawn anew from
// a cleared window at every reading, and the window shows only whole
// readings: every screenshot holds the robot with its camera strip and the
// readings as numbers, never a window cleared or half-drawn.
TEST_F(desktop_test, the_serial_test_shows_each_reading_whole)
{
    scoped_temp_dir dir;
    ASSERT_EQ(run_program({"tarsimel-run", "new", "exp", "--from", "avoid"}).status, 0);
    const std::string exp = dir.path() + "/exp";
    std::string cf = read_file(exp + "/robot.cf");
    const size_t p = cf.find("P2");
    ASSERT_NE(p, std::string::npos);
    cf.replace(p, 2, "P1 X");
    write_file(exp + "/robot.cf", cf);
    robot = spawn_program({"tarsimel-robot", "--link", "robot.tty", "--pose", "34,250,180"}, exp);
    ASSERT_TRUE(wait_for([&] { return file_exists(exp + "/robot.tty"); }, 10)) << "the stand-in made no device";
    setenv("TARSIMEL_COM1", (exp + "/robot.tty").c_str(), 1);
    const std::string id = start(exp);
    unsetenv("TARSIMEL_COM1");
    ASSERT_FALSE(id.empty()) << failure;
    int wx, wy, ww, wh;
    geometry(id, wx, wy, ww, wh);

    // Run > Test Serial Conn.: the third item that holds the T.
    keys({"alt+r", "t", "t", "t", "Return"});
    int most = 0;
    auto client_dark = [&](const std::string& name) {
        return dark_pixels(take_screenshot(name), wx, wy + 30, ww, wh - 30);
    };
    ASSERT_TRUE(wait_for([&] { return (most = client_dark("9-serial")) > 2000; }, 30)) << "no sensor view drawn";
    std::vector<int> seen;
    for (int k = 0; k < 6; ++k) {
        seen.push_back(client_dark("10-serial-" + std::to_string(k)));
        most = std::max(most, seen.back());
        pause_ms(170);
    }
    for (size_t k = 0; k < seen.size(); ++k)
        EXPECT_GT(seen[k], most * 8 / 10) << "screenshot " << k << " shows a reading half-drawn";

    // The right button stops the test; File > Exit.
    tool({"xdotool", "mousemove", "--window", id, std::to_string(ww / 2), std::to_string(wh / 2), "click", "3"});
    pause_ms(500);
    keys({"alt+f", "e"});
    EXPECT_EQ(exit_status(20), 0);
}

// A configuration with an unknown key: the error box, and after OK the
// program ends with status 255.
TEST_F(desktop_test, an_error_box_ends_the_program_after_ok)
{
    scoped_temp_dir dir;
    ASSERT_EQ(run_program({"tarsimel-run", "new", "exp", "--from", "avoid"}).status, 0);
    write_file("exp/robot.cf", "N1 B20 Z9 C5\n");
    program = spawn_program({"tarsimel", "-C", dir.path() + "/exp"}, ".", 2);
    std::string id;
    ASSERT_TRUE(wait_for(
        [&] {
            run_result r = tool({"xdotool", "search", "--onlyvisible", "--name", "^Error$"});
            id = r.out.substr(0, r.out.find('\n'));
            return r.status == 0 && !id.empty();
        },
        60))
        << "no error box";
    pause_ms(500);
    // The box is drawn: dark text on a light face.
    // A box just mapped may not be ready for xwd on a loaded machine.
    screenshot box;
    wait_for([&] { return (box = take_screenshot("4-error-box", id)).width > 0; }, 10);
    ASSERT_GT(box.width, 0) << "no screenshot of the box";
    int dark = 0;
    for (int y = 0; y < box.height; ++y)
        for (int x = 0; x < box.width; ++x)
            dark += box.dark(x, y);
    EXPECT_GT(dark, 20);
    EXPECT_LT(dark, box.width * box.height / 4);
    tool({"xdotool", "windowfocus", "--sync", id});
    pause_ms(300);
    keys({"Return"});
    EXPECT_EQ(exit_status(20), 255);
}

} // namespace
