/*
 * Runs the table generator as a separate program and checks what it leaves behind. The files are
 * read back through the loaders and compared with tables that the model's fill functions compute
 * in the test itself, so generator, file format and loaders have to agree. The other tests cover
 * the default directory, the help text and the failures, by exit status and message. Where a test
 * uses relative paths, they name the directory the program runs in, so its scoped_temp_dir must be
 * constructed first.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "support/support.h"
#include "world/table_model.h"
#include "world/tables.h"

namespace {

using tables_cli_test = message_test;

TEST_F(tables_cli_test, writes_the_seven_tables_that_the_loaders_read)
{
    scoped_temp_dir dir;
    mkdir("out", 0755);
    run_result r = run_program({"tarsimel-tables", "out"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    auto tables = std::make_unique<sample_tables>();
    alloc_sample_tables(*tables);
    auto expected = std::make_unique<sample_table>();
    struct ir_file {
        const char* name;
        ir_object kind;
    };
    const ir_file files[] = {{"out/wall.sam", ir_wall},
                             {"out/round.sam", ir_round},
                             {"out/small.sam", ir_small},
                             {"out/wall1.sam", ir_dark_wall},
                             {"out/wall2.sam", ir_bright_wall}};
    for (const ir_file& f : files) {
        // All five files go through the same tables->wall, so each comparison must follow its own
        // load, before the next file replaces the contents.
        load_sample_table(f.name, tables->wall);
        fill_ir_table(*expected, f.kind);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(tables->wall.header[i], expected->header[i]) << f.name;
        EXPECT_EQ(tables->wall.rows, expected->rows) << f.name;
    }
    load_sample_table("out/light.sam", tables->light);
    fill_light_table(*expected);
    EXPECT_EQ(tables->light.nturns(), 25);
    EXPECT_EQ(tables->light.rows, expected->rows);

    // The motor table is read from the working directory.
    ASSERT_EQ(chdir("out"), 0);
    load_motor_table(tables->motor);
    ASSERT_EQ(chdir(".."), 0);
    motor_table m;
    fill_motor_table(m);
    for (int i = 0; i < motor_steps; ++i)
        for (int j = 0; j < motor_steps; ++j) {
            // Motor entries may differ by 1e-6 after the trip through the file; the sample tables
            // above must match exactly.
            EXPECT_NEAR(tables->motor.entry[i][j][0], m.entry[i][j][0], 1e-6);
            EXPECT_NEAR(tables->motor.entry[i][j][1], m.entry[i][j][1], 1e-6);
        }
    // The middle entry must be exactly zero: the tolerance above would let a value such as 5e-7
    // pass.
    EXPECT_EQ(tables->motor.entry[12][12][0], 0.0f);
    EXPECT_EQ(tables->motor.entry[12][12][1], 0.0f);
}

TEST_F(tables_cli_test, writes_into_the_current_directory_by_default)
{
    scoped_temp_dir dir;
    run_result r = run_program({"tarsimel-tables"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* name : {"wall.sam", "round.sam", "small.sam", "light.sam", "wall1.sam", "wall2.sam", "motor.sam"})
        EXPECT_TRUE(file_exists(name)) << name;
}

TEST_F(tables_cli_test, help_documents_the_model)
{
    run_result r = run_program({"tarsimel-tables", "--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* text : {"usage: tarsimel-tables [DIR]", "27.5", "-160", "8 180 20 5 2", "8 180 25 0 20",
                             "0.8 / 53", "cos^2", "divided by 10"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
}

TEST_F(tables_cli_test, a_directory_that_cannot_be_written_is_a_clear_error)
{
    scoped_temp_dir dir;
    // A regular file cannot hold tables, and missing/dir has no parent: two different causes, one
    // message.
    write_file("plain", "x");
    for (const char* target : {"missing/dir", "plain"}) {
        run_result r = run_program({"tarsimel-tables", target}, dir.path());
        EXPECT_NE(r.status, 0) << target;
        EXPECT_NE(r.err.find(std::string("cannot write into ") + target), std::string::npos) << r.err;
    }
    // A table that cannot be created is the tables' own fatal error.
    mkdir("out", 0755);
    // A directory under the table's name makes opening it for writing fail whatever the user's
    // permissions are.
    mkdir("out/round.sam", 0755);
    run_result r = run_program({"tarsimel-tables", "out"}, dir.path());
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find("Error: I cannot open file out/round.sam"), std::string::npos) << r.err;

    r = run_program({"tarsimel-tables", "a", "b"}, dir.path());
    // A usage error ends with 2, apart from the 255 of a table that cannot be opened.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage:"), std::string::npos);
}

} // namespace
