// test-best plays the best individual of the best generation the statistics
// name, read from the best-individual file, or says why it cannot; what it
// plays without statistics or without that file, it says.
#include <algorithm>
#include <string>
#include <vector>

#include "support/support.h"

namespace {

// Statistics rows of one population, all poor but row best.
std::string stats_with_best(int rows, int best)
{
    std::string text;
    for (int g = 0; g < rows; ++g)
        text += g == best ? "0.900 0.400 \n" : "0.100 0.050 \n";
    return text;
}

// Entry k of a genome file alone, as a file of its own.
std::string entry_of(const std::string& genomes, int k)
{
    size_t at = 0;
    for (int seen = -1; seen < k; ++seen) {
        at = genomes.find("**NET", seen < 0 ? 0 : at + 1);
        if (at == std::string::npos)
            return std::string();
    }
    size_t end = genomes.find("\n**NET", at);
    return genomes.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
}

// The epochs and total of a report line, after its "...: ".
std::string fitness_of(const std::string& line) { return line.substr(line.find(": ") + 2); }

class test_best_cli : public ::testing::Test {
protected:
    // A population of 20 evolved 30 generations with a --set that later
    // runs do not repeat: the file says 10.
    static void SetUpTestSuite()
    {
        dir = new model_experiment_dir(small_avoid_cf(10, 20));
        run_result r = run_program({"tarsimel-run", "--set", "ngenerations=30", "evolve"}, dir->path());
        ASSERT_EQ(r.status, 0) << r.err;
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }

    // What entry k of the best-individual file gives when it is tested
    // alone, as individual 0, times times in one run (each test goes on
    // with the random generator where the last one left it).
    static std::vector<std::string> played_alone(int k, size_t times)
    {
        write_file(dir->file("oneP0S1.gen"), entry_of(dir->read("B1P0S1.gen"), k));
        std::vector<std::string> argv = {"tarsimel-run", "load", "oneP0S1.gen"};
        argv.insert(argv.end(), times, "test");
        run_result r = run_program(argv, dir->path());
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> fitness;
        for (const std::string& line : lines_of(r.out))
            fitness.push_back(fitness_of(line));
        return fitness;
    }

    static model_experiment_dir* dir;
};

model_experiment_dir* test_best_cli::dir = nullptr;

const std::string record_warning =
    "Warning: test-best reads the files of a run made with other parameters, as its record run-evolve.json says: "
    "ngenerations 10 (the run: 30)\n";

struct best_case {
    const char* what;
    int rows, best; // the statistics written, and their best row
    std::vector<std::string> args;
    int status;
    std::string out; // the report's start; its fitness compared when a best is played
    int played;      // the entry of the best file played, -1 none
    std::string err;
};

TEST_F(test_best_cli, plays_the_best_generations_best_or_says_why_not)
{
    ASSERT_EQ(occurrences(dir->read("B1P0S1.gen"), "**NET"), 30u);
    const std::vector<std::string> both = {"load", "statS1.fit", "load", "B1P0S1.gen", "test-best"};
    const std::vector<std::string> stats_only = {"load", "statS1.fit", "test-best"};
    // clang-format off
    const best_case cases[] = {
        {"the best generation within the genome store", 30, 5, both, 0, "population 0 best of generation 5: ", 5, ""},
        // The store holds 20: the entry is read from the file. The file
        // says 10 generations, the statistics hold 30 rows: all are read.
        {"the best generation beyond the genome store", 30, 25, both, 0, "population 0 best of generation 25: ", 25,
         ""},
        {"twice, the second as the first", 30, 25,
         {"load", "statS1.fit", "load", "B1P0S1.gen", "test-best", "test-best"}, 0,
         "population 0 best of generation 25: ", 25, ""},
        {"no best-individual file, within the store", 30, 5, stats_only, 0, "population 0 individual 5: ", -1,
         "Warning: no best-individual file of population 0 is loaded: test-best plays individual 5 of its genome "
         "store, which is not the best of generation 5 (load B1P0S1.gen first)\n"},
        {"no best-individual file, beyond the store", 30, 25, stats_only, 1, "", -1,
         "Warning: the best generation of population 0 in the statistics statS1.fit is 25, beyond the 20 "
         "individuals of the genome store, and no best-individual file is loaded to read its best from (load "
         "B1P0S1.gen first)\n"},
        {"no statistics", 30, 25, {"load", "B1P0S1.gen", "test-best"}, 0, "population 0 individual 0: ", -1,
         "Warning: no statistics are loaded to choose the best generation from: test-best plays individual 0 of "
         "each population (load statS1.fit and B1P0S1.gen first)\n"},
        {"statistics of another run", 40, 35, both, 1, "", -1,
         "Warning: B1P0S1.gen holds the best individuals of 30 generations, but the best generation of population 0 "
         "in the statistics statS1.fit is 35: the statistics and the genome file are not of one run\n"},
    };
    // clang-format on
    const std::string evolved = dir->read("statS1.fit");
    for (const best_case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(dir->file("statS1.fit"), stats_with_best(c.rows, c.best));
        std::vector<std::string> argv = {"tarsimel-run"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        run_result r = run_program(argv, dir->path());
        EXPECT_EQ(r.status, c.status) << r.err;
        // The statistics are of the run of 30 generations, as its record says.
        const bool reads_stats = std::find(c.args.begin(), c.args.end(), "statS1.fit") != c.args.end();
        EXPECT_EQ(r.err, (reads_stats ? record_warning : std::string()) + c.err);
        std::vector<std::string> lines = lines_of(r.out);
        if (c.out.empty()) {
            EXPECT_EQ(r.out, "");
            continue;
        }
        ASSERT_FALSE(lines.empty());
        std::vector<std::string> fitness;
        for (const std::string& line : lines) {
            EXPECT_EQ(line.rfind(c.out, 0), 0u) << line;
            fitness.push_back(fitness_of(line));
        }
        if (c.played >= 0) {
            EXPECT_EQ(fitness, played_alone(c.played, lines.size()));
        }
    }
    write_file(dir->file("statS1.fit"), evolved);
}

} // namespace

namespace {

// test-best --generation G plays the best of generation G from the
// best-individual file, whatever the statistics say, and names it; test
// --individual K plays slot K of the store. Each is checked against the
// extracted genome block tested alone.
TEST_F(test_best_cli, generation_and_individual_play_what_they_name)
{
    struct replay_case {
        const char* what;
        std::vector<std::string> args;
        std::string out;
        int entry; // of the file below
        const char* file;
    };
    // clang-format off
    const replay_case cases[] = {
        // Not loaded: read from the directory's file of the seed, into the
        // last slot; loaded whole, slot G itself.
        {"a generation of the file not loaded", {"test-best", "--generation", "7"}, "population 0 best of generation 7: ",
         7, "B1P0S1.gen"},
        {"a generation beyond the genome store", {"test-best", "--generation", "27"},
         "population 0 best of generation 27: ", 27, "B1P0S1.gen"},
        {"a generation of the file loaded whole", {"load", "B1P0S1.gen", "test-best", "--generation", "3"},
         "population 0 best of generation 3: ", 3, "B1P0S1.gen"},
        {"the statistics do not choose it", {"load", "statS1.fit", "load", "B1P0S1.gen", "test-best", "--generation", "12"},
         "population 0 best of generation 12: ", 12, "B1P0S1.gen"},
        {"an individual of the last generation", {"load", "G29P0S1.gen", "test", "--individual", "13"},
         "population 0 individual 13: ", 13, "G29P0S1.gen"},
        {"an individual of population 0 named", {"load", "G29P0S1.gen", "test", "--individual", "4", "--population", "0"},
         "population 0 individual 4: ", 4, "G29P0S1.gen"},
    };
    // clang-format on
    for (const replay_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> argv = {"tarsimel-run"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        run_result r = run_program(argv, dir->path());
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> lines = lines_of(r.out);
        ASSERT_EQ(lines.size(), 1u) << r.out;
        EXPECT_EQ(lines[0].rfind(c.out, 0), 0u) << lines[0];
        write_file(dir->file("oneP0S1.gen"), entry_of(dir->read(c.file), c.entry));
        run_result alone = run_program({"tarsimel-run", "load", "oneP0S1.gen", "test"}, dir->path());
        ASSERT_EQ(alone.status, 0) << alone.err;
        EXPECT_EQ(fitness_of(lines[0]), fitness_of(lines_of(alone.out).at(0)));
    }
    // Not what the statistics choose: the plain test-best plays another.
    run_result best = run_program({"tarsimel-run", "load", "statS1.fit", "test-best"}, dir->path());
    EXPECT_EQ(best.out.find("best of generation 12:"), std::string::npos);
}

TEST_F(test_best_cli, an_individual_or_generation_that_is_not_there_is_refused)
{
    struct refusal {
        std::vector<std::string> args;
        std::string err;
    };
    const refusal cases[] = {
        {{"test-best", "--generation", "30"},
         "Warning: test-best reads the files of a run made with other parameters, as its record run-evolve.json "
         "says: ngenerations 10 (the run: 30)\n"
         "Warning: B1P0S1.gen holds the best individuals of generations 0 to 29: it has no generation 30\n"},
        {{"test", "--individual", "20"},
         "Warning: individual 20 is out of range: a population holds individuals 0 to 19 (popsize 20 + oppgens 0)\n"},
        {{"test", "--individual", "2", "--population", "1"},
         "Warning: there is no population 1 to test: the experiment has 1 (0 to 0)\n"},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[2]);
        std::vector<std::string> argv = {"tarsimel-run"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        run_result r = run_program(argv, dir->path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    run_result r = run_program({"tarsimel-run", "test", "--population", "0"}, dir->path());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--population goes with --individual"), std::string::npos) << r.err;
}

} // namespace
