#include "world/tables.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>

#include "support/support.h"
#include "world/table_model.h"

namespace {

// A small table file: header, blocks of `rows` lines of `values` numbers
// (value = 1000 t + 10 r + v), END.
std::string table_text(int values, int rows, int nturns, const std::string& end = "END\n")
{
    std::string text = std::to_string(values) + " " + std::to_string(rows) + " " +
                       std::to_string(nturns) + " 5 2 \n";
    for (int t = 0; t < nturns; ++t) {
        text += "TURN " + std::to_string(t * 7 - 3) + "\n";
        for (int r = 0; r < rows; ++r) {
            for (int v = 0; v < values; ++v)
                text += std::to_string(1000 * t + 10 * r + v) + " ";
            text += "\n";
        }
    }
    return text + end;
}

struct tables_test : message_test {
    void SetUp() override
    {
        message_test::SetUp();
        tables = std::make_unique<sample_tables>();
        alloc_sample_tables(*tables);
    }
    // Every cell of the table set to `v`.
    static void fill(sample_table& t, int v)
    {
        for (int& x : t.rows)
            x = v;
    }
    std::string fatal(const std::string& path, sample_table& t)
    {
        EXPECT_THROW(load_sample_table(path.c_str(), t), fatal_error) << path;
        return boxes.errors.empty() ? std::string() : boxes.errors.back();
    }
    std::unique_ptr<sample_tables> tables;
};

TEST_F(tables_test, alloc_gives_thirty_zero_rows_of_1440)
{
    for (sample_table* t : {&tables->wall, &tables->obst, &tables->sobst, &tables->light}) {
        ASSERT_EQ(t->rows.size(), 30u * 1440u);
        for (int x : t->rows)
            ASSERT_EQ(x, 0);
        for (int h : t->header)
            EXPECT_EQ(h, 0);
    }
}

TEST_F(tables_test, save_and_load_give_back_header_and_values)
{
    scoped_temp_dir dir;
    sample_table& t = tables->wall;
    t.header[0] = 8;
    t.header[1] = 180;
    t.header[2] = 3;
    t.header[3] = 5;
    t.header[4] = 2;
    for (int k = 0; k < 3 * 1440; ++k)
        t.rows[k] = (k * 37) % 1024 - 3;
    t.rows[3 * 1440] = 4242; // past nturns: not saved
    save_sample_table("wall.sam", t);

    std::string text = read_file("wall.sam");
    EXPECT_EQ(text.rfind("8 180 3 5 2 \nTURN 0\n-3 34 71 ", 0), 0u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 545);
    EXPECT_EQ(text.substr(text.size() - 4), "END\n");

    sample_table& back = tables->obst;
    load_sample_table("wall.sam", back);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(back.header[i], t.header[i]);
    for (int k = 0; k < 3 * 1440; ++k)
        ASSERT_EQ(back.rows[k], t.rows[k]) << k;
    EXPECT_EQ(back.rows[3 * 1440], 0);
}

TEST_F(tables_test, loader_fills_rows_in_order_and_ignores_turn_numbers)
{
    scoped_temp_dir dir;
    write_file("small.sam", table_text(3, 4, 2));
    sample_table& t = tables->sobst;
    fill(t, -7);
    load_sample_table("small.sam", t);
    EXPECT_EQ(t.header[0], 3);
    EXPECT_EQ(t.header[1], 4);
    EXPECT_EQ(t.nturns(), 2);
    // value v of row r at r x nvalues + v
    EXPECT_EQ(t.row(0)[0], 0);
    EXPECT_EQ(t.row(0)[5], 12);
    EXPECT_EQ(t.row(1)[11], 1032);
    EXPECT_EQ(t.row(1)[12], -7);
    EXPECT_EQ(t.row(2)[0], -7);
}

TEST_F(tables_test, no_turns_leaves_every_row_as_it_was)
{
    scoped_temp_dir dir;
    write_file("round.sam", "8 180 0 5 2 \nEND\n");
    sample_table& t = tables->obst;
    fill(t, 9);
    load_sample_table("round.sam", t);
    EXPECT_EQ(t.nturns(), 0);
    EXPECT_EQ(t.header[0], 8);
    for (int x : t.rows)
        ASSERT_EQ(x, 9);
}

TEST_F(tables_test, faulty_files_are_fatal)
{
    struct bad_case {
        const char* name;
        std::string text;
    };
    std::string full = table_text(8, 180, 2);
    const bad_case cases[] = {
        {"short", full.substr(0, full.size() / 2)},
        {"no end", table_text(8, 180, 2, "")},
        {"end misspelt", table_text(8, 180, 2, "ENDE\n")},
        {"lower end", table_text(8, 180, 1, "end\n")},
        {"non-number", "8 180 1 5 2 \nTURN 0\n1 2 x 4\n"},
        {"no turn line", "8 180 1 5 2 \n1 2 3\n"},
        {"short header", "8 180 1\n"},
        {"empty", ""},
        {"nturns 31", table_text(1, 1, 31)},
        {"nturns negative", "8 180 -1 5 2 \nEND\n"},
        {"cells 1441", table_text(11, 131, 1)},
        {"nvalues negative", "-8 -180 1 5 2 \nTURN 0\nEND\n"},
        {"nrows negative", "8 -1 0 5 2 \nEND\n"},
        {"interdist 0", "8 180 0 5 0 \nEND\n"},
        {"interdist negative", "8 180 0 5 -2 \nEND\n"},
        {"initdist negative", "8 180 0 -5 2 \nEND\n"},
    };
    for (const bad_case& c : cases) {
        scoped_temp_dir dir;
        write_file("wall.sam", c.text);
        EXPECT_EQ(fatal("wall.sam", tables->wall), "loading file wall.sam: file might be inconsistent")
            << c.name;
        ASSERT_EQ(tables->wall.rows.size(), 30u * 1440u);
    }
}

TEST_F(tables_test, largest_header_that_fits_is_read)
{
    scoped_temp_dir dir;
    // 30 distances of 1440 cells: every array exactly full.
    write_file("light.sam", table_text(1440, 1, 30));
    sample_table& t = tables->light;
    load_sample_table("light.sam", t);
    EXPECT_EQ(t.nturns(), 30);
    EXPECT_EQ(t.row(29)[1439], 29000 + 1439);
}

TEST_F(tables_test, files_that_cannot_be_opened_are_fatal)
{
    scoped_temp_dir dir;
    EXPECT_EQ(fatal("nothere.sam", tables->wall), "I cannot open file nothere.sam");
    mkdir("adir.sam", 0755);
    EXPECT_THROW(save_sample_table("adir.sam", tables->wall), fatal_error);
    EXPECT_EQ(boxes.errors.back(), "I cannot open file adir.sam");
}

TEST_F(tables_test, missing_motor_table_has_its_own_message)
{
    scoped_temp_dir dir;
    EXPECT_THROW(load_motor_table(tables->motor), fatal_error);
    EXPECT_EQ(boxes.errors.back(), "cannot open file motor.cam");
}

TEST_F(tables_test, motor_table_is_read_as_written)
{
    scoped_temp_dir dir;
    motor_table m;
    for (int i = 0; i < motor_steps; ++i)
        for (int j = 0; j < motor_steps; ++j) {
            m.entry[i][j][0] = i - j * 0.5f;
            m.entry[i][j][1] = 0.25f * i + j;
        }
    save_motor_table("motor.sam", m);
    std::string text = read_file("motor.sam");
    EXPECT_EQ(text.rfind("0.000000\t-0.500000\t-1.000000\t", 0), 0u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 50);

    load_motor_table(tables->motor);
    for (int i = 0; i < motor_steps; ++i)
        for (int j = 0; j < motor_steps; ++j) {
            ASSERT_FLOAT_EQ(tables->motor.entry[i][j][0], m.entry[i][j][0]);
            ASSERT_FLOAT_EQ(tables->motor.entry[i][j][1], m.entry[i][j][1]);
        }
}

TEST_F(tables_test, faulty_motor_tables_are_fatal)
{
    std::string line;
    for (int j = 0; j < motor_steps; ++j)
        line += "1.5\t";
    line += "\n";
    std::string half;
    for (int i = 0; i < motor_steps; ++i)
        half += line;
    for (const std::string& text : {half, half + half.substr(0, 300), half + "abc\n" + half}) {
        scoped_temp_dir dir;
        write_file("motor.sam", text);
        EXPECT_THROW(load_motor_table(tables->motor), fatal_error);
        EXPECT_EQ(boxes.errors.back(), "loading file motor.sam: file might be inconsistent");
    }
}

} // namespace
