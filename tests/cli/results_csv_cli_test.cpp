/*
 * Runs the program on small evolutions and checks its CSV tables against the result files beside
 * them. Two evolutions of one configuration, one of them with --fitness-csv, are made once and
 * shared. The first two tests compare whole directories, so they must come before the stats test,
 * which leaves stats.csv in the shared plain one. The export test works in a directory of its own
 * because it damages a file there.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "cli/run_record.h"
#include "support/support.h"

namespace fs = std::filesystem;

namespace {

// Empty fields are kept except at the end of the line: "a,,b" gives three fields, "a,b," only two.
std::vector<std::string> split(const std::string& line, char sep)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, sep))
        fields.push_back(field);
    return fields;
}

// Every file of a directory but the ones named and the run records (their
// command lines differ).
std::map<std::string, std::string> files_of(const std::string& dir, const std::vector<std::string>& leave_out)
{
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file() && !is_record_name(name) &&
            std::find(leave_out.begin(), leave_out.end(), name) == leave_out.end())
            files[name] = read_file(e.path().string());
    }
    return files;
}

// The reference computation is written out for eight values: another number here also needs
// another factor and other indices in figures(), and another count in the expected stats rows.
const int seeds = 8;

class results_csv_cli : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Both directories exist before the first run, so an assertion that fails here returns
        // with pointers that can still be deleted. Their equal configuration leaves the option as
        // the only difference between the runs.
        plain = new model_experiment_dir(small_avoid_cf(3, 60, seeds));
        with_csv = new model_experiment_dir(small_avoid_cf(3, 60, seeds));
        run_result a = run_program({"tarsimel-run", "evolve"}, plain->path());
        ASSERT_EQ(a.status, 0) << a.err;
        run_result b = run_program({"tarsimel-run", "evolve", "--fitness-csv", "fit.csv"}, with_csv->path());
        ASSERT_EQ(b.status, 0) << b.err;
    }
    static void TearDownTestSuite()
    {
        delete plain;
        delete with_csv;
    }
    static model_experiment_dir* plain;
    static model_experiment_dir* with_csv;
};

model_experiment_dir* results_csv_cli::plain = nullptr;
model_experiment_dir* results_csv_cli::with_csv = nullptr;

TEST_F(results_csv_cli, fitness_csv_holds_fitp_with_every_digit_and_changes_no_result)
{
    EXPECT_EQ(files_of(plain->path(), {}), files_of(with_csv->path(), {"fit.csv"}));

    std::vector<std::string> rows = lines_of(with_csv->read("fit.csv"));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], "seed,generation,population,individual,fitness");
    // Row 0 is the header. The index runs on through seeds, generations and individuals, so the
    // rows must come in just that order, and its end value shows that none is left over.
    size_t row = 1;
    for (int s = 1; s <= seeds; ++s) {
        auto fitp = words_of(with_csv->read("FitP0S" + std::to_string(s) + ".txt"));
        ASSERT_EQ(fitp.size(), 3u);
        for (size_t g = 0; g < fitp.size(); ++g) {
            for (size_t i = 0; i < fitp[g].size(); ++i, ++row) {
                ASSERT_LT(row, rows.size());
                std::vector<std::string> f = split(rows[row], ',');
                ASSERT_EQ(f.size(), 5u) << rows[row];
                EXPECT_EQ(f[0] + "," + f[1] + "," + f[2] + "," + f[3],
                          std::to_string(s) + "," + std::to_string(g) + ",0," + std::to_string(i));
                char two[64];
                // FitP holds two decimals: a value of 0.123456 must stand there as 0.12.
                std::snprintf(two, sizeof two, "%.2f", std::strtod(f[4].c_str(), nullptr));
                EXPECT_EQ(two, fitp[g][i]) << rows[row];
                // every digit: it reads back as the double it was
                char again[64];
                // Seventeen significant digits tell any two doubles apart. The text must match
                // too: 0.1 has to be written 0.10000000000000001, and a plain 0.1 would fail.
                std::snprintf(again, sizeof again, "%.17g", std::strtod(f[4].c_str(), nullptr));
                EXPECT_EQ(again, f[4]);
            }
        }
    }
    EXPECT_EQ(row, rows.size());
}

TEST_F(results_csv_cli, fitness_csv_with_jobs_holds_the_same_rows)
{
    model_experiment_dir threads(small_avoid_cf(3, 60, seeds));
    run_result r = run_program({"tarsimel-run", "evolve", "--jobs", "3", "--fitness-csv", "fit.csv"}, threads.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> a = lines_of(threads.read("fit.csv"));
    std::vector<std::string> b = lines_of(with_csv->read("fit.csv"));
    // Replications side by side may finish in another order, so the rows are compared without
    // theirs. The header stays out of the sort and must still come first.
    std::sort(a.begin() + 1, a.end());
    std::sort(b.begin() + 1, b.end());
    EXPECT_EQ(a, b);
    EXPECT_EQ(files_of(plain->path(), {}), files_of(threads.path(), {"fit.csv"}));
}

// The figures of one generation, computed here from the statistics files.
std::vector<double> figures(std::vector<double> v)
{
    // For the values 1 to 8 the mean is 4.5, the squared deviations sum to 42, sd is the root of
    // 42 / 7, about 2.449, and the quartiles are 2.75 and 6.25.
    const double n = static_cast<double>(v.size());
    double sum = 0;
    for (double x : v)
        sum += x;
    const double mean = sum / n;
    double ss = 0;
    for (double x : v)
        ss += (x - mean) * (x - mean);
    const double sd = std::sqrt(ss / (n - 1));
    // The fixed indices below need ascending order. v is the function's own copy, so the caller's
    // values keep theirs.
    std::sort(v.begin(), v.end());
    // eight values: the quartiles at ranks 1.75 and 5.25, the median between 3 and 4
    return {mean,
            sd,
            2.3646242515927849 * sd / std::sqrt(n),
            (v[3] + v[4]) / 2,
            v[1] + 0.75 * (v[2] - v[1]),
            v[5] + 0.25 * (v[6] - v[5]),
            v.front(),
            v.back()};
}

TEST_F(results_csv_cli, stats_of_eight_replications_match_a_computation_of_their_own)
{
    run_result r = run_program({"tarsimel-run", "stats"}, plain->path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "wrote stats.csv (3 rows)\n");
    std::vector<std::string> rows = lines_of(plain->read("stats.csv"));
    ASSERT_EQ(rows.size(), 4u);
    std::vector<std::vector<std::vector<std::string>>> stat;
    for (int s = 1; s <= seeds; ++s)
        stat.push_back(words_of(plain->read("statS" + std::to_string(s) + ".fit")));
    for (int g = 0; g < 3; ++g) {
        std::vector<std::string> f = split(rows[g + 1], ',');
        // Generation, population and number of replications, then eight figures for each of two
        // measures: 3 + 2 * 8 = 19.
        ASSERT_EQ(f.size(), 19u);
        EXPECT_EQ(f[0], std::to_string(g));
        EXPECT_EQ(f[1], "0");
        EXPECT_EQ(f[2], "8");
        // Measure 0 is the first number of a statistics line, the best fitness, and 1 the second,
        // the mean, whose figures begin at column 3 + 8 = 11.
        for (int measure = 0; measure < 2; ++measure) {
            std::vector<double> v;
            for (const auto& st : stat)
                v.push_back(std::strtod(st[g][measure].c_str(), nullptr));
            std::vector<double> want = figures(v);
            for (size_t k = 0; k < want.size(); ++k) {
                char printed[64];
                std::snprintf(printed, sizeof printed, "%.6f", want[k]);
                EXPECT_EQ(f[3 + 8 * measure + k], printed) << "generation " << g << " column " << 3 + 8 * measure + k;
            }
        }
    }
}

TEST_F(results_csv_cli, stats_of_several_directories_needs_no_experiment_where_it_runs)
{
    scoped_temp_dir empty;
    run_result r = run_program(
        {"tarsimel-run", "-C", empty.path(), "stats", plain->path(), with_csv->path(), "--out", "both.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> rows = lines_of(read_file(empty.path() + "/both.csv"));
    // A header and three generations for each directory, in the order of the arguments: rows 1 to
    // 3 are plain's, 4 to 6 with_csv's.
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0].rfind("experiment,generation,", 0), 0u);
    for (int g = 0; g < 3; ++g) {
        EXPECT_EQ(rows[1 + g].rfind(plain->path() + "," + std::to_string(g) + ",0,8,", 0), 0u) << rows[1 + g];
        EXPECT_EQ(rows[4 + g].rfind(with_csv->path() + "," + std::to_string(g) + ",0,8,", 0), 0u) << rows[4 + g];
        // the same evolution: the same figures
        EXPECT_EQ(rows[1 + g].substr(plain->path().size()), rows[4 + g].substr(with_csv->path().size()));
    }
    // a directory without statistics: refused, nothing written
    run_result none = run_program({"tarsimel-run", "stats", ".", "--out", "x.csv"}, empty.path());
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("cannot read the configuration file robot.cf"), std::string::npos) << none.err;
    EXPECT_FALSE(file_exists(empty.path() + "/x.csv"));
    // A malformed command line, with a value left out or an unknown option, exits with 2, apart
    // from the 1 of a refusal.
    EXPECT_EQ(run_program({"tarsimel-run", "stats", "--out"}, empty.path()).status, 2);
    EXPECT_EQ(run_program({"tarsimel-run", "export", "--bogus"}, empty.path()).status, 2);
}

TEST_F(results_csv_cli, export_round_trips_the_result_files_and_a_trace)
{
    model_experiment_dir d(small_avoid_cf(3, 60, 2));
    ASSERT_EQ(run_program({"tarsimel-run", "evolve", "test", "--trace", "t.csv"}, d.path()).status, 0);
    run_result r = run_program({"tarsimel-run", "export", "--trace", "t.csv"}, d.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(entry_names(d.file("csv")),
              (std::vector<std::string>{"fitness.csv", "stat.csv", "statistics.csv", "trace-t.csv"}));
    EXPECT_EQ(d.read("csv/trace-t.csv"), d.read("t.csv"));

    std::vector<std::string> fitness = lines_of(d.read("csv/fitness.csv"));
    std::vector<std::string> stats = lines_of(d.read("csv/statistics.csv"));
    std::vector<std::string> averages = lines_of(d.read("csv/stat.csv"));
    EXPECT_EQ(fitness[0], "seed,generation,population,individual,fitness");
    EXPECT_EQ(stats[0], "seed,generation,population,best,mean");
    EXPECT_EQ(averages[0], "generation,population,best,mean");
    // Both indices start past the header and run on across the seeds. at() throws if a table is
    // too short, and the sizes compared afterwards catch one too long.
    size_t f = 1, s = 1;
    for (int seed = 1; seed <= 2; ++seed) {
        // Export takes over the fitness as FitP prints it, not with the full digits of
        // --fitness-csv.
        auto fitp = words_of(d.read("FitP0S" + std::to_string(seed) + ".txt"));
        for (size_t g = 0; g < fitp.size(); ++g)
            for (size_t i = 0; i < fitp[g].size(); ++i)
                EXPECT_EQ(fitness.at(f++), std::to_string(seed) + "," + std::to_string(g) + ",0," + std::to_string(i) +
                                               "," + fitp[g][i]);
        auto st = words_of(d.read("statS" + std::to_string(seed) + ".fit"));
        for (size_t g = 0; g < st.size(); ++g)
            EXPECT_EQ(stats.at(s++),
                      std::to_string(seed) + "," + std::to_string(g) + ",0," + st[g][0] + "," + st[g][1]);
    }
    EXPECT_EQ(f, fitness.size());
    EXPECT_EQ(s, stats.size());
    // These averages are over the seeds, so their rows have no seed column, and line g becomes row
    // g + 1.
    auto avg = words_of(d.read("stat.fit"));
    ASSERT_EQ(averages.size(), avg.size() + 1);
    for (size_t g = 0; g < avg.size(); ++g)
        EXPECT_EQ(averages[g + 1], std::to_string(g) + ",0," + avg[g][0] + "," + avg[g][1]);

    // a damaged file: named with its line, nothing replaced
    write_file(d.file("statS2.fit"), "0.100 0.050 \n0.1 \n");
    // Still the table of the good export above. In the damaged file the first line has its two
    // numbers and the second only one, hence the "1 numbers" and the ":2" in the message.
    const std::string before = d.read("csv/statistics.csv");
    run_result bad = run_program({"tarsimel-run", "export"}, d.path());
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("Warning: a line of 1 numbers: two per population expected\nstatS2.fit:2"),
              std::string::npos)
        << bad.err;
    EXPECT_EQ(d.read("csv/statistics.csv"), before);
}

} // namespace
