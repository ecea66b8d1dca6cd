/*
 * These tests check the statistics of small samples and the CSV tables built from result files.
 * The first two call the numeric functions directly. The others write small configuration and
 * result files, run the table writer or the exporter, and compare the CSV text, the warnings and
 * their details. Failing input must give a warning and leave no output behind. The expected tables
 * were worked out from the numbers in the fixtures, so a changed fixture needs its rows
 * recalculated.
 */
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "run/param_set.h"
#include "run/result_tables.h"
#include "support/support.h"

namespace {

// Figures checked by hand (and with Python's statistics module, whose
// quantiles(method="inclusive") interpolate as numpy's default does).
TEST(result_tables, summary_of_small_samples)
{
    struct sample_case {
        std::vector<double> values;
        double mean, sd, ci95, median, q1, q3, min, max;
    };
    // The spread divides by n - 1 and a quartile lies at position 0.25 (n - 1) or 0.75 (n - 1) of
    // the sorted values, counted from 0. For 1, 2, 3, 4, 10 the squared deviations add up to 50,
    // and 50 / 4 = 12.5 is the variance. For 0.5, 1.5, 4.0 the upper quartile is at position 1.5,
    // halfway between 1.5 and 4.0: 2.75.
    const sample_case cases[] = {
        // t(0.975, 7) = 2.364624: 2.364624 x sqrt(6) / sqrt(8)
        {{8, 3, 1, 7, 2, 6, 5, 4}, 4.5, std::sqrt(6.0), 2.047825, 4.5, 2.75, 6.25, 1, 8},
        {{1, 2, 3, 4, 10}, 4.0, std::sqrt(12.5), 4.389945, 3, 2, 4, 1, 10},
        {{4.0, 0.5, 1.5}, 2.0, 1.802776, 4.478343, 1.5, 1.0, 2.75, 0.5, 4.0},
        // one replication: no spread to give
        {{0.25}, 0.25, 0, 0, 0.25, 0.25, 0.25, 0.25, 0.25},
    };
    for (const sample_case& c : cases) {
        SCOPED_TRACE(c.values.size());
        summary s = summarize(c.values);
        EXPECT_EQ(s.n, static_cast<int>(c.values.size()));
        EXPECT_NEAR(s.mean, c.mean, 1e-12);
        // The expected spreads and intervals are partly written with six decimals, so a tighter
        // margin would fail on their rounding.
        EXPECT_NEAR(s.sd, c.sd, 1e-6);
        EXPECT_NEAR(s.ci95, c.ci95, 1e-6);
        EXPECT_DOUBLE_EQ(s.median, c.median);
        EXPECT_DOUBLE_EQ(s.q1, c.q1);
        EXPECT_DOUBLE_EQ(s.q3, c.q3);
        EXPECT_EQ(s.min, c.min);
        EXPECT_EQ(s.max, c.max);
    }
}

TEST(result_tables, student_t_quantiles_match_the_tables)
{
    const std::pair<int, double> known[] = {{1, 12.706204736174707},   {2, 4.302652729749464},  {3, 3.182446305284263},
                                            {4, 2.7764451051977934},   {7, 2.3646242515927849}, {30, 2.042272456301238},
                                            {1000, 1.9623390808264078}};
    // The margin is relative, because the quantile grows quickly as the degrees of freedom fall.
    for (const auto& k : known)
        EXPECT_NEAR(student_t_quantile(0.975, k.first), k.second, 1e-9 * k.second) << "df " << k.first;
    // The lower tail mirrors the upper one: the value for 7 degrees of freedom above, negated.
    EXPECT_NEAR(student_t_quantile(0.025, 7), -2.3646242515927849, 1e-9);
    EXPECT_NEAR(student_t_quantile(0.95, 10), 1.8124611228107335, 1e-9);
}

class result_tables_files : public message_test {
protected:
    scoped_temp_dir dir;

    // A fixture experiment: robot.cf of npops populations and the given
    // statistics files.
    void experiment_in(const std::string& d, int npops, int seed, int nreplications,
                       const std::vector<std::pair<int, std::string>>& stats)
    {
        // The current directory is already there; any other name is made one level deep, so its
        // parent must exist.
        if (d != ".")
            std::filesystem::create_directory(d);
        // The first line declares the population count, so exactly that many population lines must
        // follow. The seeds run upwards from the R value: R5 with N2 means seeds 5 and 6.
        std::string cf = "N" + std::to_string(npops) + " B2 C3\n";
        for (int p = 0; p < npops; ++p)
            cf += "8 M L2 F1\n";
        cf += "G3 R" + std::to_string(seed) + " N" + std::to_string(nreplications) + "\ne2 s120\n\n";
        write_file(d + "/robot.cf", cf);
        // The numbers are seeds, not replication indices. A seed left out gives a missing file,
        // and one outside the configured range gives a file that must be ignored.
        for (const auto& s : stats)
            write_file(d + "/statS" + std::to_string(s.first) + ".fit", s.second);
    }
};

TEST_F(result_tables_files, stats_cases)
{
    // Each statistics line is a generation and holds a best and a mean value per population.
    // Replications are counted per generation, so a run stopped early still counts in its earlier
    // ones. With best values 4.0 and 0.5 the mean is 2.25, the sd 3.5 / sqrt(2) = 2.474874 and the
    // interval 12.706205 x 2.474874 / sqrt(2) = 22.235858. With one replication the sd and ci95
    // cells stay empty, although summarize gives 0 for both.
    struct stats_case {
        const char* name;
        int npops, nreplications;
        std::vector<std::pair<int, std::string>> stats; // seeds from 1
        std::vector<std::string> rows;                  // the CSV without its header
        const char* warning;                            // a part of it, or null
    };
    const std::string one_pop =
        "generation,population,replications,best_mean,best_sd,best_ci95,best_median,"
        "best_q1,best_q3,best_min,best_max,mean_mean,mean_sd,mean_ci95,mean_median,"
        "mean_q1,mean_q3,mean_min,mean_max";
    // clang-format off
    const stats_case cases[] = {
        {"one replication", 1, 1, {{1, "0.500 0.250 \n0.750 0.300 \n"}},
         {"0,0,1,0.500000,,,0.500000,0.500000,0.500000,0.500000,0.500000,0.250000,,,0.250000,0.250000,0.250000,"
          "0.250000,0.250000",
          "1,0,1,0.750000,,,0.750000,0.750000,0.750000,0.750000,0.750000,0.300000,,,0.300000,0.300000,0.300000,"
          "0.300000,0.300000"},
         nullptr},
        // seeds 2 and 4 of 4 are missing; seed 3 was stopped in generation 1
        {"missing seeds", 1, 4, {{1, "4.000 1.000 \n2.000 1.000 \n"}, {3, "0.500 1.500 \n\n"}},
         {"0,0,2,2.250000,2.474874,22.235858,2.250000,1.375000,3.125000,0.500000,4.000000,1.250000,0.353553,"
          "3.176551,1.250000,1.125000,1.375000,1.000000,1.500000",
          "1,0,1,2.000000,,,2.000000,2.000000,2.000000,2.000000,2.000000,1.000000,,,1.000000,1.000000,1.000000,"
          "1.000000,1.000000"},
         "2 of 4 replications missing, the statistics are of the others: statS2.fit, statS4.fit"},
        {"two populations", 2, 2, {{1, "1.000 0.500 3.000 2.000 \n"}, {2, "2.000 0.500 5.000 2.000 \n"}},
         {"0,0,2,1.500000,0.707107,6.353102,1.500000,1.250000,1.750000,1.000000,2.000000,0.500000,0.000000,"
          "0.000000,0.500000,0.500000,0.500000,0.500000,0.500000",
          "0,1,2,4.000000,1.414214,12.706205,4.000000,3.500000,4.500000,3.000000,5.000000,2.000000,0.000000,"
          "0.000000,2.000000,2.000000,2.000000,2.000000,2.000000"},
         nullptr},
    };
    // clang-format on
    for (const stats_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh directory per case keeps the statistics files of one case from filling the gaps
        // of the next.
        scoped_temp_dir here;
        experiment_in(".", c.npops, 1, c.nreplications, c.stats);
        ASSERT_TRUE(write_replication_stats({"."}, false, "out.csv", {}));
        std::vector<std::string> lines = lines_of(read_file("out.csv"));
        // This must stop the test on a mismatch, since the lines are indexed below.
        ASSERT_EQ(lines.size(), c.rows.size() + 1);
        EXPECT_EQ(lines[0], one_pop);
        for (size_t k = 0; k < c.rows.size(); ++k)
            EXPECT_EQ(lines[k + 1], c.rows[k]);
        // Taking the warnings in every pass keeps one case's warning out of the next case's count.
        std::vector<std::string> w = take_warnings();
        if (c.warning) {
            ASSERT_EQ(w.size(), 1u);
            EXPECT_NE(w[0].find(c.warning), std::string::npos) << w[0];
        } else {
            EXPECT_TRUE(w.empty());
        }
    }
}

TEST_F(result_tables_files, several_directories_sit_side_by_side_with_their_own_seeds)
{
    experiment_in("a", 1, 1, 2, {{1, "1.000 0.000 \n"}, {2, "3.000 0.000 \n"}});
    // The only seed here is 40, so statS1.fit is a decoy: reading it with the seeds of the other
    // directory would bring in the 100s. The comma in the name forces the quotes expected in the
    // CSV.
    experiment_in("b,c", 1, 40, 1, {{40, "9.000 4.000 \n"}, {1, "100.000 100.000 \n"}});
    ASSERT_TRUE(write_replication_stats({"a", "b,c"}, true, "both.csv", {}));
    std::vector<std::string> lines = lines_of(read_file("both.csv"));
    ASSERT_EQ(lines.size(), 3u);
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(lines[0].rfind("experiment,generation,population,replications,best_mean,", 0), 0u);
    EXPECT_EQ(lines[1].rfind("a,0,0,2,2.000000,1.414214,12.706205,", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("\"b,c\",0,0,1,9.000000,,,", 0), 0u) << lines[2];

    // --set applies to every directory read
    param_override ov;
    ASSERT_EQ(parse_override("nreplications=1", ov), "");
    ASSERT_TRUE(write_replication_stats({"a"}, true, "one.csv", {ov}));
    // The override cuts two replications to one, so seed 2 drops out: the mean is 1 instead of 2,
    // and the spread cells are empty.
    EXPECT_EQ(lines_of(read_file("one.csv"))[1].rfind("a,0,0,1,1.000000,,,", 0), 0u);
}

TEST_F(result_tables_files, faulty_files_are_named_with_their_line_and_nothing_is_written)
{
    struct fault_case {
        const char* stats;
        const char* warning;
        const char* detail;
    };
    // With one population a line must hold exactly two numbers; both too few and too many are
    // refused. Line numbers in the detail count from 1.
    const fault_case cases[] = {
        {"1.000 0.500 \n1.000 x \n", "'x' is not a number", "statS1.fit:2"},
        {"1.000 0.500 \n1.000 \n", "a statistics line of 1 numbers: 2 expected", "statS1.fit:2"},
        {"1.0 2.0 3.0 4.0\n", "a statistics line of 4 numbers: 2 expected", "statS1.fit:1"},
    };
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.stats);
        scoped_temp_dir here;
        experiment_in(".", 1, 1, 1, {{1, c.stats}});
        EXPECT_FALSE(write_replication_stats({"."}, false, "out.csv", {}));
        EXPECT_FALSE(file_exists("out.csv"));
        std::vector<std::string> w = take_warnings();
        ASSERT_EQ(w.size(), 1u);
        EXPECT_NE(w[0].find(c.warning), std::string::npos) << w[0];
        // Calling back() on an empty vector is undefined, so this has to be an assertion that ends
        // the test.
        ASSERT_FALSE(boxes.details.empty());
        EXPECT_EQ(boxes.details.back(), c.detail);
    }
    // a FIFO in a statistics file's place is refused, not waited on
    {
        scoped_temp_dir fifo_dir;
        // No statistics are written here because mkfifo fails if the name already exists. Nothing
        // opens the FIFO for writing, so an ordinary blocking open for reading would hang the
        // test.
        experiment_in(".", 1, 1, 1, {});
        ASSERT_EQ(mkfifo("statS1.fit", 0644), 0);
        EXPECT_FALSE(write_replication_stats({"."}, false, "out.csv", {}));
        EXPECT_EQ(take_warnings(), std::vector<std::string>{"cannot read the result file statS1.fit"});
        EXPECT_EQ(boxes.details.back(), "statS1.fit: not a regular file");
    }
    // no statistics at all, or no configuration
    scoped_temp_dir here;
    experiment_in(".", 1, 5, 2, {});
    EXPECT_FALSE(write_replication_stats({"."}, false, "out.csv", {}));
    EXPECT_FALSE(write_replication_stats({"nowhere"}, true, "out.csv", {}));
    std::vector<std::string> w = take_warnings();
    // Both failures are collected before checking, so the warnings are expected in the order of
    // the calls.
    ASSERT_EQ(w.size(), 2u);
    EXPECT_NE(w[0].find("no statistics of seeds 5 to 6"), std::string::npos);
    EXPECT_NE(w[1].find("cannot read the configuration file nowhere/robot.cf"), std::string::npos);
    EXPECT_FALSE(file_exists("out.csv"));
}

TEST_F(result_tables_files, export_of_tournament_files_round_trips)
{
    // Each population has two numbers per line, and only the first goes into the score column:
    // 0.50 and 0.25 for generation 0. The CSV keeps the digits as written, two decimals here and
    // three in the average.
    const std::string master1 = "0.50 0.00 0.25 0.00 \n0.75 0.00 1.00 0.00 \n";
    const std::string average = "0.625 0.000 0.125 0.000 \n";
    const std::string map = "2 2\n0.10 0.20 \n-0.30 4.00 \n";
    write_file("MasterS1.fit", master1);
    write_file("master.fit", average);
    write_file("masterP1S1.map", map);
    write_file("masterP0S1.map", "2 2\n1.00 \n"); // cut short: as far as it goes
    write_file("MasterS01.fit", "9 9\n");         // not a name a run writes
    ASSERT_TRUE(export_results("out", {}));
    EXPECT_EQ(entry_names("out"), (std::vector<std::string>{"master-average.csv", "master-maps.csv", "master.csv"}));
    EXPECT_EQ(read_file("out/master.csv"),
              "seed,generation,population,score\n1,0,0,0.50\n1,0,1,0.25\n1,1,0,0.75\n1,1,1,1.00\n");
    EXPECT_EQ(read_file("out/master-average.csv"), "generation,population,score\n0,0,0.625\n0,1,0.125\n");
    // every value of each map row, at its row and column
    std::vector<std::string> rows = lines_of(read_file("out/master-maps.csv"));
    // The header, one row from the map cut short, and four from the complete 2 x 2 map.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], "seed,population,generation,opponent,fitness");
    EXPECT_EQ(rows[1], "1,0,0,0,1.00");
    // m[0] holds the two sizes, so the map row r is m[1 + r]. In the CSV, the header and the short
    // map's row come first: r = 1, e = 0 is rows[4], "1,1,1,0,-0.30".
    auto m = words_of(map);
    for (int r = 0; r < 2; ++r)
        for (int e = 0; e < 2; ++e)
            EXPECT_EQ(rows[2 + 2 * r + e], "1,1," + std::to_string(r) + "," + std::to_string(e) + "," + m[1 + r][e]);

    write_file("masterP1S1.map", "2\n0.10 0.20 \n");
    EXPECT_FALSE(export_results("out2", {}));
    std::vector<std::string> w = take_warnings();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_NE(w[0].find("a map file starts with its two sizes"), std::string::npos);
    EXPECT_EQ(boxes.details.back(), "masterP1S1.map:1");
    // The other result files are still valid, yet one bad map stops the whole export before its
    // directory appears.
    EXPECT_FALSE(file_exists("out2"));
}

TEST_F(result_tables_files, export_refuses_a_directory_without_results)
{
    // A configuration alone does not count as a result, so there is nothing to export and the
    // output directory is not made.
    write_file("robot.cf", "N1\n");
    EXPECT_FALSE(export_results("csv", {}));
    std::vector<std::string> w = take_warnings();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_NE(w[0].find("no result files to export"), std::string::npos);
    EXPECT_FALSE(file_exists("csv"));
}

} // namespace
