/*
 * Runs small evolutions from short configuration texts and compares the files they leave behind,
 * and the statistics kept in memory, with what the run must have produced. The fixture builds a
 * new experiment for a test, setup applies a configuration to it, and the test then calls evolve
 * for a single run or run_evolution_command for the replications. The order matters: changes to
 * seed, start generation, hooks or world come after setup and before the run. Later tests call the
 * steps around a run by themselves, such as cutting result files back, loading statistics and
 * choosing the best individual.
 */
#include <cstdio>
#include <sstream>

#include "run/commands.h"
#include "evo/evolve.h"
#include "support/support.h"

namespace {

// Stops the run when individual `at_individual` of generation `at_generation`
// has been evaluated.
struct stopper : run_hooks {
    // Must point at the run's stop flag before the chosen individual is reached, because the hook
    // stores through it.
    std::atomic<int>* stop = nullptr;
    // Individuals and generations count from 0, so the default -1 matches none of them and the
    // hook stays quiet until both are set.
    int at_generation = -1, at_individual = -1;
    void individual_done(const experiment&, int g, int, int i) override
    {
        if (g == at_generation && i == at_individual)
            stop->store(1);
    }
};

class evolve_test : public message_test {
protected:
    void SetUp() override
    {
        message_test::SetUp();
        ex = make_experiment();
    }
    void setup(const std::string& cf) { setup_experiment(*ex, cf); }
    // Declared before ex, so it is destroyed after the experiment.
    scoped_temp_dir dir;
    std::unique_ptr<experiment> ex;
};

// B2 C2 make a population of 2 x 2 = 4, G3 runs generations 0 to 2, R1 gives the S1 in the file
// names, and d1 saves the best individual of one rank.
const char small_run[] = "N1 B2 C2\n8 M L2 F1\nG3 R1 d1 N1\ne1 s20\n\n";

TEST_F(evolve_test, nothing_happens_when_the_start_is_the_end)
{
    // g3 starts at generation 3, which is also where G3 ends, so no generation is run and no
    // result file may appear.
    setup("N1 B2 C2\n8 M L2 F1\nG3 g3 R1 N1\ne1 s20\n\n");
    evolve(*ex);
    EXPECT_FALSE(file_exists("FitP0S1.txt"));
    EXPECT_FALSE(file_exists("statS1.fit"));
}

TEST_F(evolve_test, three_generations_write_their_results)
{
    setup(small_run);
    // evolve is called directly here, so the test sets the random state itself.
    ex->ar.rand_state = 1;
    evolve(*ex);
    std::vector<std::string> fit = lines_of(read_file("FitP0S1.txt"));
    ASSERT_EQ(fit.size(), 3u);
    for (const std::string& line : fit) {
        int values = 0;
        std::istringstream in(line);
        double v;
        while (in >> v)
            ++values;
        EXPECT_EQ(values, 4);
        // A space follows the last value of a row too, so a row does not end in a digit.
        EXPECT_EQ(line.back(), ' ');
    }
    std::vector<std::string> stats = lines_of(read_file("statS1.fit"));
    ASSERT_EQ(stats.size(), 3u);
    double best, mean;
    ASSERT_EQ(std::sscanf(stats[2].c_str(), "%lf %lf", &best, &mean), 2);
    // The tolerance is half of 0.001, the largest rounding error of a value written with three
    // decimals.
    EXPECT_NEAR(ex->stats.statcurve[2][0], best, 0.0005);
    EXPECT_NEAR(ex->stats.statcurve[2][1], mean, 0.0005);
    // Three generations fill rows 0 to 2, so row 3 holds the marker that ends the curve.
    EXPECT_EQ(ex->stats.statcurve[3][0], -9999.0);
    // generation files of the first and the last generation only
    EXPECT_TRUE(file_exists("G0P0S1.gen"));
    EXPECT_FALSE(file_exists("G1P0S1.gen"));
    EXPECT_TRUE(file_exists("G2P0S1.gen"));
    // the best individual of every generation
    std::string best_file = read_file("B1P0S1.gen");
    // rfind with position 0 can match at the very start and nowhere else, which makes this a test
    // for a prefix.
    EXPECT_EQ(lines_of(best_file)[0].rfind("**NET : s0_", 0), 0u);
    // d1 saves the first rank alone, so there is no file for the second best.
    EXPECT_FALSE(file_exists("B2P0S1.gen"));
}

TEST_F(evolve_test, a_stop_leaves_complete_files_and_no_reproduction)
{
    setup("N1 B2 C2\n8 M L2 F1\nG6 R1 d1 N1\ne1 s20\n\n");
    stopper stop;
    stop.stop = &ex->run.stop_requested;
    // Individual 1 is the second of four, so generation 0 is complete and generation 1 is broken
    // off half way.
    stop.at_generation = 1;
    stop.at_individual = 1;
    ex->hooks = &stop;
    evolve(*ex);
    // The stopped generation leaves no row, only its genomes to go on from.
    EXPECT_EQ(lines_of(read_file("statS1.fit")).size(), 1u);
    EXPECT_EQ(lines_of(read_file("FitP0S1.txt")).size(), 1u);
    EXPECT_TRUE(file_exists("G1P0S1.gen"));
    EXPECT_FALSE(file_exists("G2P0S1.gen"));
    // reproduction of generation 1 would have added its best to the B file
    EXPECT_EQ(lines_of(read_file("B1P0S1.gen"))[0].rfind("**NET : s0_", 0), 0u);
    EXPECT_EQ(read_file("B1P0S1.gen").find("**NET : s1_"), std::string::npos);
    // The fitness graph ends at the last generation evaluated whole.
    EXPECT_NE(ex->stats.statcurve[0][0], stat_end);
    EXPECT_EQ(ex->stats.statcurve[1][0], stat_end);
    // The broken-off generation must not be added to the sums either.
    EXPECT_EQ(ex->stats.statsum[1][1], 0.0);
}

TEST_F(evolve_test, a_fixed_population_is_not_evaluated)
{
    // The X makes population 1 fixed. Both populations still get their own Fit file and their own
    // pair of columns in the statistics.
    setup("N2 B2 C2\n8 M L2 F1\n8 M L2 F1 X\nG2 R1 d1 N1\ne1 s20\n\n");
    // One value in slot 0 stands for the whole fixed population: the four columns of its rows all
    // repeat 0.25.
    ex->gs.popfit[1][0] = 0.25;
    evolve(*ex);
    for (const std::string& line : lines_of(read_file("FitP1S1.txt")))
        EXPECT_EQ(line, "0.25 0.25 0.25 0.25 ");
    for (const std::string& line : lines_of(read_file("statS1.fit"))) {
        double b0, m0, b1, m1;
        ASSERT_EQ(std::sscanf(line.c_str(), "%lf %lf %lf %lf", &b0, &m0, &b1, &m1), 4);
        // Four equal values have the same best and mean, and 0.25 survives being written and read
        // without rounding, so exact comparison works.
        EXPECT_EQ(b1, 0.25);
        EXPECT_EQ(m1, 0.25);
    }
}

TEST_F(evolve_test, replications_average_into_stat_fit)
{
    setup("N1 B2 C2\n8 M L2 F1\nG2 R1 d1 N3\ne1 s20\n\n");
    run_evolution_command(*ex);
    // The replications use seeds 1, 2 and 3, but the configured seed must be back in place
    // afterwards.
    EXPECT_EQ(ex->par.seed, 1);
    std::vector<std::string> avg = lines_of(read_file("stat.fit"));
    ASSERT_EQ(avg.size(), 2u);
    for (int g = 0; g < 2; ++g) {
        double sum_best = 0, sum_mean = 0;
        for (int s = 1; s <= 3; ++s) {
            std::vector<std::string> stats = lines_of(read_file("statS" + std::to_string(s) + ".fit"));
            double b, m;
            ASSERT_EQ(std::sscanf(stats[g].c_str(), "%lf %lf", &b, &m), 2);
            sum_best += b;
            sum_mean += m;
        }
        double b, m;
        ASSERT_EQ(std::sscanf(avg[g].c_str(), "%lf %lf", &b, &m), 2);
        // Rounding the three inputs shifts their mean by at most 0.0005 and rounding the average
        // adds up to 0.0005 more, so 0.0015 leaves some room.
        EXPECT_NEAR(b, sum_best / 3, 0.0015);
        EXPECT_NEAR(m, sum_mean / 3, 0.0015);
    }
}

TEST_F(evolve_test, one_or_no_replication_writes_no_average)
{
    setup("N1 B2 C2\n8 M L2 F1\nG2 R1 d1 N1\ne1 s20\n\n");
    run_evolution_command(*ex);
    EXPECT_TRUE(file_exists("statS1.fit"));
    EXPECT_FALSE(file_exists("stat.fit"));
    // no replication: the run is refused, nothing is written
    ex->par.nreplications = 0;
    // Seed 5 gives a refused run its own file name, so statS1.fit from the run above cannot hide a
    // wrongly written file.
    ex->par.seed = 5;
    EXPECT_FALSE(run_evolution_command(*ex));
    EXPECT_EQ(take_warnings(), std::vector<std::string>{"number of replications (N on the ev line) 0: nothing to run"});
    EXPECT_FALSE(file_exists("statS5.fit"));
    EXPECT_FALSE(file_exists("stat.fit"));
}

TEST_F(evolve_test, continuing_from_a_saved_generation_appends)
{
    setup("N1 B2 C2\n8 M L2 F1\nG2 R1 d1 N1\ne1 s20\n\n");
    run_evolution_command(*ex);
    std::string g1 = read_file("G1P0S1.gen");
    ex->par.startgen = 1;
    // Generations 1, 2 and 3 are run now; with the kept row of generation 0 that gives the four
    // rows expected below.
    ex->par.ngenerations = 4;
    run_evolution_command(*ex);
    // generation 1 is written anew in place of the first run's, not twice
    EXPECT_EQ(lines_of(read_file("FitP0S1.txt")).size(), 4u);
    EXPECT_EQ(lines_of(read_file("statS1.fit")).size(), 4u);
    EXPECT_EQ(occurrences(read_file("B1P0S1.gen"), "**NET : s1_"), 1u);
    // generation 1 was read back, not evolved again from scratch
    EXPECT_EQ(ex->ar.pind[0].current_ind, 3);
    EXPECT_TRUE(file_exists("G3P0S1.gen"));
    (void)g1;
}

// Going on from generation 2 keeps the rows of generations 0 and 1 of each
// of the seed's files and nothing after them, a row cut short by a kill
// included; a file with fewer rows, another seed's file and a rank not
// saved are left alone.
TEST_F(evolve_test, a_continuation_cuts_the_files_back_to_its_start)
{
    setup("N2 B2 C1\n8 M L2 F1\n8 M L2 F1 X\nG6 g2 R1 d1 N1\ne1 s20\n\n");
    const std::string entry = "NETWORK CONFIGURED BY RULE\n1\nEND\n";
    struct file_case {
        const char* name;
        // text is the content before the cut, left the content expected after it.
        std::string text, left;
    };
    // Rows are counted without blank lines, so the empty line in statS1.fit is dropped with the
    // row behind it. Best files are cut by the generation in the header instead: s3_ goes although
    // it is the third entry, and the lines of a kept entry stay with it. B2 is beyond the one rank
    // of d1, and population 1 is fixed, so its B1 file is not touched.
    const file_case cases[] = {
        {"statS1.fit", "1.000 0.500 2.000 2.000 \n1.500 0.700 2.000 2.000 \n\n1.700 0.800 2.000 2.000 \n",
         "1.000 0.500 2.000 2.000 \n1.500 0.700 2.000 2.000 \n"},
        {"FitP0S1.txt", "0.50 1.00 \n0.70 1.50 \n-9999.00 0.10 \n0.80", "0.50 1.00 \n0.70 1.50 \n"},
        {"FitP1S1.txt", "2.00 2.00 \n", "2.00 2.00 \n"},
        {"B1P0S1.gen", "**NET : s0_1.wts\n" + entry + "**NET : s1_1.wts\n" + entry + "**NET : s3_0.wts\n" + entry,
         "**NET : s0_1.wts\n" + entry + "**NET : s1_1.wts\n" + entry},
        {"B2P0S1.gen", "**NET : s0_0.wts\n**NET : s1_0.wts\n**NET : s2_0.wts\n",
         "**NET : s0_0.wts\n**NET : s1_0.wts\n**NET : s2_0.wts\n"},
        {"B1P1S1.gen", "**NET : s0_0.wts\n**NET : s1_0.wts\n**NET : s2_0.wts\n",
         "**NET : s0_0.wts\n**NET : s1_0.wts\n**NET : s2_0.wts\n"},
        {"statS2.fit", "1.0 1.0\n2.0 2.0\n3.0 3.0\n", "1.0 1.0\n2.0 2.0\n3.0 3.0\n"},
    };
    for (const file_case& c : cases)
        write_file(c.name, c.text);
    cut_results(*ex, 2);
    for (const file_case& c : cases)
        EXPECT_EQ(read_file(c.name), c.left) << c.name;
    // Cutting must not create a file that was not there.
    EXPECT_FALSE(file_exists("FitP0S2.txt"));
    // nothing to cut back to: each file is left whole
    cut_results(*ex, 5);
    for (const file_case& c : cases)
        EXPECT_EQ(read_file(c.name), c.left) << c.name;
}

TEST_F(evolve_test, the_same_seed_gives_identical_files)
{
    const char* cf = "N1 B2 C3\n8 M L3 H3 F1\nG3 R4 d2 N2\ne2 s40 n0.05 C\n\n";
    setup(cf);
    // The world is filled in after setup and stays in the experiment for both runs.
    ex->ar.worlds[0].nrounds = 1;
    ex->ar.worlds[0].round_radius = 25;
    ex->ar.worlds[0].rounds[0] = {250, 250};
    run_evolution_command(*ex);
    // R4 with N2 gives seeds 4 and 5, G3 makes generation 2 the last, and d2 adds the B2 files.
    const char* files[] = {"FitP0S4.txt", "statS4.fit", "statS5.fit", "G2P0S5.gen",
                           "B1P0S4.gen",  "B2P0S5.gen", "stat.fit"};
    std::vector<std::string> first;
    for (const char* f : files)
        first.push_back(read_file(f));
    // The same experiment runs again, so this also shows that state left by the first run does not
    // change the second.
    run_evolution_command(*ex);
    for (size_t k = 0; k < first.size(); ++k) {
        // Two empty files would compare equal, so emptiness is ruled out first.
        EXPECT_FALSE(first[k].empty()) << files[k];
        EXPECT_EQ(read_file(files[k]), first[k]) << files[k];
    }
}

TEST_F(evolve_test, statistics_file_rows_and_markers)
{
    setup(small_run);
    // The third row has one value instead of two: it becomes the -9999 marker in its own place,
    // and the row after it still lands at index 3.
    write_file("s.fit", "1.5 0.5 \n2.5 1.0 \n3.0\n4.0 2.0 \n");
    load_stats(*ex, "s.fit");
    EXPECT_EQ(ex->stats.statcurve[0][0], 1.5);
    EXPECT_EQ(ex->stats.statcurve[1][1], 1.0);
    EXPECT_EQ(ex->stats.statcurve[2][0], -9999.0);
    EXPECT_EQ(ex->stats.statcurve[3][0], 4.0);
    EXPECT_EQ(ex->stats.statcurve[4][0], -9999.0);

    load_stats(*ex, "missing.fit");
    EXPECT_EQ(take_warnings(), std::vector<std::string>{"error loading statistics file"});
    // A failed load keeps the curve loaded before.
    EXPECT_EQ(ex->stats.statcurve[0][0], 1.5);
}

TEST_F(evolve_test, best_individual_selection)
{
    setup("N1 B2 C2\n8 M L2 F1\nG4 R1 N1\ne1 s20\n\n");
    // nothing loaded: all rows zero, generation 0 is chosen
    select_best_individuals(*ex);
    EXPECT_EQ(ex->ar.pind[0].current_ind, 0);
    // Generations 1 and 2 tie at 3.0 in the best column; the higher mean of generation 2, 1.5
    // against 1.0, does not decide.
    write_file("s.fit", "1.0 0.5 \n3.0 1.0 \n3.0 1.5 \n");
    load_stats(*ex, "s.fit");
    select_best_individuals(*ex);
    EXPECT_EQ(ex->ar.pind[0].current_ind, 1); // ties keep the earlier generation
}

TEST_F(evolve_test, test_command_checks_the_current_individual)
{
    setup(small_run);
    // Individuals are numbered 0 to 3, so 4 is the first index past the end.
    ex->ar.pind[0].current_ind = 4;
    run_test_command(*ex, nullptr);
    EXPECT_EQ(take_warnings(), std::vector<std::string>{"current individual out of range"});
    EXPECT_EQ(ex->par.drawind, 0);
}

TEST_F(evolve_test, master_tournament_needs_two_populations)
{
    setup("N1 B2 C2\n8 M L2 F1\nG4 g2 R1 N1\ne3 s20\n\n");
    run_master_command(*ex);
    EXPECT_EQ(take_warnings(), std::vector<std::string>{"sorry, I needs two coevolved populations"});
    EXPECT_EQ(ex->par.startgen, 0);
    // The refused command must leave the configured e3 and G4 in force and master mode off.
    EXPECT_EQ(ex->par.nepochs, 3);
    EXPECT_EQ(ex->par.ngenerations, 4);
    EXPECT_EQ(ex->run.mastermode.load(), 0);
}

} // namespace
