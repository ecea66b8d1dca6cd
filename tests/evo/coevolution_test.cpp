#include "evo/coevolution.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "run/commands.h"
#include "evo/evolve.h"
#include "evo/genome_fixture.h"
#include "evo/lifetime.h"
#include "net/decode.h"
#include "core/random.h"

namespace {

// Two pursuers and two evaders, five earlier-generation slots, a short
// lifetime: generation 8 is the first whose slots hold five real best
// individuals that are all older than the previous generation.
const char coevolution_cf[] = "N2 B2 C2 O5\n8 o M L2 F10\n8 o M L2 F11\nG9 R1 d1 N1\ne5 s4\n\n";

// The block of a 2-input, 1-output network with every written gene v.
std::string block_2_1(int v)
{
    const std::string g = std::to_string(v) + "\n";
    return "NETWORK CONFIGURED BY RULE\n# weights after 0 (fit = 0.000000) runs\n# WEIGHTS\n# from layer 0\n" + g + g +
           "# BIASES\n# from layer 0\n" + g + g + "# from layer 1\n" + g + "END\n";
}

// The genes of every entry of a genome file, in file order.
std::vector<std::vector<int>> file_entries(const std::string& path)
{
    std::vector<std::vector<int>> entries;
    std::istringstream in(read_file(path));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("**NET", 0) == 0)
            entries.emplace_back();
        else if (!line.empty() && (std::isdigit(static_cast<unsigned char>(line[0])) || line[0] == '-'))
            entries.back().push_back(std::stoi(line));
    }
    return entries;
}

// The layer-0 weights that genes decode into for record ind.
std::vector<float> first_layer_of(const individual& ind, const std::vector<int>& genes)
{
    const int from = ind.layer_descp[0];
    const int to = ind.layer_descp[1];
    std::vector<float> w(static_cast<size_t>(from) * to);
    for (int f = 0; f < from; ++f)
        for (int t = 0; t < to; ++t)
            w[static_cast<size_t>(t) * from + f] = gene_weight(genes[static_cast<size_t>(f) * to + t], ind.wrange);
    return w;
}

// Who met whom: at the first cycle of every epoch, the evaluated record's
// and the opponent record's layer-0 weights and the chosen opponent.
struct meeting {
    int g, p, i, e, source, index;
    std::vector<float> own, other;
};

struct meeting_log : run_hooks {
    int popsize = 0;
    int g = 0, p = 0, i = 0;
    std::vector<meeting> meetings;

    void cycle_done(const experiment& ex, int q) override
    {
        if (q != 0 || ex.ar.sweep != 0)
            return;
        const individual& own = ex.ar.pind[p];
        const individual& other = ex.ar.pind[1 - p];
        meetings.push_back({g, p, i, ex.ar.epoch, ex.oppsource, ex.oppindex,
                            std::vector<float>(own.weightp[0].begin(), own.weightp[0].end()),
                            std::vector<float>(other.weightp[0].begin(), other.weightp[0].end())});
    }
    void individual_done(const experiment&, int, int done_p, int done_i) override
    {
        p = done_i + 1 < popsize ? done_p : done_p + 1;
        i = done_i + 1 < popsize ? done_i + 1 : 0;
    }
    void generation_done(const experiment&, int done_g) override
    {
        g = done_g + 1;
        p = 0;
        i = 0;
    }
};

class coevolution : public genome_test {
protected:
    // popsize 4 of one-input one-output networks, oppgens slots; gene 0 of
    // slot k of population 1 is 10 k + 1, of population 0 it is 200.
    void small(int oppgens)
    {
        configure(2, 2, 2, oppgens, {{1, 1}, {1, 1}});
        ex->ar.pind[0].wrange = ex->ar.pind[1].wrange = 10.0f;
        for (int k = 0; k < 4 + oppgens; ++k) {
            set_genes(0, k, 200);
            set_genes(1, k, 10 * k + 1);
        }
        ex->par.nepochs = 5;
        ex->ar.rand_state = 12345;
    }
    // The opponent record holds slot k of the current generation (source 0)
    // or earlier-generation slot k (source 1).
    void expect_opponent(int source, int k)
    {
        EXPECT_EQ(ex->oppsource, source);
        EXPECT_EQ(ex->oppindex, k);
        const int slot = source == 0 ? k : ex->par.popsize + k;
        EXPECT_EQ(ex->ar.pind[1].weightp[0][0], gene_weight(10 * slot + 1, 10.0f));
    }
    void expect_fatal_choice(int g, int e, int o, const std::string& message)
    {
        boxes.errors.clear();
        EXPECT_THROW(choose_opponent(*ex, g, 0, 0, e, o), fatal_error);
        ASSERT_EQ(boxes.errors.size(), 1u);
        EXPECT_EQ(boxes.errors[0], message);
    }
};

const char current_missing[] = "no enough opponents in the current generation";
const char earlier_missing[] = "no enough opponents from previous generatios specified";

TEST_F(coevolution, generation_0_meets_a_random_individual_of_the_current_generation_every_epoch)
{
    small(5);
    for (int hof : {0, 1}) {
        SCOPED_TRACE(hof);
        ex->par.halloffame = hof;
        // more epochs than individuals or slots: the draw never runs short
        for (int e = 0; e < 12; ++e) {
            uint32_t r = ex->ar.rand_state;
            const int k = rand_int(r, 4);
            choose_opponent(*ex, 0, 0, 0, e, auto_opponent);
            expect_opponent(0, k);
            EXPECT_EQ(ex->ar.rand_state, r) << "exactly one draw, rand_int(popsize)";
        }
    }
    EXPECT_EQ(ex->ar.pind[0].weightp[0][0], 0.0f) << "the evaluated population's record is left alone";
}

// Rule by rule; `draws` is how many rand_int draws the choice makes.
TEST_F(coevolution, opponent_rules_in_order)
{
    struct choice {
        int oppgens, hof, master, g, e, o;
        int source, index; // -1: the index is the draw rand_int(g)
        int draws;
    };
    const choice cases[] = {
        // earlier generations, no hall of fame: epoch e meets slot e
        {5, 0, 0, 8, 0, -999, 1, 0, 0},
        {5, 0, 0, 8, 4, -999, 1, 4, 0},
        {5, 0, 0, 3, 2, -999, 1, 2, 0},
        // ... unless the generation is not later than the epoch
        {5, 0, 0, 3, 3, -999, 1, -1, 1},
        {5, 0, 0, 1, 4, -999, 1, -1, 1},
        // hall of fame: a random slot below g even when g > e
        {5, 1, 0, 4, 0, -999, 1, -1, 1},
        // no store of earlier generations: individual e of the other population
        {0, 0, 0, 8, 0, -999, 0, 0, 0},
        {0, 0, 0, 8, 3, -999, 0, 3, 0},
        {0, 1, 0, 0, 2, -999, 0, 2, 0},
        // master tournament: individual e, after rule 1's draw at generation 0
        {5, 0, 1, 0, 3, -999, 0, 3, 1},
        {5, 1, 1, 0, 1, -999, 0, 1, 1},
        {5, 0, 1, 8, 2, -999, 0, 2, 0},
        {0, 0, 1, 0, 3, -999, 0, 3, 0},
        // explicit opponents override everything; out of range gives individual 0
        {5, 0, 0, 8, 1, 3, 0, 3, 0},
        {5, 0, 0, 8, 1, 4, 0, 0, 0},
        {5, 0, 0, 8, 1, 1000, 0, 0, 0},
        {5, 0, 0, 8, 1, -2, 1, 2, 0},
        {5, 0, 0, 8, 1, -4, 1, 4, 0},
        {5, 0, 0, 8, 1, -5, 0, 0, 0},
        {5, 0, 0, 8, 1, -9, 0, 0, 0},
        {0, 0, 0, 8, 1, -1, 0, 0, 0},
        {5, 0, 1, 0, 1, -3, 1, 3, 1},
        {5, 0, 0, 0, 2, 1, 0, 1, 1},
        // an epoch beyond the slots with an explicit opponent is no fault
        {5, 0, 0, 8, 7, 2, 0, 2, 0},
        {0, 0, 0, 8, 6, 2, 0, 2, 0},
    };
    small(5);
    for (const choice& c : cases) {
        SCOPED_TRACE(::testing::Message() << "oppgens " << c.oppgens << " hof " << c.hof << " master " << c.master
                                          << " g " << c.g << " e " << c.e << " o " << c.o);
        ex->par.oppgens = c.oppgens;
        ex->par.halloffame = c.hof;
        ex->run.mastermode = c.master;
        uint32_t r = ex->ar.rand_state;
        int index = c.index;
        if (c.draws == 1) {
            const int drawn = rand_int(r, c.g > 0 ? c.g : 4);
            if (index < 0)
                index = drawn;
        }
        choose_opponent(*ex, c.g, 0, 0, c.e, c.o);
        expect_opponent(c.source, index);
        EXPECT_EQ(ex->ar.rand_state, r);
    }
    ex->run.mastermode = 0;
}

TEST_F(coevolution, running_out_of_opponents_ends_the_program)
{
    small(5);
    // more epochs than slots without hall of fame
    expect_fatal_choice(8, 5, auto_opponent, earlier_missing);
    // more epochs than individuals with no earlier generations
    ex->par.oppgens = 0;
    expect_fatal_choice(8, 4, auto_opponent, current_missing);
    expect_fatal_choice(0, 4, auto_opponent, current_missing);
}

TEST_F(coevolution, hall_of_fame_needs_as_many_slots_as_generations)
{
    small(10);
    ex->par.halloffame = 1;
    // generation 10: every draw is below 10
    for (int e = 0; e < 200; ++e) {
        uint32_t r = ex->ar.rand_state;
        const int k = rand_int(r, 10);
        choose_opponent(*ex, 10, 0, 0, e % 5, auto_opponent);
        ASSERT_EQ(ex->oppsource, 1);
        ASSERT_EQ(ex->oppindex, k);
    }
    // generation 20: the first draw of 10 or more ends the program
    int e = 0;
    for (;; ++e) {
        ASSERT_LT(e, 200);
        uint32_t r = ex->ar.rand_state;
        const int k = rand_int(r, 20);
        if (k >= 10)
            break;
        choose_opponent(*ex, 20, 0, 0, e % 5, auto_opponent);
        expect_opponent(1, k);
    }
    expect_fatal_choice(20, e % 5, auto_opponent, earlier_missing);
}

TEST_F(coevolution, earlier_generation_slots_hold_the_last_oppgens_loaded_best_individuals)
{
    configure(2, 1, 2, 5, {{2, 1}, {2, 1}});
    std::string b0, b1;
    for (int g = 0; g < 9; ++g) {
        b0 += "**NET : s" + std::to_string(g) + "_0.wts\n" + block_2_1(g);
        b1 += "**NET : s" + std::to_string(g) + "_1.wts\n" + block_2_1(100 + g);
    }
    write_file("B1P0S0.gen", b0);
    write_file("B1P1S0.gen", b1);
    auto mark_all = [&] {
        for (int k = 0; k < 7; ++k) {
            set_genes(0, k, 250);
            set_genes(1, k, 250);
        }
    };
    // earlier-generation slot j of population p, its five written genes
    auto slot = [&](int p, int j) {
        std::vector<int> g = genes_of(p, 2 + j);
        return g[0] == g[4] && g[1] == g[4] ? g[0] : -1;
    };
    struct load {
        int count;
        std::vector<int> generations; // per slot; 250: untouched
    };
    const load cases[] = {
        {8, {3, 4, 5, 6, 7}}, // before generation 9
        {7, {2, 3, 4, 5, 6}}, // after generation 7, the slots of generation 8
        {5, {0, 1, 2, 3, 4}}, {3, {0, 1, 2, 250, 250}}, {0, {250, 250, 250, 250, 250}},
    };
    for (const load& c : cases) {
        SCOPED_TRACE(c.count);
        mark_all();
        load_opponents(*ex, c.count);
        for (int j = 0; j < 5; ++j) {
            const int want = c.generations[j];
            EXPECT_EQ(slot(0, j), want) << "slot " << j;
            EXPECT_EQ(slot(1, j), want == 250 ? 250 : 100 + want) << "slot " << j;
        }
        for (int k = 0; k < 2; ++k)
            EXPECT_EQ(genes_of(0, k), std::vector<int>(6, 250)) << "the current generation is left alone";
        EXPECT_EQ(genes_of(0, 2)[5], 250) << "the unwritten last gene keeps its value";
    }
}

TEST_F(coevolution, opponents_files_that_are_missing_or_short_are_fatal)
{
    configure(2, 1, 2, 2, {{2, 1}, {2, 1}});
    std::string b;
    for (int g = 0; g < 3; ++g)
        b += "**NET : s" + std::to_string(g) + "_0.wts\n" + block_2_1(g);
    write_file("B1P0S0.gen", b);

    EXPECT_THROW(load_opponents(*ex, 2), fatal_error);
    EXPECT_EQ(boxes.errors.back(), "cannot open file B1P1S0.gen \n");
    // a fixed population keeps its slots and needs no file
    ex->ar.pind[1].fixed = 1;
    set_genes(1, 2, 250);
    load_opponents(*ex, 2);
    EXPECT_EQ(genes_of(0, 2)[0], 0);
    EXPECT_EQ(genes_of(1, 2)[0], 250);

    boxes.errors.clear();
    EXPECT_THROW(load_opponents(*ex, 4), fatal_error);
    ASSERT_EQ(boxes.errors.size(), 1u);
    EXPECT_EQ(boxes.errors[0], "loading file B1P0S0.gen: it holds fewer than 4 entries");
}

TEST_F(coevolution, generation_8_meets_the_best_of_generations_2_to_6)
{
    setup_experiment(*ex, coevolution_cf);
    meeting_log log;
    log.popsize = ex->par.popsize;
    ex->hooks = &log;
    ex->ar.rand_state = 1;
    randomize_genomes(*ex);
    evolve(*ex);

    const std::vector<std::vector<int>> best[2] = {file_entries("B1P0S1.gen"), file_entries("B1P1S1.gen")};
    ASSERT_EQ(best[0].size(), 9u);
    ASSERT_EQ(best[1].size(), 9u);
    int seen = 0;
    for (const meeting& m : log.meetings) {
        SCOPED_TRACE(::testing::Message() << "g " << m.g << " p " << m.p << " i " << m.i << " e " << m.e);
        if (m.g == 0) {
            EXPECT_EQ(m.source, 0);
        }
        if (m.g != 8)
            continue;
        ++seen;
        EXPECT_EQ(m.source, 1);
        EXPECT_EQ(m.index, m.e);
        const int other = 1 - m.p;
        EXPECT_EQ(m.other, first_layer_of(ex->ar.pind[other], best[other][2 + m.e]));
    }
    EXPECT_EQ(seen, 2 * 4 * 5) << "every epoch of every individual of both populations";
}

TEST_F(coevolution, master_tournament_plays_every_best_individual_against_every_other)
{
    setup_experiment(*ex, coevolution_cf);
    run_evolution_command(*ex);
    const std::string fit = read_file("FitP0S1.txt");
    const std::string stats = read_file("statS1.fit");
    const std::string best_file = read_file("B1P1S1.gen");
    const std::vector<std::vector<int>> best[2] = {file_entries("B1P0S1.gen"), file_entries("B1P1S1.gen")};

    meeting_log log;
    log.popsize = ex->par.popsize;
    ex->hooks = &log;
    run_master_command(*ex);
    ex->hooks = nullptr;

    ASSERT_EQ(log.meetings.size(), 2u * 4 * 4) << "popsize epochs for each of the popsize individuals";
    for (const meeting& m : log.meetings) {
        SCOPED_TRACE(::testing::Message() << "p " << m.p << " i " << m.i << " e " << m.e);
        EXPECT_EQ(m.source, 0);
        EXPECT_EQ(m.index, m.e);
        EXPECT_EQ(m.own, first_layer_of(ex->ar.pind[m.p], best[m.p][m.i]));
        EXPECT_EQ(m.other, first_layer_of(ex->ar.pind[1 - m.p], best[1 - m.p][m.e]));
    }
    // the tournament's scores go to statsum and statcurve, one row per individual
    std::vector<std::string> lines;
    std::istringstream in(read_file("MasterS1.fit"));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        double f0, z0, f1, z1;
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "%lf %lf %lf %lf", &f0, &z0, &f1, &z1), 4);
        EXPECT_NEAR(ex->stats.statsum[i][0], f0, 0.005);
        EXPECT_NEAR(ex->stats.statsum[i][2], f1, 0.005);
        EXPECT_EQ(ex->stats.statsum[i][1], 0.0);
        EXPECT_EQ(ex->stats.statcurve[i][0], ex->stats.statsum[i][0]);
        EXPECT_EQ(ex->stats.statcurve[i][3], 0.0);
        EXPECT_EQ(z0, 0.0);
        EXPECT_EQ(z1, 0.0);
    }
    // no reproduction, no fitness or statistics lines
    EXPECT_EQ(read_file("FitP0S1.txt"), fit);
    EXPECT_EQ(read_file("statS1.fit"), stats);
    EXPECT_EQ(read_file("B1P1S1.gen"), best_file);
    EXPECT_FALSE(file_exists("master.fit"));
    // the command gives its parameters back
    EXPECT_EQ(ex->par.nepochs, 5);
    EXPECT_EQ(ex->par.ngenerations, 9);
    EXPECT_EQ(ex->par.seed, 1);
    EXPECT_EQ(ex->run.mastermode.load(), 0);
    EXPECT_EQ(ex->run.run_master.load(), 0);
}

// The seed each tournament generation plays, and what the parameters said.
struct seed_log : run_hooks {
    std::vector<std::pair<int, int>> seen; // (now.seed, par.seed)
    void generation_done(const experiment& ex, int) override { seen.push_back({ex.now.seed, ex.par.seed}); }
};

TEST_F(coevolution, master_tournament_plays_its_seeds_from_the_run_record)
{
    setup_experiment(*ex, "N2 B2 C2 O5\n8 o M L2 F10\n8 o M L2 F11\nG4 R1 d1 N2\ne5 s4\n\n");
    run_evolution_command(*ex);
    seed_log log;
    ex->hooks = &log;
    ex->par.allepochs = 1;
    run_master_command(*ex);
    ex->hooks = nullptr;
    EXPECT_EQ(log.seen, (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}}));
    EXPECT_TRUE(file_exists("MasterS1.fit"));
    EXPECT_TRUE(file_exists("MasterS2.fit"));
    EXPECT_EQ(ex->par.allepochs, 1);
    EXPECT_EQ(ex->now.allepochs, 0) << "a tournament shows no epochs side by side";
}

TEST_F(coevolution, master_files_that_cannot_be_written_are_fatal)
{
    setup_experiment(*ex, "N2 B1 C2\n8 o M L2 F10\n8 o M L2 F11\nG1 R1 d1 N1\ne2 s2\n\n");
    ex->run.mastermode = 1;
    std::filesystem::create_directory("masterP1S1.map");
    EXPECT_THROW(evolve(*ex), fatal_error);
    EXPECT_EQ(boxes.errors.back(), "unable to save master.mas data");
    EXPECT_TRUE(file_exists("masterP0S1.map"));

    std::filesystem::remove("masterP1S1.map");
    std::filesystem::create_directory("MasterS1.fit");
    EXPECT_THROW(evolve(*ex), fatal_error);
    EXPECT_EQ(boxes.errors.back(), "unable to save master turnament data on a file");
    ex->run.mastermode = 0;
}

} // namespace
