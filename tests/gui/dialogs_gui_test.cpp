// The parameter dialogs of the desktop program as a user meets them: tarsimel
// under Xvfb (the xcb platform), the Parameters menu opened from the
// keyboard with xdotool, each dialog kept as a screenshot in the build's
// tests/gui-shots/.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "gui/gui_support.h"
#include "support/support.h"

namespace {

const std::string shots = std::string(TARSIMEL_BIN) + "/../tests/gui-shots";

bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

class dialogs_gui : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"Xvfb", "xdotool", "xwd", "xwdtopnm", "pnmtopng"})
            ASSERT_TRUE(have_tool(name)) << name << " is missing: scripts/install-deps installs it";
        std::string why;
        xvfb = start_xvfb(why);
        ASSERT_GT(xvfb, 0) << why;

        ASSERT_EQ(run_program({"tarsimel-run", "new", "exp", "--from", "avoid"}).status, 0);
        exp = dir.path() + "/exp";
    }
    // The program in the experiment, its window focused.
    void start()
    {
        std::string failure;
        main_id = start_with_window({"tarsimel", "-C", exp}, "Tarsimel", program, failure);
        ASSERT_FALSE(main_id.empty()) << failure;
        focus(main_id);
    }
    void TearDown() override
    {
        end_process(program, SIGKILL);
        end_process(xvfb, SIGTERM);
    }

    // The id of the visible window with that title, waiting at most the
    // given time; empty when there is none.
    std::string window_named(const std::string& title, int seconds)
    {
        std::string id;
        wait_for(
            [&] {
                run_result r = tool({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
                id = r.status == 0 ? r.out.substr(0, r.out.find('\n')) : std::string();
                return !id.empty();
            },
            seconds);
        return id;
    }
    bool visible(const std::string& title) { return !window_named(title, 0).empty(); }

    // Without a window manager nothing gives a new window the focus.
    void focus(const std::string& id)
    {
        tool({"xdotool", "windowfocus", "--sync", id});
        pause_ms(300);
    }
    void keys(const std::vector<std::string>& names)
    {
        for (const std::string& k : names) {
            tool({"xdotool", "key", k});
            pause_ms(250);
        }
    }

    // One window as name.png.
    void shoot(const std::string& name, const std::string& id)
    {
        mkdir(shots.c_str(), 0755);
        const std::string png = shots + "/" + name + ".png";
        run_program({"/bin/sh", "-c",
                     "xwd -id " + id + " -silent | xwdtopnm 2>/dev/null | pnmtopng > '" + png + "' 2>/dev/null"});
        EXPECT_TRUE(exists(png)) << png;
    }

    // Opens a dialog with the keys, waits for it and gives it the focus.
    std::string open(const std::vector<std::string>& with, const std::string& caption)
    {
        keys(with);
        const std::string id = window_named(caption, 15);
        if (!id.empty())
            focus(id);
        return id;
    }

    scoped_temp_dir dir;
    std::string exp;
    int xvfb = -1;
    int program = -1;
    std::string main_id;
};

// Alt+P, L opens "Lifetime"; what is typed reaches the parameters; Escape
// leaves it open; Return presses "OK". Saved with Alt+P and the arrow keys,
// the file holds the typed value.
TEST_F(dialogs_gui, lifetime_from_the_keyboard)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string id = open({"alt+p", "l"}, "Lifetime");
    ASSERT_FALSE(id.empty()) << "Alt+P, L opened no Lifetime dialog";
    shoot("dialog-lifetime", id);
    // the focus starts in "N. Epochs"
    keys({"ctrl+a", "7"});
    keys({"Escape"});
    pause_ms(500);
    EXPECT_TRUE(visible("Lifetime")) << "Escape closed the dialog";
    keys({"Return"});
    EXPECT_TRUE(wait_for([&] { return !visible("Lifetime"); }, 10)) << "Return did not close the dialog";

    // Parameters > Save Parameters: the sixth item, five down from the first
    focus(main_id);
    keys({"alt+p", "Down", "Down", "Down", "Down", "Down", "Return"});
    EXPECT_TRUE(wait_for([&] { return read_file(exp + "/robot.cf").find("\ne7 s") != std::string::npos; }, 10))
        << read_file(exp + "/robot.cf");
}

// "Environments" has no access key: Alt+P and the arrow keys reach it.
// Escape saves the environment files (under the name typed into "Files
// name") and leaves the dialog open; Return closes it.
TEST_F(dialogs_gui, environment_escape_saves_and_stays_open)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string id = open({"alt+p", "Down", "Down", "Down", "Down", "Return"}, "Environment");
    ASSERT_FALSE(id.empty()) << "Alt+P and the arrows opened no Environment dialog";
    shoot("dialog-environment", id);
    // from "current env." past "N. env." to "Files name"
    keys({"Tab", "Tab", "ctrl+a"});
    tool({"xdotool", "type", "--delay", "50", "saved1.env"});
    keys({"Escape"});
    EXPECT_TRUE(wait_for([&] { return exists(exp + "/saved1.env"); }, 10)) << "Escape saved no environment file";
    pause_ms(300);
    EXPECT_TRUE(visible("Environment")) << "Escape closed the dialog";
    EXPECT_EQ(read_file(exp + "/saved1.env"), read_file(exp + "/world1.env"));
    keys({"Return"});
    EXPECT_TRUE(wait_for([&] { return !visible("Environment"); }, 10)) << "Return did not close the dialog";
}

// The other three open from their access keys and close with Return.
TEST_F(dialogs_gui, populations_evolution_and_display_open_from_their_keys)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const struct {
        const char* key;
        const char* caption;
    } dialogs[] = {{"p", "Populations"}, {"e", "Evolution"}, {"d", "Display"}};
    for (const auto& d : dialogs) {
        focus(main_id);
        const std::string id = open({"alt+p", d.key}, d.caption);
        ASSERT_FALSE(id.empty()) << "Alt+P, " << d.key << " opened no " << d.caption << " dialog";
        shoot(std::string("dialog-") + d.caption, id);
        keys({"Return"});
        EXPECT_TRUE(wait_for([&] { return !visible(d.caption); }, 10)) << d.caption;
    }
}

// Display > Sampled object opens "Select Object" at its own size: as wide
// as its dialog units make it (its caption was cut to "..." at 118 pixels),
// and fixed (the window manager is asked for one size only).
TEST_F(dialogs_gui, select_object_is_wide_enough_for_its_caption)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string id = open({"alt+d", "s"}, "Select Object");
    ASSERT_FALSE(id.empty()) << "Alt+D, S opened no Select Object dialog";
    shoot("dialog-select-object", id);
    run_result r = tool({"xdotool", "getwindowgeometry", "--shell", id});
    int width = 0;
    for (const std::string& line : lines_of(r.out))
        if (line.rfind("WIDTH=", 0) == 0)
            width = std::atoi(line.c_str() + 6);
    EXPECT_GE(width, 200) << r.out;
    keys({"Return"});
    EXPECT_TRUE(wait_for([&] { return !visible("Select Object"); }, 10)) << "Return did not close the dialog";
}

// A new number of populations, then "OK": the warning asks for a restart
// and the run items stay grayed, so Alt+R, E starts nothing (nor does it
// reach the check that would refuse the run with a warning).
TEST_F(dialogs_gui, a_new_architecture_grays_the_run_items)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string id = open({"alt+p", "p"}, "Populations");
    ASSERT_FALSE(id.empty());
    // from ".cf filename" to "N. Populations"
    keys({"Tab", "ctrl+a", "2", "Return"});
    const std::string box = window_named("Warning", 15);
    ASSERT_FALSE(box.empty()) << "no warning after OK";
    shoot("dialog-populations-warning", box);
    focus(box);
    keys({"Return"});
    ASSERT_TRUE(wait_for([&] { return !visible("Warning"); }, 10));
    focus(main_id);
    keys({"alt+r", "e", "Escape"});
    EXPECT_TRUE(window_named("Warning", 2).empty()) << "Run > Evolution was not grayed";
    EXPECT_FALSE(exists(exp + "/FitP0S1.txt")) << "an evolution started from a grayed item";
}

// While an evolution runs: Lifetime opens, an edit reaches the run, the run
// goes on after "OK", and the parameters saved meanwhile hold the edit.
TEST_F(dialogs_gui, an_edit_while_an_evolution_runs)
{
    // a generation in about a second
    write_file(exp + "/robot.cf",
               "N1 B4 d0 C2\n8 M L3 H4 I10.00 F1\nG1000 g0 o2 R1 d0 N1 P2 S38400\n"
               "e1 s100 L1 E0 r0.20 n0.00 w1\nr t j2 u999\n");
    ASSERT_NO_FATAL_FAILURE(start());
    keys({"alt+r", "e"});
    const std::string stats = exp + "/statS1.fit";
    auto generations = [&] { return static_cast<int>(lines_of(read_file(stats)).size()); };
    ASSERT_TRUE(wait_for([&] { return exists(stats) && generations() >= 1; }, 60)) << "no evolution";

    const std::string id = open({"alt+p", "l"}, "Lifetime");
    ASSERT_FALSE(id.empty()) << "Lifetime did not open during the run";
    // from "N. Epochs" to "N. Sweeps"
    keys({"Tab", "ctrl+a", "5", "0", "Return"});
    ASSERT_TRUE(wait_for([&] { return !visible("Lifetime"); }, 10));
    const int after_edit = generations();
    EXPECT_TRUE(wait_for([&] { return generations() >= after_edit + 2; }, 60)) << "the run stopped after the edit";

    focus(main_id);
    keys({"alt+p", "Down", "Down", "Down", "Down", "Down", "Return"});
    EXPECT_TRUE(wait_for([&] { return read_file(exp + "/robot.cf").find("\ne1 s50 ") != std::string::npos; }, 10))
        << read_file(exp + "/robot.cf");
}

} // namespace
