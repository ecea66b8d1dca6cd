/*
 * Tests reading and writing of the sensor and motor table files: round trips, the limits of the
 * header, and what happens with damaged, missing or unwritable files. Each test gets freshly
 * allocated tables from the fixture and works on files in a temporary directory. A failed load or
 * save shows up as a fatal_error, with its message recorded in boxes. The last part runs the
 * loader beside a plain fscanf reader on the same text and requires both to agree, first on chosen
 * cases and then on randomly damaged copies.
 */
#include "world/tables.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/support.h"
#include "world/table_model.h"

namespace {

// A small table file: header, blocks of `rows` lines of `values` numbers
// (value = 1000 t + 10 r + v), END.
std::string table_text(int values, int rows, int nturns, const std::string& end = "END\n")
{
    std::string text = std::to_string(values) + " " + std::to_string(rows) + " " + std::to_string(nturns) + " 5 2 \n";
    for (int t = 0; t < nturns; ++t) {
        // The numbers run -3, 4, 11 and so on, never equal to the block's index, so a loader that
        // placed blocks by them would be found out.
        text += "TURN " + std::to_string(t * 7 - 3) + "\n";
        for (int r = 0; r < rows; ++r) {
            for (int v = 0; v < values; ++v)
                text += std::to_string(1000 * t + 10 * r + v) + " ";
            text += "\n";
        }
    }
    return text + end;
}

// Gives each test its own zeroed tables. The base SetUp has to be called by hand because this one
// overrides it.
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
    // Expects the load to fail and returns the latest recorded message, or an empty string if
    // there is none. Without a throw the message may stem from an earlier call, which is why the
    // throw is checked separately.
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
    // Gives values from -3 to 1020, so negative numbers are written and read too: k = 0, 1, 2 give
    // -3, 34, 71, the start of the text expected below.
    for (int k = 0; k < 3 * 1440; ++k)
        t.rows[k] = (k * 37) % 1024 - 3;
    t.rows[3 * 1440] = 4242; // past nturns: not saved
    save_sample_table("wall.sam", t);

    std::string text = read_file("wall.sam");
    // rfind with position 0 can match at the very start and nowhere else, so this tests for a
    // prefix.
    EXPECT_EQ(text.rfind("8 180 3 5 2 \nTURN 0\n-3 34 71 ", 0), 0u);
    // One header line, three blocks of a TURN line and 180 rows, and END: 1 + 3 * 181 + 1 = 545.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 545);
    EXPECT_EQ(text.substr(text.size() - 4), "END\n");

    // Loads into a different table, still zero from the allocation, so the values compared cannot
    // be left over from the one saved.
    sample_table& back = tables->obst;
    load_sample_table("wall.sam", back);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(back.header[i], t.header[i]);
    for (int k = 0; k < 3 * 1440; ++k)
        ASSERT_EQ(back.rows[k], t.rows[k]) << k;
    // Would be 4242 if the save had written past nturns.
    EXPECT_EQ(back.rows[3 * 1440], 0);
}

TEST_F(tables_test, loader_fills_rows_in_order_and_ignores_turn_numbers)
{
    scoped_temp_dir dir;
    write_file("small.sam", table_text(3, 4, 2));
    sample_table& t = tables->sobst;
    // A value absent from the file marks the cells the loader leaves alone.
    fill(t, -7);
    load_sample_table("small.sam", t);
    EXPECT_EQ(t.header[0], 3);
    EXPECT_EQ(t.header[1], 4);
    EXPECT_EQ(t.nturns(), 2);
    // value v of row r at r x nvalues + v
    EXPECT_EQ(t.row(0)[0], 0);
    // With 3 values a row, cell 5 is row 1, value 2, written as 10 + 2 = 12. Cell 11 of the second
    // block is row 3, value 2: 1000 + 30 + 2 = 1032.
    EXPECT_EQ(t.row(0)[5], 12);
    EXPECT_EQ(t.row(1)[11], 1032);
    // Blocks hold 3 * 4 = 12 cells, so cell 12 is the first one not in the file.
    EXPECT_EQ(t.row(1)[12], -7);
    EXPECT_EQ(t.row(2)[0], -7);
}

// Zero distances is a valid file: the header is taken over and the cells are not cleared.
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
    // Several header cases pass a check of the product alone. -8 * -180 is 1440, which fits, and 8
    // * -1 is below the limit, so the signs must be checked one by one. 11 * 131 = 1441 is one
    // cell too many. The cases with 0 distances have no blocks to trip over, so the header itself
    // must be refused.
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
        EXPECT_EQ(fatal("wall.sam", tables->wall), "loading file wall.sam: file might be inconsistent") << c.name;
        // A refused file must leave the storage at full size, since the next case loads into the
        // same table.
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
    // A directory in place of the file cannot be opened for writing, whatever rights the user
    // running the test has.
    mkdir("adir.sam", 0755);
    EXPECT_THROW(save_sample_table("adir.sam", tables->wall), fatal_error);
    EXPECT_EQ(boxes.errors.back(), "I cannot open file adir.sam");
}

TEST_F(tables_test, a_full_disk_is_fatal_and_keeps_the_earlier_table)
{
    scoped_temp_dir dir;
    // Filled so that both files would exceed the limit below: the wall table has 20 * 1440
    // numbers, the motor table 2 * 625 with six decimals each.
    fill_model_tables(*tables);
    write_file("wall.sam", "the earlier table\n");
    write_file("motor.sam", "the earlier motor table\n");
    {
        // The limit object lives for this block alone, so the files are read and compared after it
        // is gone.
        file_size_limit limit(4096);
        EXPECT_THROW(save_sample_table("wall.sam", tables->wall), fatal_error);
        EXPECT_EQ(boxes.errors.back(), "I cannot write file wall.sam");
        EXPECT_THROW(save_motor_table("motor.sam", tables->motor), fatal_error);
        EXPECT_EQ(boxes.errors.back(), "I cannot write file motor.sam");
    }
    // The text after each name is the system's message for a write beyond the file size limit.
    EXPECT_EQ(boxes.details, (std::vector<std::string>{"wall.sam: File too large", "motor.sam: File too large"}));
    EXPECT_EQ(read_file("wall.sam"), "the earlier table\n");
    EXPECT_EQ(read_file("motor.sam"), "the earlier motor table\n");
    // Besides the old contents being kept, no partly written file may be left in the directory.
    EXPECT_EQ(entry_names("."), (std::vector<std::string>{"motor.sam", "wall.sam"}));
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
            // Halves and quarters are exact in binary and fit in six decimals, so nothing is lost
            // in the text. Element 0 and element 1 follow different formulas, so a mix-up of the
            // two or of i and j is noticed.
            m.entry[i][j][0] = i - j * 0.5f;
            m.entry[i][j][1] = 0.25f * i + j;
        }
    save_motor_table("motor.sam", m);
    std::string text = read_file("motor.sam");
    EXPECT_EQ(text.rfind("0.000000\t-0.500000\t-1.000000\t", 0), 0u);
    // The file holds two matrices of 25 lines one after the other, first element 0 of each entry,
    // then element 1.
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
    // One complete matrix, half of what a valid motor file contains.
    std::string half;
    for (int i = 0; i < motor_steps; ++i)
        half += line;
    // The second matrix is missing, then cut short, then preceded by a word. A line is 25 * 4 + 1
    // = 101 characters, so the 300 kept end within the third line.
    for (const std::string& text : {half, half + half.substr(0, 300), half + "abc\n" + half}) {
        scoped_temp_dir dir;
        write_file("motor.sam", text);
        EXPECT_THROW(load_motor_table(tables->motor), fatal_error);
        EXPECT_EQ(boxes.errors.back(), "loading file motor.sam: file might be inconsistent");
    }
}

} // namespace

namespace {

// The reader as it was written first, one formatted read per number: what
// the table reader must still accept and refuse, value for value.
struct reference_read {
    bool ok = false;
    int header[5] = {};
    // Starts at -1, the value the loader's table is reset to before a comparison, so cells neither
    // reader writes compare equal.
    std::vector<int> rows = std::vector<int>(static_cast<size_t>(table_distances) * table_cells, -1);
};

reference_read read_with_fscanf(const char* path)
{
    reference_read r;
    FILE* f = std::fopen(path, "r");
    if (!f)
        return r;
    // Closes the file, sets the result and returns a copy of r. Each return after a successful
    // open must go through it, or the file stays open.
    auto done = [&](bool ok) {
        std::fclose(f);
        r.ok = ok;
        return r;
    };
    int* h = r.header;
    // A blank or \n in the format matches any run of white space, even none, so line ends have no
    // meaning of their own to this reader.
    if (std::fscanf(f, "%d %d %d %d %d \n", &h[0], &h[1], &h[2], &h[3], &h[4]) != 5)
        return done(false);
    // Widened before multiplying: 100000 * 100000 would overflow an int, and the product could
    // then slip under the limit.
    long long cells = static_cast<long long>(h[0]) * h[1];
    if (h[0] < 0 || h[1] < 0 || cells > table_cells || h[2] < 0 || h[2] > table_distances || h[3] < 0 || h[4] <= 0)
        return done(false);
    for (int t = 0; t < h[2]; ++t) {
        int turn;
        if (std::fscanf(f, " TURN %d\n", &turn) != 1)
            return done(false);
        // Each block starts at t * table_cells however few cells it has, so small tables leave a
        // gap of untouched cells after each block.
        for (long long c = 0; c < cells; ++c)
            if (std::fscanf(f, "%d ", &r.rows[static_cast<size_t>(t * table_cells + c)]) != 1)
                return done(false);
    }
    // Up to 15 characters plus the closing NUL fill the array exactly. A longer word is cut to 15
    // and so cannot equal END, while words after a blank are not looked at.
    char word[16] = "";
    return done(std::fscanf(f, "%15s\n", word) == 1 && std::strcmp(word, "END") == 0);
}

// Reads text with both readers and compares what they made of it.
// A literal with its NULs.
template <size_t n> std::string bytes(const char (&text)[n]) { return std::string(text, n - 1); }

// Returns whether the file was read.
bool expect_read_as_before(sample_table& t, const std::string& text, const std::string& what)
{
    // Both readers get the same file. The outcome must match, and if both succeed the header and
    // the whole row storage must match too, untouched cells included. After a refusal the table's
    // contents are not compared.
    write_file("wall.sam", text);
    reference_read want = read_with_fscanf("wall.sam");
    for (int& x : t.rows)
        x = -1;
    bool ok = true;
    try {
        // Just the loader's own error counts as a refusal; another exception passes through and
        // fails the test.
        load_sample_table("wall.sam", t);
    } catch (const fatal_error& e) {
        ok = false;
        EXPECT_STREQ(e.what(), "loading file wall.sam: file might be inconsistent") << what;
    }
    EXPECT_EQ(ok, want.ok) << what;
    if (ok && want.ok) {
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(t.header[i], want.header[i]) << what;
        EXPECT_EQ(t.rows, want.rows) << what;
    }
    // The loader's verdict, so that the caller can also check it against a fixed expectation.
    return ok;
}

} // namespace

TEST_F(tables_test, reader_accepts_and_refuses_what_formatted_reads_did)
{
    scoped_temp_dir dir;
    sample_table& t = tables->wall;
    const std::string small = table_text(3, 2, 2);
    struct read_case {
        // read is the expected verdict, which catches the case of both readers being wrong
        // together. The values have no expectation of their own: for numbers too large for an int,
        // they are whatever fscanf produces on the platform.
        std::string what, text;
        bool read;
    };
    // clang-format off
    const std::vector<read_case> cases = {
        {"plain", small, true},
        {"model table", [] {
             // This inner directory exists for the lambda alone. The text is read back before it
             // goes, and the cases run later in the outer one.
             scoped_temp_dir d;
             auto m = std::make_unique<sample_tables>();
             fill_model_tables(*m);
             save_sample_table("m.sam", m->wall);
             return read_file("m.sam");
         }(), true},
        {"every kind of blank", "3\t2\v2\f5\r2\n\n TURN\t0\r\n1\n2\t3 4 5 6\nTURN 1 7 8 9 10 11 12\r\nEND", true},
        {"signs and zeros", "3 2 1 +5 0002 TURN -0 -1 +2 007 -0 +0 -2147483648 END\n", true},
        {"beyond int", "3 2 1 5 2 TURN 0 99999999999 4294967296 -4294967297 2147483648 -2147483649 1 END", true},
        {"beyond long", "3 2 1 5 2 TURN 0 99999999999999999999999 -99999999999999999999999 "
                        "9223372036854775807 -9223372036854775808 9223372036854775808 1 END", true},
        {"end glued to a number", "3 2 1 5 2 TURN 0 1 2 3 4 5 6END", true},
        {"turn glued to a number", "3 2 2 5 2 TURN 0 1 2 3 4 5 6TURN 1 1 2 3 4 5 6 END", true},
        {"words after end", "1 1 0 5 2 END and more", true},
        {"end with a nul", bytes("1 1 0 5 2 END\0X"), true},
        {"nul before end", bytes("1 1 0 5 2 \0END"), false},
        {"nul in a number", bytes("1 1 1 5 2 TURN 0 1\0002 END"), false},
        {"end of 15 and more", "1 1 0 5 2 ENDENDENDENDENDENDEND", false},
        {"endx", "1 1 0 5 2 ENDX", false},
        {"sign alone", "3 2 1 5 2 TURN 0 1 - 2 3 4 5 END", false},
        {"sign twice", "3 2 1 5 2 TURN 0 1 --2 3 4 5 6 END", false},
        {"hex", "3 2 1 5 2 TURN 0 0x1 2 3 4 5 END", false},
        {"turn misspelt", "3 2 1 5 2 TURNS 0 1 2 3 4 5 6 END", false},
        {"turn lower case", "3 2 1 5 2 turn 0 1 2 3 4 5 6 END", false},
        {"turn without number", "3 2 1 5 2 TURN END", false},
        {"turn cut short", "3 2 1 5 2 TUR", false},
        {"header sign alone", "3 2 + 5 2 END", false},
        {"header of four", "3 2 0 5", false},
        {"float in the header", "3 2 0 5.5 2 END", false},
        {"empty", "", false},
        {"blanks only", " \n\t ", false},
    };
    // clang-format on
    for (const read_case& c : cases)
        EXPECT_EQ(expect_read_as_before(t, c.text, c.what), c.read) << c.what;

    // Damaged copies of a small table: bytes replaced, dropped and
    // inserted at random, each read both ways.
    uint32_t state = 12345;
    // Gives a number from 0 to n - 1; n must not be 0. Unsigned arithmetic wraps by definition,
    // and the shift drops the low bits, which repeat after short periods. The first call turns
    // 12345 into 3554416254, shifted 13884438, so draw(3) is 0 and the first copy gets one edit.
    auto draw = [&state](uint32_t n) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % n;
    };
    // sizeof counts the closing NUL as well as the written one, so NUL is drawn twice as often as
    // the other characters.
    const char alphabet[] = "0123456789 \n\t-+TURNEDX\0";
    for (int k = 0; k < 3000; ++k) {
        std::string text = small;
        int edits = 1 + static_cast<int>(draw(3));
        for (int e = 0; e < edits; ++e) {
            // One past the end is a possible position, which lets the insertion append. Replacing
            // and erasing do nothing there, and text stays a valid index for the +1 even when it
            // becomes empty.
            size_t at = draw(static_cast<uint32_t>(text.size() + 1));
            char ch = alphabet[draw(sizeof alphabet)];
            switch (draw(3)) {
            case 0:
                if (at < text.size())
                    text[at] = ch;
                break;
            case 1:
                if (at < text.size())
                    text.erase(at, 1);
                break;
            default:
                text.insert(at, 1, ch);
                break;
            }
        }
        // The verdict is ignored, since a damaged copy may still be a valid table; agreement of
        // the two readers is what counts.
        expect_read_as_before(t, text, "damaged copy " + std::to_string(k) + ": " + text);
        // Stops at the first disagreement instead of reporting thousands. A failure among the
        // chosen cases above also ends the loop, after one copy.
        if (HasFailure())
            break;
    }
}
