/*
 * Checks how genome stores are filled, mutated, selected from, saved and decoded. The fixture
 * sizes the stores and fills them from random state 1; a test then sets genes and fitness by hand
 * and calls reproduce. That call copies the chosen parents to the best store, overwrites their
 * fitness with the marker -9999 and, except in the last generation, writes mutated offspring over
 * the current slots. Expected random values come from replaying the same generator on a separate
 * state, so the number and order of draws are checked as strictly as the results.
 */
#include "evo/genomes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "evo/genome_fixture.h"
#include "net/decode.h"
#include "core/random.h"

namespace {

// The seed comes in by value, so the caller's state stays put and only the returned copy has
// advanced by n draws.
uint32_t after_draws(uint32_t seed, long n)
{
    for (long i = 0; i < n; ++i)
        rand_draw(seed);
    return seed;
}

using genomes = genome_test;

TEST_F(genomes, stores_are_sized_per_population_and_filled_in_population_slot_gene_order)
{
    // Population 0 has 2 x 1 weights, 3 units and one more gene, 6 in all; population 1 has 3 x 2
    // + 5 + 1 = 12. Each gets 2 x 3 current slots plus 2 earlier ones, hence 8 genomes, while the
    // best store holds one genome per parent, hence 2.
    configure(2, 2, 3, 2, {{2, 1}, {3, 2}});
    ASSERT_EQ(ex->gs.ngenes[0], 6);
    ASSERT_EQ(ex->gs.ngenes[1], 12);
    EXPECT_EQ(ex->gs.genome[0].size(), 8u * 6);
    EXPECT_EQ(ex->gs.genome[1].size(), 8u * 12);
    EXPECT_EQ(ex->gs.bestgenome[0].size(), 2u * 6);
    EXPECT_EQ(ex->gs.bestgenome[1].size(), 2u * 12);

    // The fixture sets the state to 1 just before it allocates, so a replay from 1 must meet every
    // gene in store order. The final state comparison also rules out extra draws.
    uint32_t replay = 1;
    for (int p = 0; p < 2; ++p)
        for (int gene : ex->gs.genome[p])
            ASSERT_EQ(gene, rand_int(replay, 256));
    EXPECT_EQ(ex->ar.rand_state, replay);

    // The same seed gives the same genomes again.
    const std::vector<int> first[2] = {ex->gs.genome[0], ex->gs.genome[1]};
    // Genes lie in 0 to 255, so -1 wipes the old values and the comparison below cannot pass on
    // leftovers.
    for (int p = 0; p < 2; ++p)
        for (int& g : ex->gs.genome[p])
            g = -1;
    ex->ar.rand_state = 1;
    randomize_genomes(*ex);
    EXPECT_EQ(ex->gs.genome[0], first[0]);
    EXPECT_EQ(ex->gs.genome[1], first[1]);
}

TEST_F(genomes, single_population_leaves_the_other_store_empty)
{
    // Two slots of 6 genes make 12 draws; a population that is not in use must not advance the
    // generator.
    configure(1, 1, 2, 0, {{2, 1}});
    EXPECT_TRUE(ex->gs.genome[1].empty());
    EXPECT_EQ(ex->ar.rand_state, after_draws(1, 2 * 6));
}

TEST(mutate_gene, mutation_0_keeps_every_bit_and_draws_once_per_bit)
{
    // No draw is below a rate of 0, so the second draw of a bit never happens: 8 draws per gene,
    // not 16.
    for (int gene : {0, 1, 127, 128, 200, 255}) {
        uint32_t rs = 42;
        EXPECT_EQ(mutate_gene(gene, 0, rs), gene);
        EXPECT_EQ(rs, after_draws(42, 8));
    }
}

TEST(mutate_gene, each_bit_from_least_significant_draws_its_test_then_its_new_value)
{
    // With mutation 100 every bit is replaced: 16 draws, the new bit of b
    // being the second draw of pair b.
    uint32_t rs = 2024;
    const int result = mutate_gene(0, 100, rs);
    uint32_t replay = 2024;
    int expected = 0;
    // The first draw of a pair only decides on replacement, which is certain at rate 100, so its
    // value is dropped; the parity of the second becomes bit b.
    for (int b = 0; b < 8; ++b) {
        rand_draw(replay);
        expected |= (rand_draw(replay) % 2) << b;
    }
    EXPECT_EQ(result, expected);
    EXPECT_EQ(rs, replay);
}

TEST(mutate_gene, a_bit_is_replaced_only_when_its_draw_is_below_the_rate)
{
    // A seed whose first draw is 37 modulo 100 and whose second is even:
    // under mutation 37 bit 0 is kept, under 38 it is redrawn as 0.
    uint32_t seed = 0;
    // The draws are made on the copy s, so seed still names the starting state when both
    // conditions hold. The && keeps their order: the parity is drawn only after a 37.
    for (;; ++seed) {
        uint32_t s = seed;
        if (rand_int(s, 100) == 37 && rand_int(s, 2) == 0)
            break;
    }
    uint32_t rs = seed;
    // Only bit 0 is compared, because the higher bits depend on later draws that the search left
    // open. The state is reset before the second call since the first one advanced it.
    EXPECT_EQ(mutate_gene(1, 37, rs) & 1, 1);
    rs = seed;
    EXPECT_EQ(mutate_gene(1, 38, rs) & 1, 0);
}

TEST_F(genomes, equal_fitness_selects_from_the_last_individual_down)
{
    // With one generation, generation 0 is also the last, so the slots are not overwritten and can
    // still be compared with the parents. All fitness is 0.0 and a tie goes to the later
    // individual; each choice is then marked, so the passes pick 5, 4 and 3.
    configure(1, 3, 2, 0, {{1, 1}});
    ex->par.ngenerations = 1;
    ex->par.savebest = 0;
    number_genes();
    reproduce(*ex, 0);
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ(best_of(0, j), genes_of(0, 5 - j)) << "parent " << j;
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(ex->gs.popfit[0][k], k >= 3 ? -9999.0 : 0.0) << k;
}

TEST_F(genomes, selection_picks_the_best_in_order_and_marks_them)
{
    configure(1, 2, 2, 0, {{1, 1}});
    ex->par.ngenerations = 1;
    ex->par.savebest = 0;
    number_genes();
    // The first pass takes individual 1 (3.0) and marks it, so the second finds individual 3
    // (2.0). Those not chosen keep their fitness.
    const double fit[] = {0.25, 3.0, -1.0, 2.0};
    for (int k = 0; k < 4; ++k)
        ex->gs.popfit[0][k] = fit[k];
    reproduce(*ex, 0);
    EXPECT_EQ(best_of(0, 0), genes_of(0, 1));
    EXPECT_EQ(best_of(0, 1), genes_of(0, 3));
    EXPECT_EQ(ex->gs.popfit[0][0], 0.25);
    EXPECT_EQ(ex->gs.popfit[0][1], -9999.0);
    EXPECT_EQ(ex->gs.popfit[0][2], -1.0);
    EXPECT_EQ(ex->gs.popfit[0][3], -9999.0);
}

TEST_F(genomes, running_best_is_compared_after_rounding_to_single)
{
    configure(1, 1, 2, 0, {{1, 1}});
    ex->par.ngenerations = 1;
    ex->par.savebest = 0;
    number_genes();
    // The running best is held in single precision and compared with doubles by >=. It starts at
    // the marker -9999, so a fitness equal to that is accepted and a lower one is not.
    const struct {
        double first, second;
        int chosen;
    } cases[] = {
        {0.5, 0.5, 1},                                   // exact in single: tie to the higher index
        {0.1, 0.1, 0},                                   // 0.1f is above 0.1: the second never reaches it
        {1.0 + 1e-12, 1.0, 1},                           // 1.0 >= rounded 1.0: the smaller one wins
        {1.0, 1.0 + 1e-12, 1},  {-10000.0, -20000.0, 0}, // below the marker: nobody, individual 0
        {-9999.0, -10000.0, 0},                          // the marker itself can be chosen
    };
    // Both fitness values must be set anew for each case, as reproduce has marked the last winner.
    // The genes survive, because generation 0 is the last one here.
    for (const auto& c : cases) {
        ex->gs.popfit[0][0] = c.first;
        ex->gs.popfit[0][1] = c.second;
        reproduce(*ex, 0);
        EXPECT_EQ(best_of(0, 0), genes_of(0, c.chosen)) << c.first << " vs " << c.second;
    }
}

TEST_F(genomes, fitness_below_the_marker_gives_individual_0_for_every_parent)
{
    configure(1, 3, 1, 0, {{1, 1}});
    ex->par.ngenerations = 1;
    ex->par.savebest = 0;
    number_genes();
    // No value reaches the starting -9999, so the first pass falls back to individual 0. Its mark
    // then raises it from -1e6 to -9999, which makes it the best of the later passes too.
    for (int k = 0; k < 3; ++k)
        ex->gs.popfit[0][k] = -1e6;
    reproduce(*ex, 0);
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ(best_of(0, j), genes_of(0, 0));
    EXPECT_EQ(ex->gs.popfit[0][0], -9999.0);
    EXPECT_EQ(ex->gs.popfit[0][1], -1e6);
}

TEST_F(genomes, each_parent_fills_its_run_of_offspring)
{
    // Six current slots, 0 to 5, are followed by one earlier-generation slot, 6. A second
    // generation is configured so that generation 0 is not the last and offspring are written.
    configure(1, 2, 3, 1, {{2, 1}});
    ex->par.ngenerations = 2;
    ex->par.mutation = 0;
    ex->par.savebest = 0;
    number_genes();
    ex->gs.popfit[0][4] = 5.0;
    ex->gs.popfit[0][1] = 4.0;
    // These copies must be taken before the call. Slot 1 is itself overwritten by a child of slot
    // 4 before its own children are made, so parents have to be read from the best store.
    const std::vector<int> first = genes_of(0, 4), second = genes_of(0, 1), earlier = genes_of(0, 6);
    const uint32_t before = ex->ar.rand_state;
    reproduce(*ex, 0);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(genes_of(0, k), first) << k;
    for (int k = 3; k < 6; ++k)
        EXPECT_EQ(genes_of(0, k), second) << k;
    EXPECT_EQ(genes_of(0, 6), earlier) << "earlier-generation slots are not offspring";
    EXPECT_EQ(ex->ar.rand_state, after_draws(before, 6L * 6 * 8)) << "8 draws per offspring gene";
}

TEST_F(genomes, offspring_draws_run_population_parent_offspring_gene_bit)
{
    // A {1, 1} network has 4 genes, so the call makes 2 populations x 2 offspring x 4 genes x 16 =
    // 256 draws.
    configure(2, 1, 2, 0, {{1, 1}, {1, 1}});
    ex->par.ngenerations = 2;
    ex->par.mutation = 100;
    ex->par.savebest = 0;
    number_genes();
    ex->gs.popfit[0][0] = 1.0;
    ex->gs.popfit[1][0] = 1.0;
    const uint32_t before = ex->ar.rand_state;
    reproduce(*ex, 0);

    // Every bit redrawn: each gene is built from 16 draws in turn.
    uint32_t replay = before;
    // At rate 100 nothing of the parent's gene remains, so 0 can stand in for it. Swapping the
    // loops over populations and offspring would pair genes with the wrong draws.
    for (int p = 0; p < 2; ++p)
        for (int k = 0; k < 2; ++k)
            for (int gene : genes_of(p, k))
                EXPECT_EQ(gene, mutate_gene(0, 100, replay)) << p << "/" << k;
    EXPECT_EQ(ex->ar.rand_state, replay);
}

TEST_F(genomes, last_generation_selects_and_saves_but_keeps_the_genomes)
{
    // Generation 2 is the last of 3. Unchanged genomes and an unchanged random state together show
    // that no offspring were made.
    configure(1, 1, 2, 0, {{1, 1}});
    ex->par.ngenerations = 3;
    number_genes();
    ex->gs.popfit[0][0] = 1.0;
    const std::vector<int> before = ex->gs.genome[0];
    const uint32_t state = ex->ar.rand_state;
    reproduce(*ex, 2);
    EXPECT_EQ(ex->gs.genome[0], before);
    EXPECT_EQ(ex->ar.rand_state, state);
    EXPECT_EQ(best_of(0, 0), genes_of(0, 0));
    EXPECT_TRUE(file_exists("B1P0S0.gen"));
}

TEST_F(genomes, fixed_population_is_neither_selected_nor_replaced)
{
    // Unmarked, individual 1 would have won the tie at 0.0, so its fitness still being 0.0 shows
    // that selection skipped population 0. Population 1 is processed as usual.
    configure(2, 1, 2, 0, {{1, 1}, {1, 1}});
    ex->par.ngenerations = 5;
    ex->ar.pind[0].fixed = 1;
    const std::vector<int> before = ex->gs.genome[0];
    reproduce(*ex, 0);
    EXPECT_EQ(ex->gs.genome[0], before);
    EXPECT_EQ(ex->gs.popfit[0][1], 0.0);
    EXPECT_FALSE(file_exists("B1P0S0.gen"));
    EXPECT_TRUE(file_exists("B1P1S0.gen"));
}

TEST_F(genomes, best_files_collect_one_entry_per_generation_from_generation_0)
{
    configure(1, 2, 1, 0, {{2, 1}});
    ex->par.ngenerations = 3;
    ex->par.savebest = 1;
    ex->now.seed = 7; // the seed now running
    ex->par.mutation = 0;
    // Generation 0 has to replace this text, while generation 1 has to append to what generation 0
    // wrote.
    write_file("B1P0S7.gen", "left over from an earlier run\n");
    // Neither generation is the last, so each call replaces the genes and marks the fitness; both
    // are restored to make the two entries alike.
    for (int g = 0; g < 2; ++g) {
        number_genes();
        ex->gs.popfit[0][0] = 2.0;
        ex->gs.popfit[0][1] = 1.0;
        reproduce(*ex, g);
    }
    // Individual 0 wins with genes 0 to 5. The entry lists genes 0 to 4, two weights and three
    // biases; the sixth gene is not written.
    const std::string entry =
        "NETWORK CONFIGURED BY RULE\n"
        "# weights after 0 (fit = 0.000000) runs\n"
        "# WEIGHTS\n# from layer 0\n0\n1\n"
        "# BIASES\n# from layer 0\n2\n3\n# from layer 1\n4\nEND\n";
    EXPECT_EQ(read_file("B1P0S7.gen"), "**NET : s0_0.wts\n" + entry + "**NET : s1_0.wts\n" + entry);
    EXPECT_FALSE(file_exists("B2P0S7.gen")) << "savebest 1 saves the best only";
}

TEST_F(genomes, best_files_follow_savebest_and_startgen)
{
    configure(1, 2, 1, 0, {{1, 1}});
    ex->par.ngenerations = 10;
    const struct {
        int savebest, startgen, g;
        bool b1, b2;
    } cases[] = {
        // a run continued from generation 5 writes 5 too: its files were
        // cut back to the generations before it
        {0, 0, 0, false, false}, {2, 0, 0, true, true},  {2, 5, 5, true, true},
        {2, 5, 6, true, true},   {1, 5, 3, true, false},
    };
    for (const auto& c : cases) {
        // Files of the previous case would satisfy the existence checks, so both are removed
        // first; removing one that does not exist is no error.
        std::filesystem::remove("B1P0S0.gen");
        std::filesystem::remove("B2P0S0.gen");
        ex->par.savebest = c.savebest;
        ex->par.startgen = c.startgen;
        ex->gs.popfit[0][0] = ex->gs.popfit[0][1] = 0.0;
        reproduce(*ex, c.g);
        EXPECT_EQ(file_exists("B1P0S0.gen"), c.b1) << c.savebest << " " << c.startgen << " " << c.g;
        EXPECT_EQ(file_exists("B2P0S0.gen"), c.b2) << c.savebest << " " << c.startgen << " " << c.g;
    }
}

TEST_F(genomes, best_file_that_cannot_be_opened_is_fatal)
{
    configure(1, 1, 1, 0, {{1, 1}});
    ex->now.seed = 3; // the seed now running
    // A directory of the same name makes opening the file for writing fail.
    std::filesystem::create_directory("B1P0S3.gen");
    // Generation 0 starts the file and later ones append, so both ways of opening it are tried.
    // The error list is cleared each time to count one message per call.
    for (int g : {0, 4}) {
        boxes.errors.clear();
        EXPECT_THROW(reproduce(*ex, g), fatal_error);
        ASSERT_EQ(boxes.errors.size(), 1u);
        EXPECT_EQ(boxes.errors[0], "I cannot open file B1P0S3.gen");
    }
}

TEST_F(genomes, decode_genome_takes_current_or_earlier_generation_slot)
{
    // With a population size of 2, slots 0 and 1 are current and slot 2 is earlier individual 0.
    // The last three arguments of decode_genome are the individual, the population and the
    // earlier-generation flag.
    configure(2, 1, 2, 1, {{1, 1}, {1, 1}});
    set_genes(1, 1, 0);
    set_genes(1, 2, 255);
    decode_genome(ex->gs, ex->par, ex->ar, 1, 1, 0);
    // Both expected weights fit 0.078125 x (127 - gene): gene 0 gives 9.921875 and gene 255 gives
    // -10.
    EXPECT_EQ(ex->ar.pind[1].weightp[0][0], 9.921875f);
    decode_genome(ex->gs, ex->par, ex->ar, 0, 1, 1);
    EXPECT_EQ(ex->ar.pind[1].weightp[0][0], -10.0f);
    EXPECT_EQ(ex->ar.pind[0].weightp[0][0], 0.0f) << "the other record is untouched";
}

} // namespace
