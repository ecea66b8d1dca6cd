#include "robot/sampling.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "pty_robot.h"
#include "world/table_model.h"
#include "support/support.h"

namespace {

using strings = std::vector<std::string>;

// A scripted robot whose readings count up, so that every row of a sampled
// distance is told apart: step r reads r + k for sensor k ("n") and
// 1000 + r + k for the ambient light ("o").
class sampling_test : public message_test {
protected:
    void SetUp() override
    {
        message_test::SetUp();
        par.comport = 1;
        par.baudrate = 38400;
        link.reply_timeout_ms = 300;
        link.wait_scale = 0.0;
        fill_model_tables(tables);
        robot = std::make_unique<pty_robot>([this](const std::string& c) { return reply(c); });
        open_link(link, par);
        robot->clear_commands();
        boxes.statuses.clear();
    }

    std::string reply(const std::string& c)
    {
        if (c == "N" || c == "O") {
            std::string text = c == "N" ? "n" : "o";
            for (int k = 0; k < 8; ++k)
                text += "," + std::to_string((c == "N" ? 0 : 1000) + step + k);
            return text + "\n";
        }
        if (c[0] == 'D')
            step = c == "D,0,0" ? 0 : step + 1;
        return std::string(1, static_cast<char>(c[0] - 'A' + 'a')) + "\n";
    }

    params par;
    robot_link link;
    sample_tables tables;
    sample_settings s;
    std::unique_ptr<pty_robot> robot;
    int step = 0;
};

TEST_F(sampling_test, one_go_turns_once_and_fills_one_distance)
{
    for (int t = 0; t < 30; ++t)
        for (int c = 0; c < table_cells; ++c)
            tables.wall.row(t)[c] = -7;
    const int header_before[2] = {tables.wall.header[0], tables.wall.header[1]};
    s.sample_kind = wall_kind;
    s.sample_nturns = 3;
    s.sample_turn = 1;
    s.sample_initdist = 10;
    s.sample_interval = 4;
    ASSERT_EQ(sample_go(link, s, tables, wall_kind, par), 0);

    // N, the turning command, 180 times; the turn again and the stop.
    strings cmds = robot->commands();
    ASSERT_EQ(cmds.size(), 362u);
    for (int r = 0; r < 180; ++r) {
        EXPECT_EQ(cmds[2 * r], "N");
        EXPECT_EQ(cmds[2 * r + 1], "D,-2,2");
    }
    EXPECT_EQ(cmds[360], "D,-2,2");
    EXPECT_EQ(cmds[361], "D,0,0");

    // Exactly the 1440 values of distance 1, in step order; the header's
    // distances follow the settings, its sizes stay.
    for (int r = 0; r < 180; ++r)
        for (int k = 0; k < 8; ++k)
            ASSERT_EQ(tables.wall.row(1)[r * 8 + k], r + k);
    for (int t : {0, 2, 29})
        for (int c = 0; c < table_cells; ++c)
            ASSERT_EQ(tables.wall.row(t)[c], -7);
    EXPECT_EQ(tables.wall.header[0], header_before[0]);
    EXPECT_EQ(tables.wall.header[1], header_before[1]);
    EXPECT_EQ(tables.wall.nturns(), 3);
    EXPECT_EQ(tables.wall.initdist(), 10);
    EXPECT_EQ(tables.wall.interdist(), 4);

    // A table that was never loaded gets the sizes sampling uses, so that
    // its samples are saved.
    tables.light.header[0] = tables.light.header[1] = 0;
    s.sample_kind = light_kind;
    ASSERT_EQ(sample_go(link, s, tables, light_kind, par), 0);
    EXPECT_EQ(tables.light.header[0], 8);
    EXPECT_EQ(tables.light.header[1], 180);
    boxes.statuses.resize(181);

    // The status line counts the angles.
    ASSERT_EQ(boxes.statuses.size(), 181u);
    for (int r = 0; r < 180; ++r)
        EXPECT_EQ(boxes.statuses[r], "angle " + std::to_string(2 * r));
    EXPECT_EQ(boxes.statuses[180], "angle 360");
}

TEST_F(sampling_test, limits_with_their_warnings)
{
    s.sample_kind = round_kind;
    s.sample_nturns = 40;
    s.sample_turn = 35;
    ASSERT_EQ(sample_go(link, s, tables, round_kind, par), 0);
    EXPECT_EQ(take_warnings(),
              (strings{"you can sample up to 30 distances", "you can sample up to n.turns distances"}));
    EXPECT_EQ(s.sample_nturns, 30);
    EXPECT_EQ(s.sample_turn, 29);
    EXPECT_EQ(tables.obst.nturns(), 30);
    EXPECT_EQ(tables.obst.row(29)[8 * 179 + 7], 179 + 7);

    // No distance at all is refused before anything moves.
    robot->clear_commands();
    s.sample_nturns = 0;
    s.sample_turn = 0;
    EXPECT_EQ(sample_go(link, s, tables, round_kind, par), -1);
    EXPECT_EQ(take_warnings().size(), 1u);
    EXPECT_TRUE(robot->commands().empty());
    // Nor an interval of 0, which start-up would refuse in the saved table;
    // the header stays as it was.
    s.sample_nturns = 3;
    s.sample_interval = 0;
    EXPECT_EQ(sample_go(link, s, tables, round_kind, par), -1);
    EXPECT_EQ(take_warnings(), strings{"the distances need an interval of at least 1: set interval"});
    EXPECT_TRUE(robot->commands().empty());
    EXPECT_EQ(tables.obst.nturns(), 30);
    EXPECT_GT(tables.obst.interdist(), 0);
    s.sample_interval = 2;
    // Nor does a GO without a table chosen.
    s.sample_kind = no_kind;
    s.sample_nturns = 3;
    EXPECT_EQ(sample_go(link, s, tables, wall_kind, par), -1);
    EXPECT_TRUE(robot->commands().empty());
}

// A stop request during the turn stops the robot where it is, and the GO
// says so: the distance is only partly sampled.
TEST_F(sampling_test, a_stop_ends_the_turn_and_stops_the_robot)
{
    std::atomic<int> stop{0};
    link.stop_requested = &stop;
    robot->set_script([&](const std::string& c) {
        if (c == "N" && step == 20)
            stop = 1;
        return reply(c);
    });
    s.sample_kind = wall_kind;
    s.sample_nturns = 1;
    EXPECT_EQ(sample_go(link, s, tables, wall_kind, par), 1);
    const strings cmds = robot->commands();
    ASSERT_EQ(cmds.size(), 2u * 21 + 1);
    EXPECT_EQ(cmds[40], "N");
    EXPECT_EQ(cmds[41], "D,-2,2");
    EXPECT_EQ(cmds.back(), "D,0,0");
    EXPECT_EQ(boxes.statuses.back(), "angle 40");
}

TEST_F(sampling_test, sensors_follow_select_object_and_the_turn_the_baud_rate)
{
    struct row {
        int sample_kind, sel_object, baudrate;
        const char* read; // command before each turn, "" for none
        const char* turning;
        int first_value; // rows[0][0] afterwards
    };
    const row rows[] = {
        {light_kind, light_kind, 38400, "O", "D,-2,2", 1000},
        {light_kind, wall_kind, 38400, "N", "D,-2,2", 0},
        {wall_kind, small_kind, 19200, "N", "D,-1,1", 0},
        {small_kind, no_kind, 9600, "", "D,-1,1", 55},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.turning + std::string(" ") + c.read);
        robot->clear_commands();
        step = 0;
        sample_table& table = *sample_table_of(tables, c.sample_kind);
        table.row(0)[0] = 55;
        par.baudrate = c.baudrate;
        s.sample_kind = c.sample_kind;
        s.sample_nturns = 1;
        s.sample_turn = 0;
        ASSERT_EQ(sample_go(link, s, tables, c.sel_object, par), 0);
        strings cmds = robot->commands();
        EXPECT_EQ(cmds.size(), (c.read[0] ? 362u : 182u));
        EXPECT_EQ(cmds[0], c.read[0] ? c.read : c.turning);
        EXPECT_EQ(cmds[cmds.size() - 2], c.turning);
        EXPECT_EQ(table.row(0)[0], c.first_value);
        boxes.statuses.clear();
    }
}

TEST_F(sampling_test, save_writes_the_table_of_its_kind)
{
    scoped_temp_dir tmp;
    s.sample_kind = small_kind;
    s.sample_nturns = 3;
    for (int t : {0, 1}) {
        s.sample_turn = t;
        ASSERT_EQ(sample_go(link, s, tables, small_kind, par), 0);
    }
    for (int c = 0; c < table_cells; ++c)
        tables.sobst.row(2)[c] = 9;
    s.sample_save = 1;
    sample_save_table(s, tables);
    EXPECT_EQ(boxes.statuses.back(), "saved file small.sam");
    EXPECT_EQ(s.sample_kind, no_kind);
    EXPECT_EQ(s.sample_save, 0);

    // Three blocks: two sampled, the third as the row array held it.
    std::vector<std::string> lines = lines_of(read_file("small.sam"));
    ASSERT_EQ(lines.size(), 1u + 3 * 181 + 1);
    EXPECT_EQ(lines[0], "8 180 3 5 2 ");
    EXPECT_EQ(lines[1], "TURN 0");
    EXPECT_EQ(lines[2], "0 1 2 3 4 5 6 7 ");
    EXPECT_EQ(lines[1 + 181], "TURN 1");
    EXPECT_EQ(lines[1 + 181 + 180], "179 180 181 182 183 184 185 186 ");
    EXPECT_EQ(lines[1 + 2 * 181 + 1], "9 9 9 9 9 9 9 9 ");
    EXPECT_EQ(lines.back(), "END");
}

} // namespace
