// test-best plays the best individual of the best generation the statistics
// name, read from the best-individual file, or says why it cannot; what it
// plays without statistics or without that file, it says.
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

struct best_case {
    const char* what;
    int rows, best;          // the statistics written, and their best row
    std::vector<std::string> args;
    int status;
    std::string out;         // the report's start; its fitness compared when a best is played
    int played;              // the entry of the best file played, -1 none
    std::string err;
};

TEST_F(test_best_cli, plays_the_best_generations_best_or_says_why_not)
{
    ASSERT_EQ(occurrences(dir->read("B1P0S1.gen"), "**NET"), 30u);
    const std::vector<std::string> both = {"load", "statS1.fit", "load", "B1P0S1.gen", "test-best"};
    const std::vector<std::string> stats_only = {"load", "statS1.fit", "test-best"};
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
    const std::string evolved = dir->read("statS1.fit");
    for (const best_case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(dir->file("statS1.fit"), stats_with_best(c.rows, c.best));
        std::vector<std::string> argv = {"tarsimel-run"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        run_result r = run_program(argv, dir->path());
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err, c.err);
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
