// Every input a fuzz program found a fault with is kept in
// tests/data/regress/<reader>/; this replays them, and the fuzz programs'
// seed corpora, in-process through the very calls the fuzz programs make
// (fuzz/readers.h, and fuzz/simulation.h for the environment files lived
// in). Each must end with its data read or with a message; a memory fault
// shows in the sanitizer build.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../../fuzz/readers.h"
#include "../../fuzz/runs.h"
#include "../../fuzz/simulation.h"
#include "support/support.h"

namespace fs = std::filesystem;

namespace {

const std::string regress_dir = std::string(TARSIMEL_TEST_DATA) + "/regress";
const std::string corpus_dir = std::string(TARSIMEL_EXAMPLES) + "/../fuzz/corpus";

std::vector<std::string> files_in(const std::string& dir)
{
    std::vector<std::string> files;
    std::error_code ignored;
    if (!fs::is_directory(dir, ignored))
        return files;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        if (e.is_regular_file())
            files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// The fatal message of one input, empty when it was read.
std::string replay(const fuzz::reader_entry& reader, const std::string& text)
{
    scoped_temp_dir dir;
    return fuzz::run_reader(reader.read, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

int open_files()
{
    int n = 0;
    for (const fs::directory_entry& e : fs::directory_iterator("/proc/self/fd")) {
        (void)e;
        ++n;
    }
    return n;
}

class regress : public ::testing::TestWithParam<fuzz::reader_entry> {};

TEST_P(regress, every_kept_input_ends_with_data_or_a_message)
{
    const fuzz::reader_entry& reader = GetParam();
    for (const std::string& dir : {regress_dir + "/" + reader.name, corpus_dir + "/" + reader.name})
        for (const std::string& path : files_in(dir)) {
            SCOPED_TRACE(path);
            replay(reader, read_file(path));
        }
}

TEST_P(regress, every_reader_has_seeds) { EXPECT_FALSE(files_in(corpus_dir + "/" + GetParam().name).empty()); }

INSTANTIATE_TEST_SUITE_P(readers, regress, ::testing::ValuesIn(fuzz::readers),
                         [](const ::testing::TestParamInfo<fuzz::reader_entry>& info) {
                             return std::string(info.param.name);
                         });

// Environment files the simulation lived in: the same replay, the run
// included.
INSTANTIATE_TEST_SUITE_P(simulation, regress, ::testing::Values(fuzz::simulation_entry),
                         [](const ::testing::TestParamInfo<fuzz::reader_entry>& info) {
                             return std::string(info.param.name);
                         });

// Configurations with their worlds, run by the run commands after their
// check: the same replay, every command included.
INSTANTIATE_TEST_SUITE_P(runs, regress, ::testing::Values(fuzz::runs_entry),
                         [](const ::testing::TestParamInfo<fuzz::reader_entry>& info) {
                             return std::string(info.param.name);
                         });

// Faults found by living in an environment file: an item line cut short
// leaves the numbers it did convert in the entry past the list's count, and
// the start on the first target area takes that entry whatever the count; a
// robot put at 1e24 could not have its position truncated to an int.
class regress_simulation : public message_test {};

TEST_F(regress_simulation, a_cut_short_entry_with_an_unusable_number_refuses_the_file)
{
    struct bad_file {
        const char* text;
        const char* warning;
    };
    const bad_file cases[] = {
        {"walls 0\nrounds 0 radius 0\nsrounds 0 radius 0\nfoodzones 1\n1e24 lights 0\n",
         "world1.env: value <1e+24> out of range, at most 1e+06 in size"},
        {"walls 0\nrounds 0 radius 0\nsrounds 0 radius 0\nfoodzones 1\n200360E200 lights 1\n",
         "world1.env: value <inf> out of range, at most 1e+06 in size"},
        {"walls 0\nrounds 0 radius 0\nsrounds 0 radius 0\nfoodzones 2\n1 1 1\n5 nan\n",
         "world1.env: value <nan> out of range, at most 1e+06 in size"},
        {"walls 1\n0 0 -3e9\n", "world1.env: value <-3e+09> out of range, at most 1e+06 in size"},
        {"walls 0\nrounds 0 radius 0\nsrounds 0 radius 0\nfoodzones 0\nlights 0\nstarts 1\n1 1e7",
         "world1.env: value <1e+07> out of range, at most 1e+06 in size"},
    };
    for (const bad_file& c : cases) {
        SCOPED_TRACE(c.text);
        scoped_temp_dir dir;
        write_file("world1.env", c.text);
        world worlds[max_worlds] = {};
        int nworlds = 1;
        EXPECT_EQ(load_worlds(worlds, nworlds, "world1.env"), -1);
        EXPECT_EQ(take_warnings(), std::vector<std::string>{c.warning});
        EXPECT_EQ(worlds[0].nfoodzones, 0);
        EXPECT_EQ(worlds[0].foodzones[0].x, 0.0f);
    }
}

// A short file whose cut entry holds usable numbers is still read as
// before: the numbers stay in the record, and a start on food takes them.
TEST_F(regress_simulation, a_cut_short_entry_with_usable_numbers_is_kept)
{
    scoped_temp_dir dir;
    const std::string text = "walls 0\nrounds 0 radius 0\nsrounds 0 radius 0\nfoodzones 1\n370 130\n";
    write_file("world1.env", text);
    world worlds[max_worlds] = {};
    int nworlds = 1;
    ASSERT_EQ(load_worlds(worlds, nworlds, "world1.env"), 1);
    EXPECT_EQ(take_warnings(), std::vector<std::string>{"unable to find END in the world's file\n"
                                                        "world1.env: the file ends after line 5"});
    EXPECT_EQ(worlds[0].nfoodzones, 0);
    EXPECT_EQ(worlds[0].foodzones[0].x, 370.0f);
    EXPECT_EQ(worlds[0].foodzones[0].y, 130.0f);

    // configuration 4 starts on food
    const fuzz::reader_entry& sim = fuzz::simulation_entry;
    EXPECT_EQ(replay(sim, "4" + text), "");
}

// Faults found in the configuration file: values that overflowed the
// architecture's arithmetic or asked for more memory than there is.
TEST(regress_params, sizes_beyond_memory_or_int_are_refused_naming_the_file)
{
    const fuzz::reader_entry& reader = *fuzz::find_reader("params");
    struct bad_file {
        const char* file;
        const char* message;
    };
    const bad_file cases[] = {
        {"N1 B2000000000\n", "general:value <2000000000> in flag <B> above 1000 in robot.cf\n"},
        {"N1 B1 C1001\n", "general:value <1001> in flag <C> above 1000 in robot.cf\n"},
        {"N1 B1 C1\n8 M L3 H300000000\n",
         "pop:too many hiddens <300000000>, at most 5000 in population 0 in robot.cf\n"},
        {"N1 B1 C1\n8 e M L3 H2147483647\n",
         "pop:too many hiddens <2147483647>, at most 5000 in population 0 in robot.cf\n"},
        {"N1 B1 C1\n8 M L2 P2147483647\n",
         "pop:too many input-output units <2147483647>, at most 200 in population 0 in robot.cf\n"},
        {"N1 B1 C1\n8 M L2 g2147483647\n",
         "pop:too many camera receptors <2147483647>, at most 32 in population 0 in robot.cf\n"},
        {"N1 B1 C1\n8 M L10 H1000\n", "pop:too many genes <7018011>, at most 1000000 in population 0 in robot.cf\n"},
        {"N1 B10 C100\n8 M L5 H100\n",
         "general:genome store of <21311000> genes above 16777216 for population 0 in robot.cf\n"},
        {"N1 B1 C1 O2000000000\n8 M L2\n",
         "general:genome store of <54000000027> genes above 16777216 for population 0 in robot.cf\n"},
        // nreprod alone sizes the store of the best genomes
        {"N1 B1000\n8 M L4 H150\n",
         "general:genome store of <24311000> genes above 16777216 for population 0 in robot.cf\n"},
    };
    for (const bad_file& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(replay(reader, c.file), c.message);
    }
}

// Sizes just inside the limits are still read.
TEST(regress_params, large_but_possible_networks_are_read)
{
    const fuzz::reader_entry& reader = *fuzz::find_reader("params");
    EXPECT_EQ(replay(reader, "N1 B10 C10\n8 M L3 H5000\n"), "");
    EXPECT_EQ(replay(reader, "N1 B10 C100\n8 M L4 H100\n"), "");
    EXPECT_EQ(replay(reader, "N1 B1 C1 O100\n8 e M L3 H192\n"), "");
    EXPECT_EQ(replay(reader, "N1 B1000\n8 M L2\n"), "");
}

// A reader that stops at a fault closes its file: the fuzz programs read
// millions of files in one process, and so may a front end that shows
// errors without ending.
TEST(regress_files, a_reader_stopped_by_a_fault_closes_its_file)
{
    struct faulty {
        const char* reader;
        std::string text;
    };
    const faulty cases[] = {
        {"params", "N1 B1 C1\nH\n"},
        {"params", "N1 B1 C1\n8 M L3 H9999\n"},
        {"sample_table", "8 180 1 5 2 \nTURN 0\n1 2\n"},
        {"motor_table", "1\t2\n"},
        {"genome_file", std::string(1, '\0') + "**NET : s0_0.wts\nNETWORK CONFIGURED BY RULE\n"
                                               "# weights after 0 (fit = 0.000000) runs\n# WEIGHTS\n"
                                               "# from layer 0\n1\n"},
        {"genome_file", std::string(1, '\0') + "**NET : s0_0.wts\nNETWORK CONFIGURED BY NOTHING\n"},
    };
    for (const faulty& c : cases) {
        SCOPED_TRACE(c.text);
        const fuzz::reader_entry& reader = *fuzz::find_reader(c.reader);
        replay(reader, c.text); // static set-up of the reader, if any
        const int before = open_files();
        for (int i = 0; i < 20; ++i)
            EXPECT_NE(replay(reader, c.text), "");
        EXPECT_EQ(open_files(), before);
    }
}

} // namespace
