// The "Sample an Object" dialog and the "Sample Object" command, driven
// through the controls' object names, with a scripted robot on a
// pseudo-terminal.
#include "ui/sample_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../robot/pty_robot.h"
#include "sample_dialog_driver.h"
#include "ui_support.h"
#include "world/tables.h"

namespace {

struct sample_dialog_test : dialog_test {
    void open_sample()
    {
        // Building the next dialog here destroys the one before, so a test may call this
        // repeatedly.
        dialog.reset(make_sample_dialog(nullptr, *ex, host));
        dialog->show();
    }
};

TEST_F(sample_dialog_test, fields_show_and_take_the_settings)
{
    // Set before the dialog is built, because the constructor fills the controls from these
    // values: 40 must appear in field 1147 and the round kind as button 1150.
    ex->sampling.sample_kind = round_kind;
    ex->par.pause = 40;
    open_sample();
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Sample an Object");
    const std::pair<int, const char*> shown[] = {{1142, "20"}, {1143, "0"}, {1145, "5"}, {1146, "2"}, {1147, "40"}};
    for (const auto& f : shown)
        EXPECT_EQ(text(f.first), f.second) << f.first;
    EXPECT_TRUE(checked(1150));
    EXPECT_FALSE(checked(1149));

    // Every change is taken at once, as an unsigned number.
    run_script("type 1142 3;type 1143 1;type 1145 12;type 1146 x;type 1147 7;click 1152");
    // A reference, so the checks after Escape see what END did to the kind, not a copy taken here.
    const sample_settings& s = ex->sampling;
    EXPECT_EQ(s.sample_nturns, 3);
    EXPECT_EQ(s.sample_turn, 1);
    EXPECT_EQ(s.sample_initdist, 12);
    // The x typed in field 1146 is no number and reads as 0.
    EXPECT_EQ(s.sample_interval, 0);
    EXPECT_EQ(ex->par.pause, 7);
    EXPECT_EQ(s.sample_kind, light_kind);
    // The kinds exclude each other: choosing 1152 must have released 1150, which was set at the
    // start.
    for (int id : {1149, 1150, 1151})
        EXPECT_FALSE(checked(id)) << id;
    EXPECT_TRUE(checked(1152));

    // Return presses nothing; Escape is END.
    key(Qt::Key_Return);
    EXPECT_TRUE(is_open());
    key(Qt::Key_Escape);
    EXPECT_FALSE(is_open());
    EXPECT_EQ(dialog->result(), sample_end_button);
    EXPECT_EQ(s.sample_kind, no_kind);
}

TEST_F(sample_dialog_test, buttons_close_with_their_meaning)
{
    const int buttons[] = {sample_go_button, sample_save_button, sample_end_button};
    for (int b : buttons) {
        SCOPED_TRACE(b);
        // Fresh settings for each button, since SAVE sets sample_save and END clears the kind;
        // either would leak into the next round.
        ex->sampling = sample_settings();
        ex->sampling.sample_kind = wall_kind;
        open_sample();
        click(b);
        EXPECT_FALSE(is_open());
        EXPECT_EQ(dialog->result(), b);
        EXPECT_EQ(ex->sampling.sample_save, b == sample_save_button ? 1 : 0);
        EXPECT_EQ(ex->sampling.sample_kind, b == sample_end_button ? no_kind : wall_kind);
    }
}

// Works on the dialog the driver hands over, which the command owns, so the fixture's own type()
// and control() cannot reach it. A failed ASSERT leaves only this helper, and the calling step
// goes on.
void type_in(QWidget* d, int id, const char* text)
{
    auto* e = d->findChild<QLineEdit*>(QString::number(id));
    ASSERT_NE(e, nullptr) << id;
    e->selectAll();
    QTest::keyClicks(e, QString::fromLatin1(text));
}

void press(QWidget* d, int id)
{
    auto* b = d->findChild<QAbstractButton*>(QString::number(id));
    ASSERT_NE(b, nullptr) << id;
    // Six pixels from the left edge lands on a radio button's circle; the middle of a wide control
    // could miss both circle and text.
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(6, b->height() / 2));
}

// Stands in for the client area: it notes the number of turns of each table it is told to draw, so
// a test can check both how often and what was drawn.
struct recording_window : sample_window {
    std::vector<int> nturns_drawn;
    void show_table(const sample_table& t) override { nturns_drawn.push_back(t.nturns()); }
};

// The whole command against a scripted robot. The n and o replies differ (1 to 8 against all 9),
// so a table filled from the wrong kind of reading shows in its values. The reply function reads
// the readings member at each command, so a test may change it midway.
struct sample_command_test : dialog_test {
    std::unique_ptr<pty_robot> robot;
    robot_readings readings;
    recording_window window;

    void SetUp() override
    {
        dialog_test::SetUp();
        readings.n = "n,1,2,3,4,5,6,7,8";
        readings.o = "o,9,9,9,9,9,9,9,9";
        robot = std::make_unique<pty_robot>([this](const std::string& c) { return healthy_reply(readings, c); });
        ex->par.comport = 1;
        ex->par.baudrate = 9600;
        ex->par.pause = 0;
        ex->par.real_robot = 1;
        ex->link.reply_timeout_ms = 300;
        ex->link.wait_scale = 0.0;
    }
};

TEST_F(sample_command_test, go_then_save_then_end)
{
    // Zeroing the rows first means that a non-zero cell afterwards can only come from the turn.
    for (int t = 0; t < 30; ++t)
        for (int c = 0; c < table_cells; ++c)
            ex->tables.wall.row(t)[c] = 0;
    // The driver must exist before the command starts: the command returns only when the dialogs
    // are done, and the driver's timer works them from inside it. Each button closes its dialog,
    // so every step meets a new one.
    sample_dialog_driver driver;
    driver.steps = {
        [](QWidget* d) {
            type_in(d, 1142, "3");
            type_in(d, 1143, "1");
            press(d, 1149);
            press(d, sample_go_button);
        },
        [](QWidget* d) { press(d, sample_save_button); },
        [](QWidget* d) { press(d, sample_end_button); },
    };
    // Returns after the third step pressed END; next at 3 shows that the dialog came back after GO
    // and again after SAVE.
    sample_object_command(nullptr, *ex, host, wall_kind, window);
    EXPECT_EQ(driver.next, 3u);

    // The turn: infrared readings for a wall, the slow turn at 9600 baud,
    // counted on the status line; then the table drawn and saved.
    std::vector<std::string> cmds = robot->commands();
    int readings_sent = 0, slow_turns = 0;
    for (const std::string& c : cmds) {
        readings_sent += c == "N";
        slow_turns += c == "D,-1,1";
        EXPECT_NE(c, "O");
    }
    // One reading per angle: 180 over a full circle is one every 2 degrees. The turn command is
    // sent once more than that, and the last command stops the wheels.
    EXPECT_EQ(readings_sent, 180);
    EXPECT_EQ(slow_turns, 181);
    EXPECT_EQ(cmds.back(), "D,0,0");
    // Exactly one drawing, with the 3 turns typed in the dialog: GO draws, SAVE does not draw
    // again.
    EXPECT_EQ(window.nturns_drawn, std::vector<int>{3});
    const std::vector<std::string>& st = boxes.statuses;
    // An ASSERT, because the next lines index back from the end of the list.
    ASSERT_GE(st.size(), 182u);
    EXPECT_EQ(st.back(), "saved file wall.sam");
    EXPECT_EQ(st[st.size() - 2], "angle 360");

    const std::vector<std::string> lines = lines_of(read_file("wall.sam"));
    ASSERT_FALSE(lines.empty());
    auto saved = std::make_unique<sample_table>();
    // The rows get their full size before the load, so that any row can be indexed below.
    saved->rows.assign(table_distances * table_cells, 0);
    load_sample_table("wall.sam", *saved);
    EXPECT_EQ(saved->nturns(), 3);
    EXPECT_EQ(saved->row(1)[0], 1);
    // A row holds 8 sensors for each of 180 angles, so cell 8 * 179 + 7 = 1439 is the last sensor
    // at the last angle and holds the 8 that ends the n reply. The data sits in row 1 because turn
    // 1 was typed; row 0 keeps its zero.
    EXPECT_EQ(saved->row(1)[8 * 179 + 7], 8);
    EXPECT_EQ(saved->row(0)[0], 0);
    EXPECT_EQ(ex->sampling.sample_kind, no_kind);
}

// An interval of 0 in the dialog is refused at GO, as "n. turns" 0 is,
// before the robot turns: start-up would refuse the table saved from it.
TEST_F(sample_command_test, an_interval_of_zero_is_refused_before_the_robot_turns)
{
    // Kept to show at the end that the refused interval never reached the table.
    const int interdist = ex->tables.wall.interdist();
    sample_dialog_driver driver;
    driver.steps = {
        [](QWidget* d) {
            type_in(d, 1142, "3");
            type_in(d, 1146, "0");
            press(d, 1149);
            press(d, sample_go_button);
        },
        [](QWidget* d) { press(d, sample_end_button); },
    };
    sample_object_command(nullptr, *ex, host, wall_kind, window);
    // The second step ran, so the refusal brought the dialog back instead of ending the command.
    EXPECT_EQ(driver.next, 2u);
    EXPECT_EQ(take_warnings(), std::vector<std::string>{"the distances need an interval of at least 1: set interval"});
    // Commands starting with A, are let through; a reading or a wheel command would fail here.
    for (const std::string& c : robot->commands())
        EXPECT_TRUE(c.rfind("A,", 0) == 0) << c;
    EXPECT_TRUE(window.nturns_drawn.empty());
    EXPECT_EQ(ex->tables.wall.interdist(), interdist);
}

// The turn runs off the window thread, which keeps serving its timers (the
// repaint) meanwhile.
TEST(sample_window, the_turn_leaves_the_window_painting)
{
    sample_window w;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    std::thread::id turn_thread;
    // Blocks until the function is done but serves events meanwhile. ticks changes only on this
    // thread, and turn_thread is read only after the return. A 5 ms timer over 200 ms could tick
    // about 40 times, so asking for more than 5 leaves room for a slow machine.
    w.run_turn([&] {
        turn_thread = std::this_thread::get_id();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    });
    EXPECT_NE(turn_thread, std::this_thread::get_id());
    EXPECT_GT(ticks, 5);
}

// Refusals: outside real-robot mode, and while a run command holds the link.
TEST_F(sample_command_test, refused_without_the_robot_or_while_the_link_is_in_use)
{
    sample_dialog_driver driver;
    ex->par.real_robot = 0;
    sample_object_command(nullptr, *ex, host, wall_kind, window);
    EXPECT_EQ(take_warnings(), std::vector<std::string>{"You should select the real_robot mode first"});

    ex->par.real_robot = 1;
    ex->run.run_serialtest = 1;
    sample_object_command(nullptr, *ex, host, wall_kind, window);
    EXPECT_EQ(take_warnings().size(), 1u);
    // The flags are raised one at a time, so each one is shown to cause a refusal by itself.
    ex->run.run_serialtest = 0;
    ex->run.run_evolution = 1;
    sample_object_command(nullptr, *ex, host, wall_kind, window);
    EXPECT_EQ(take_warnings().size(), 1u);
    ex->run.run_evolution = 0;
    EXPECT_EQ(driver.next, 0u);
    // Not one command went out in any of the three refusals.
    EXPECT_TRUE(robot->commands().empty());
}

} // namespace
