/*
 * Checks the text format of saved genomes in both directions: blocks written from genes are
 * compared literally, and files built by hand are loaded and the gene slots inspected. Slots are
 * first filled with a recognisable number, so that a slot or gene the loader skipped can be told
 * from one it read. A generation number loads one file per population that takes part, while -1
 * with a path loads a best-individual file into the population named in it. The last tests cover
 * input that must end in one fatal message, and the effect of noendcheck on what counts as such
 * input.
 */
#include "evo/genome_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "evo/genome_fixture.h"

namespace {

// The block of a 2-input, 1-output network with genes w0 w1 b0 b1 b2.
std::string block_2_1(const std::vector<int>& g, const std::string& end = "END\n")
{
    // The two weights come first, then the biases of layer 0 and the one of layer 1. The end part
    // can be replaced, so a test can leave out END or put surplus genes before it.
    return "NETWORK CONFIGURED BY RULE\n"
           "# weights after 0 (fit = 0.000000) runs\n"
           "# WEIGHTS\n"
           "# from layer 0\n" +
           std::to_string(g[0]) + "\n" + std::to_string(g[1]) +
           "\n"
           "# BIASES\n"
           "# from layer 0\n" +
           std::to_string(g[2]) + "\n" + std::to_string(g[3]) +
           "\n"
           "# from layer 1\n" +
           std::to_string(g[4]) + "\n" + end;
}

// Goes through a real file because the writer takes a FILE pointer. block.txt stays behind, and
// the test of two networks reads it again.
std::string written_block(const experiment& ex, int k, int p)
{
    std::FILE* f = std::fopen("block.txt", "w");
    write_genome_block(f, ex, k, p);
    std::fclose(f);
    return read_file("block.txt");
}

class genome_files : public genome_test {
protected:
    // Loads and expects the one fatal message.
    void expect_fatal(int g, const char* path, const std::string& message)
    {
        // Messages of an earlier load are dropped, so the count below covers this load alone.
        boxes.errors.clear();
        EXPECT_THROW(load_generation(*ex, g, path), fatal_error) << path;
        ASSERT_EQ(boxes.errors.size(), 1u) << path;
        EXPECT_EQ(boxes.errors[0], message) << path;
    }
};

TEST_F(genome_files, block_lists_genes_under_their_layers_without_the_last_gene)
{
    configure(1, 1, 2, 0, {{2, 1}});
    int* g = ex->gs.slot(0, 1);
    // The network needs 2 weights and 3 biases, yet the slot has 6 genes. They get 250 to 255, and
    // 255 must not show up in the block.
    for (int i = 0; i < 6; ++i)
        g[i] = 250 + i;
    EXPECT_EQ(written_block(*ex, 1, 0),
              "NETWORK CONFIGURED BY RULE\n"
              "# weights after 0 (fit = 0.000000) runs\n"
              "# WEIGHTS\n"
              "# from layer 0\n"
              "250\n"
              "251\n"
              "# BIASES\n"
              "# from layer 0\n"
              "252\n"
              "253\n"
              "# from layer 1\n"
              "254\n"
              "END\n");
}

TEST_F(genome_files, block_of_two_networks_repeats_the_layout_and_ends_once)
{
    // Must be set before configure, since the number of genes depends on it.
    ex->ar.pind[0].autoteach = 1;
    configure(1, 1, 1, 0, {{1, 2, 1}});
    // A 1-2-1 network has 4 weights and 4 biases, so two networks use 16 genes, and 2 of the 18
    // are left over.
    ASSERT_EQ(ex->gs.ngenes[0], 18);
    for (int i = 0; i < 18; ++i)
        ex->gs.slot(0, 0)[i] = i;
    const std::string net =
        "NETWORK CONFIGURED BY RULE\n"
        "# weights after 0 (fit = 0.000000) runs\n"
        "# WEIGHTS\n";
    // Lists the numbers from from up to but not including to, one per line.
    auto lines = [](int from, int to) {
        std::string s;
        for (int i = from; i < to; ++i)
            s += std::to_string(i) + "\n";
        return s;
    };
    // The expected text of the network whose genes start at b: weights at b to b + 3, biases at b
    // + 4 to b + 7. The second network therefore starts at 8.
    auto one = [&](int b) {
        return net + "# from layer 0\n" + lines(b, b + 2) + "# from layer 1\n" + lines(b + 2, b + 4) +
               "# BIASES\n# from layer 0\n" + lines(b + 4, b + 5) + "# from layer 1\n" + lines(b + 5, b + 7) +
               "# from layer 2\n" + lines(b + 7, b + 8);
    };
    EXPECT_EQ(written_block(*ex, 0, 0), one(0) + one(8) + "END\n");

    // and it reads back into the same genes
    const std::vector<int> saved = genes_of(0, 0);
    // -5 is not among the genes 0 to 17, so a gene that was not read back stands out.
    set_genes(0, 0, -5);
    std::FILE* f = std::fopen("block.txt", "r");
    read_genome_block(f, *ex, 0, 0, 0, "block.txt");
    std::fclose(f);
    std::vector<int> loaded = genes_of(0, 0);
    EXPECT_EQ(std::vector<int>(loaded.begin(), loaded.begin() + 16),
              std::vector<int>(saved.begin(), saved.begin() + 16));
    EXPECT_EQ(loaded[16], -5) << "the genes left over are not in the file";
}

TEST_F(genome_files, saved_generation_loads_back_for_populations_that_are_not_fixed)
{
    // Each population gets 2 x 2 = 4 individuals in slots 0 to 3, plus one slot for an earlier
    // generation at index 4.
    configure(2, 2, 2, 1, {{2, 1}, {1, 2}});
    ex->now.seed = 4; // the seed now running
    number_genes();
    save_generation(*ex, 3);
    const std::string g0 = read_file("G3P0S4.gen");
    // The header numbers are generation, population and individual; the seed appears in the file
    // name.
    EXPECT_EQ(g0.rfind("**NET : 3_0_0.wts\nNETWORK CONFIGURED BY RULE\n", 0), 0u);
    EXPECT_NE(g0.find("END\n**NET : 3_0_1.wts\n"), std::string::npos);
    EXPECT_NE(g0.find("END\n**NET : 3_0_3.wts\n"), std::string::npos);
    EXPECT_EQ(g0.find("3_0_4"), std::string::npos) << "earlier-generation slots are not saved";
    EXPECT_TRUE(file_exists("G3P1S4.gen"));

    // A flat copy of all slots, in which individual k of population 0 starts at k * 6.
    const std::vector<int> pop0 = ex->gs.genome[0];
    // Fixed only after saving, so its file exists and its genes stay at 7 because it is skipped,
    // not because there is nothing to read.
    ex->ar.pind[1].fixed = 1;
    for (int p = 0; p < 2; ++p)
        for (int k = 0; k < 5; ++k)
            set_genes(p, k, 7);
    load_generation(*ex, 3, nullptr);
    for (int k = 0; k < 4; ++k) {
        std::vector<int> expected(pop0.begin() + k * 6, pop0.begin() + k * 6 + 5);
        std::vector<int> got = genes_of(0, k);
        EXPECT_EQ(std::vector<int>(got.begin(), got.begin() + 5), expected) << k;
        EXPECT_EQ(got[5], 7) << "the unwritten last gene keeps its value";
        EXPECT_EQ(genes_of(1, k), std::vector<int>(ex->gs.ngenes[1], 7)) << "fixed population loaded";
    }
    // The slot for the earlier generation is not part of a generation file and keeps its 7s.
    EXPECT_EQ(genes_of(0, 4), std::vector<int>(6, 7));
    EXPECT_EQ(ex->ar.pind[0].current_ind, 3);
    EXPECT_EQ(boxes.statuses, (std::vector<std::string>{"loading pop: 0 ind: 0", "loading pop: 0 ind: 1",
                                                        "loading pop: 0 ind: 2", "loading pop: 0 ind: 3"}));
}

TEST_F(genome_files, short_generation_file_leaves_the_missing_individuals_alone)
{
    // Room for three individuals, while the file below has two entries.
    configure(1, 3, 1, 0, {{2, 1}});
    set_genes(0, 0, 1);
    set_genes(0, 1, 2);
    set_genes(0, 2, 3);
    write_file("G0P0S0.gen", "**NET : 0_0_0.wts\n" + block_2_1({10, 11, 12, 13, 14}) + "**NET : 0_0_1.wts\n" +
                                 block_2_1({20, 21, 22, 23, 24}));
    load_generation(*ex, 0, nullptr);
    // Five genes come from the file; the sixth is not stored there and keeps the 1 set before.
    EXPECT_EQ(genes_of(0, 0), (std::vector<int>{10, 11, 12, 13, 14, 1}));
    EXPECT_EQ(genes_of(0, 1), (std::vector<int>{20, 21, 22, 23, 24, 2}));
    EXPECT_EQ(genes_of(0, 2), std::vector<int>(6, 3));
    // The index of the last individual actually read, not of the last slot.
    EXPECT_EQ(ex->ar.pind[0].current_ind, 1);
}

TEST_F(genome_files, best_file_loads_its_own_population_into_current_then_earlier_slots)
{
    // Two current and two earlier slots make four, so the fifth entry of the file finds no place.
    configure(2, 1, 2, 2, {{2, 1}, {2, 1}});
    for (int k = 0; k < 4; ++k) {
        set_genes(0, k, 9);
        set_genes(1, k, 9);
    }
    // The genes of an entry equal its generation number, so a slot shows which entry it received.
    std::string text;
    for (int g = 0; g < 5; ++g)
        text += "**NET : s" + std::to_string(g) + "_0.wts\n" + block_2_1({g, g, g, g, g});
    std::filesystem::create_directory("run");
    // The path has a directory in front, and the population number must still come from the P1 in
    // the file name.
    write_file("run/B1P1S0.gen", text);

    load_generation(*ex, -1, "run/B1P1S0.gen");
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(genes_of(0, k), std::vector<int>(6, 9)) << "population 0 untouched";
        EXPECT_EQ(genes_of(1, k), (std::vector<int>{k, k, k, k, k, 9})) << "slot " << k;
    }
    EXPECT_EQ(ex->ar.pind[1].current_ind, 3) << "popsize + oppgens entries at most";
    EXPECT_EQ(boxes.statuses.back(), "loading pop: 1 ind: 3");
}

TEST_F(genome_files, reproduce_best_files_load_back)
{
    configure(1, 1, 2, 1, {{2, 1}});
    ex->par.ngenerations = 5;
    std::vector<std::vector<int>> saved;
    for (int g = 0; g < 3; ++g) {
        // Individual 0 is made the fittest in each round, so its genes are the ones written to the
        // best file.
        ex->gs.popfit[0][0] = 1.0;
        ex->gs.popfit[0][1] = 0.0;
        // Copied before reproduce, which replaces the population with the next generation.
        saved.push_back(genes_of(0, 0));
        reproduce(*ex, g);
    }
    // Overwrites what evolution left in the slots, so that a match below can come from the file
    // alone.
    randomize_genomes(*ex);
    load_generation(*ex, -1, "B1P0S0.gen");
    // Three saved generations fill the two current slots and then the single earlier one.
    for (int k = 0; k < 3; ++k) {
        std::vector<int> got = genes_of(0, k);
        EXPECT_EQ(std::vector<int>(got.begin(), got.begin() + 5),
                  std::vector<int>(saved[k].begin(), saved[k].begin() + 5))
            << "generation " << k;
    }
}

TEST_F(genome_files, random_weight_populations_are_never_loaded)
{
    configure(2, 1, 1, 0, {{2, 1}, {2, 1}});
    ex->ar.pind[1].randomw = 1;
    set_genes(0, 0, 1);
    set_genes(1, 0, 2);
    const std::string entry = "**NET : 0_0_0.wts\n" + block_2_1({50, 50, 50, 50, 50});
    write_file("G0P0S0.gen", entry);
    // This file exists and holds 50s, so population 1 keeping its 2s shows that the load passed it
    // by.
    write_file("B1P1S0.gen", entry);

    // generation 0: population 1's file does not exist and is not wanted
    load_generation(*ex, 0, nullptr);
    EXPECT_EQ(genes_of(0, 0)[0], 50);
    EXPECT_EQ(genes_of(1, 0), std::vector<int>(6, 2));

    load_generation(*ex, -1, "B1P1S0.gen");
    EXPECT_EQ(genes_of(1, 0), std::vector<int>(6, 2));
    EXPECT_TRUE(boxes.errors.empty());
}

TEST_F(genome_files, noendcheck_accepts_extra_genes_and_they_end_the_file)
{
    configure(1, 2, 1, 0, {{2, 1}});
    set_genes(0, 1, 3);
    // a block with one gene too many, then a second entry
    const std::string longer = block_2_1({1, 2, 3, 4, 5}, "6\nEND\n");
    write_file("G0P0S0.gen", "**NET : 0_0_0.wts\n" + longer + "**NET : 0_0_1.wts\n" + block_2_1({7, 7, 7, 7, 7}));

    // Without noendcheck the surplus gene is fatal; the same file is then loaded with the check
    // off.
    expect_fatal(0, nullptr, "loading weight file: neural architecture may be inconsistent");

    ex->par.noendcheck = 1;
    boxes.errors.clear();
    load_generation(*ex, 0, nullptr);
    // The sixth gene is not in the file, so it is compared with itself and can have any value.
    EXPECT_EQ(genes_of(0, 0), (std::vector<int>{1, 2, 3, 4, 5, genes_of(0, 0)[5]}));
    // The surplus 6 is met where the next header should be, so the second entry is not loaded
    // although it is well formed.
    EXPECT_EQ(genes_of(0, 1), std::vector<int>(6, 3)) << "the extra line ends the loading";
    EXPECT_EQ(ex->ar.pind[0].current_ind, 0);
}

TEST_F(genome_files, noendcheck_leaves_the_end_line_as_the_next_header)
{
    configure(1, 2, 1, 0, {{2, 1}});
    set_genes(0, 1, 3);
    write_file("G0P0S0.gen",
               "**NET : 0_0_0.wts\n" + block_2_1({1, 2, 3, 4, 5}) + "**NET : 0_0_1.wts\n" + block_2_1({7, 7, 7, 7, 7}));
    // With the check off END is not consumed. It is then taken for the next header and stops the
    // load after the first entry, even in a correct file.
    ex->par.noendcheck = 1;
    load_generation(*ex, 0, nullptr);
    EXPECT_EQ(genes_of(0, 0)[4], 5);
    EXPECT_EQ(genes_of(0, 1), std::vector<int>(6, 3));

    // a file that stops right after the last gene is complete
    write_file("G1P0S0.gen", "**NET : 1_0_0.wts\n" + block_2_1({8, 8, 8, 8, 8}, ""));
    load_generation(*ex, 1, nullptr);
    EXPECT_EQ(genes_of(0, 0)[4], 8);
}

TEST_F(genome_files, malformed_blocks_are_fatal)
{
    configure(1, 1, 1, 0, {{2, 1}});
    const std::string header = "**NET : 0_0_0.wts\n";
    // Used to find positions. The edited blocks are fresh copies with the same text, so an offset
    // found here fits them, and replacing one character leaves the line break in place.
    const std::string good = block_2_1({1, 2, 3, 4, 5});
    const std::string not_found = "loading weight's file: network not found";
    const std::string inconsistent = "loading weight file: neural architecture may be inconsistent";
    // The message depends on where reading fails: a missing or different NETWORK line gives
    // not_found, while trouble among the genes or at END gives inconsistent. A gene like
    // 99999999999 exceeds an int and must be refused, not cut down to fit.
    const struct {
        const char* what;
        std::string text;
        std::string message;
    } cases[] = {
        {"gene that is not a number", header + block_2_1({1, 2, 3, 4, 5}).replace(good.find("3\n"), 1, "x"),
         inconsistent},
        {"gene with a tail", header + block_2_1({1, 2, 3, 4, 5}).replace(good.find("2\n"), 1, "2a"), inconsistent},
        {"gene beyond an int", header + block_2_1({1, 2, 3, 4, 5}).replace(good.find("4\n"), 1, "99999999999"),
         inconsistent},
        {"file ends among the genes", header + good.substr(0, good.find("4\n")), inconsistent},
        {"file ends at a layer line", header + good.substr(0, good.find("# BIASES")), inconsistent},
        {"file ends before END", header + good.substr(0, good.find("END")), inconsistent},
        {"missing END before the next entry", header + good.substr(0, good.find("END")) + header + good, inconsistent},
        {"block of a larger network", header + block_2_1({1, 2, 3, 4, 5}, "6\n7\nEND\n"), inconsistent},
        {"wrong NETWORK word", header + "NETWORK CONFIGURED BY HAND\n" + good.substr(good.find('\n') + 1), not_found},
        {"RULE with a tail", header + "NETWORK CONFIGURED BY RULES\n" + good.substr(good.find('\n') + 1), not_found},
        {"missing NETWORK line", header + good.substr(good.find('\n') + 1), not_found},
        {"header at the end of the file", header, not_found},
    };
    for (const auto& c : cases) {
        write_file("G0P0S0.gen", c.text);
        SCOPED_TRACE(c.what);
        expect_fatal(0, nullptr, c.message);
    }
}

TEST_F(genome_files, file_names_that_cannot_be_loaded_are_fatal)
{
    // Two populations, so 0 and 1 are the valid numbers in a file name.
    configure(2, 1, 1, 0, {{2, 1}, {2, 1}});
    expect_fatal(0, nullptr, "cannot open file G0P0S0.gen\n");
    expect_fatal(-1, "B1P1S0.gen", "cannot open file B1P1S0.gen\n");
    // The three names fail in different ways: best.gen has no P, Pop.gen has no number after it,
    // and bestP1 has nothing after the number.
    expect_fatal(-1, "best.gen", "unable to extract pop. number from best.gen filename");
    expect_fatal(-1, "Pop.gen", "unable to extract pop. number from Pop.gen filename");
    expect_fatal(-1, "bestP1", "unable to extract pop. number from bestP1 filename");
    expect_fatal(-1, "B1P7S0.gen", "pop. number 7 from B1P7S0.gen filename is not a population of this experiment");
    expect_fatal(-1, "B1P-1S0.gen", "pop. number -1 from B1P-1S0.gen filename is not a population of this experiment");
    // A number too large for an int is reported as the largest int, 2147483647, and then refused
    // like any other number out of range.
    expect_fatal(-1, "B1P99999999999S0.gen",
                 "pop. number 2147483647 from B1P99999999999S0.gen filename is not a population of this experiment");
}

TEST_F(genome_files, generation_file_that_cannot_be_created_is_fatal)
{
    configure(1, 1, 1, 0, {{2, 1}});
    ex->now.seed = 2; // the seed now running
    // A directory with the name of the output file makes opening it for writing fail, whatever
    // rights the user running the test has.
    std::filesystem::create_directory("G5P0S2.gen");
    EXPECT_THROW(save_generation(*ex, 5), fatal_error);
    ASSERT_EQ(boxes.errors.size(), 1u);
    EXPECT_EQ(boxes.errors[0], "cannot open G5P0S2.gen file");
}

} // namespace
