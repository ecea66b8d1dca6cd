#include <sys/stat.h>

#include <string>
#include <vector>

#include "run/file_loading.h"
#include "support/support.h"

namespace {

// A front end that records what the loading asked of it.
struct recording_front_end : load_front_end {
    int kind = no_kind;
    std::vector<std::string> calls;
    int select_object() override
    {
        calls.push_back("select");
        return kind;
    }
    void enable_run_menu() override { calls.push_back("enable"); }
    void draw_fitness() override { calls.push_back("fitness"); }
    bool load_map(const char* name) override
    {
        calls.push_back(std::string("map ") + name);
        return true;
    }
};

class file_loading_test : public message_test {
protected:
    void SetUp() override
    {
        message_test::SetUp();
        ex = make_experiment();
        setup_experiment(*ex, "N1 B2 C2\n8 M L2 F1\nG3 R1 N2\ne1 s20\n\n");
        write_file("stats.fit", "1.0 0.5\n2.0 0.7\n");
        write_file("x.sam", "8 180 0 5 2 \nEND\n");
    }
    scoped_temp_dir dir;
    std::unique_ptr<experiment> ex;
};

// The dispatch by the last three characters, with the configuration read.
TEST_F(file_loading_test, dispatches_by_extension)
{
    struct load_case {
        const char* name;
        int kind;                       // the "Select Object" choice
        std::vector<std::string> calls; // what the front end was asked
        std::vector<std::string> warnings;
    };
    const std::vector<load_case> cases = {
        {"", no_kind, {}, {}}, // the open-file dialog cancelled
        {".cf", no_kind, {}, {"unable to load the file: .cf"}},
        {"a.cf", no_kind, {}, {"unable to load the file: a.cf"}}, // four characters
        {"ab.cf", no_kind, {}, {"you should exit and re-enter the program to load new parameters"}},
        {"ab.CF", no_kind, {}, {"you should exit and re-enter the program to load new parameters"}},
        {"ab.Cf", no_kind, {}, {"unable to load the file: ab.Cf"}},
        {"stats.fit", no_kind, {"fitness"}, {}},
        {"plan.map", no_kind, {"map plan.map"}, {}},
        {"PLAN.MAP", no_kind, {"map PLAN.MAP"}, {}},
        {"plan.Map", no_kind, {}, {"unable to load the file: plan.Map"}},
        {"x.sam", wall_kind, {"select"}, {}},
        {"x.sam", no_kind, {"select"}, {"unable to load the file: x.sam"}},
        {"notes.txt", no_kind, {}, {"unable to load the file: notes.txt"}},
        {"world", no_kind, {}, {"unable to load the file: world"}},
    };
    for (const load_case& c : cases) {
        SCOPED_TRACE(c.name);
        recording_front_end fe;
        fe.kind = c.kind;
        load_file(*ex, c.name, fe);
        EXPECT_EQ(fe.calls, c.calls);
        EXPECT_EQ(take_warnings(), c.warnings);
    }
}

TEST_F(file_loading_test, genome_files_wait_for_a_configuration)
{
    ex->params_loaded = 0;
    recording_front_end fe;
    load_file(*ex, "B1P0S1.gen", fe);
    EXPECT_EQ(take_warnings(), std::vector<std::string>{"you should load a .cf file first"});
    EXPECT_TRUE(fe.calls.empty());
}

// Before any configuration: a configuration that loads enables the run
// items, one that cannot be opened changes nothing and shows nothing.
TEST_F(file_loading_test, a_configuration_loads_only_before_any_other)
{
    ex->params_loaded = 0;
    recording_front_end fe;
    load_file(*ex, "missing.cf", fe);
    EXPECT_TRUE(fe.calls.empty());
    EXPECT_EQ(ex->params_loaded, 0);
    EXPECT_STREQ(ex->cfname, "robot.cf");

    write_file("other.cf", read_file("robot.cf"));
    load_file(*ex, "other.cf", fe);
    EXPECT_EQ(fe.calls, std::vector<std::string>{"enable"});
    EXPECT_EQ(ex->params_loaded, 1);
    EXPECT_STREQ(ex->cfname, "other.cf");
}

// What is there but no regular file is refused with its reason before any
// reader opens it: a FIFO would block the window until something wrote to
// it, a directory would read as an empty file.
TEST_F(file_loading_test, a_directory_or_a_fifo_is_refused_with_its_reason)
{
    ASSERT_EQ(mkdir("dir.gen", 0755), 0);
    for (const char* fifo : {"pipe.fit", "pipe.cf", "pipe.sam", "pipe.gen"})
        ASSERT_EQ(mkfifo(fifo, 0644), 0);
    ex->params_loaded = 0;
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {{"dir.gen", "Is a directory"},
                 {"pipe.fit", "not a regular file"},
                 {"pipe.cf", "not a regular file"},
                 {"pipe.sam", "not a regular file"},
                 {"pipe.gen", "not a regular file"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recording_front_end fe;
        fe.kind = wall_kind;
        boxes.details.clear();
        EXPECT_FALSE(load_file(*ex, c.name, fe));
        EXPECT_EQ(take_warnings(), std::vector<std::string>{std::string("unable to load the file: ") + c.name});
        EXPECT_EQ(boxes.details, std::vector<std::string>{std::string(c.name) + ": " + c.reason});
        EXPECT_TRUE(fe.calls.empty());
    }
    EXPECT_EQ(ex->params_loaded, 0);
    EXPECT_STREQ(ex->cfname, "robot.cf");
}

// Without a map view the file is not handled.
TEST_F(file_loading_test, a_map_needs_a_view)
{
    load_file(*ex, "plan.map", no_kind);
    EXPECT_EQ(take_warnings(), std::vector<std::string>{"unable to load the file: plan.map"});
}

} // namespace
