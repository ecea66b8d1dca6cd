/*
 * Pins down how a configuration text becomes parameter fields and how save_parameters turns those
 * fields back into text. Most tests pass a short text to the fixture's load, which writes it to a
 * temporary directory, runs load_parameters on it and returns the fatal message or an empty
 * string; the test then looks at the experiment or at a file written from it. The experiment keeps
 * what earlier loads left in it, so tests that depend on untouched fields make a new one. Later
 * tests separate what reading computes from what settle_experiment allocates.
 */
#include <cstring>
#include <filesystem>
#include <string>

#include "core/params.h"
#include "evo/experiment.h"
#include "run/config.h"
#include "run/startup.h"
#include "support/support.h"

namespace {

class params_test : public message_test {
protected:
    void SetUp() override
    {
        message_test::SetUp();
        ex = make_experiment();
        // The individuals are allocated before the defaults are set, since the defaults include
        // values per population, such as a wrange of 10.
        alloc_individuals(ex->ar.pind);
        init_population_parameters(*ex);
    }
    // Loads text as a configuration file; returns the fatal message, if any.
    std::string load(const std::string& text)
    {
        write_file("test.cf", text);
        try {
            // A faulty file leaves load_parameters by exception, so the return value is checked
            // only when reading got to its end.
            EXPECT_EQ(load_parameters(*ex, "test.cf"), 1);
        } catch (const fatal_error& e) {
            return e.what();
        }
        return "";
    }
    // File names in the tests are relative and resolve in this directory, which is why listing "."
    // can show exactly what a save left behind.
    scoped_temp_dir dir;
    std::unique_ptr<experiment> ex;
};

TEST(next_token, copies_up_to_the_delimiter_and_consumes_it)
{
    // The source must be a writable array: next_token removes the token and its delimiter from it
    // in place.
    char source[] = "N2 B20\n";
    char token[16];
    EXPECT_EQ(next_token(token, source, ' '), 2);
    EXPECT_STREQ(token, "N2");
    EXPECT_STREQ(source, "B20\n");
    // The newline ends a token as well and is not counted: "B20\n" gives 3 and leaves an empty
    // source. From then on the result is 0 with an empty token.
    EXPECT_EQ(next_token(token, source, ' '), 3);
    EXPECT_STREQ(token, "B20");
    EXPECT_STREQ(source, "");
    EXPECT_EQ(next_token(token, source, ' '), 0);
    EXPECT_STREQ(token, "");
}

TEST_F(params_test, worked_example_is_written_byte_for_byte)
{
    params& par = ex->par;
    par.npops = 1;
    par.nreprod = 20;
    par.noffspring = 5;
    individual& ind = ex->ar.pind[0];
    ind.ninfrared = 8;
    ind.wheels = 1;
    ind.nlayers = 2;
    par.ngenerations = 100;
    par.nreplications = 1;
    par.nepochs = 2;
    par.nsweeps = 500;
    par.drawind = 1;
    par.drawtrace = 1;
    save_parameters(*ex, "out.cf");
    // Fields not set above come out with their defaults, such as o2 for mutation, r0.20 for
    // learnrate and u999 for dispscale, while switches that are off leave no token. Every line
    // ends in a blank before its newline, and the reals carry two decimals.
    EXPECT_EQ(read_file("out.cf"),
              "N1 B20 d0 C5 \n"
              "8 M L2 I10.00 F0 \n"
              "G100 g0 o2 R0 d1 N1 P2 S38400 \n"
              "e2 s500 L1 E0 r0.20 n0.00 w1 \n"
              "r t j0 u999 \n");
}

TEST_F(params_test, defaults_hold_before_any_file)
{
    const params& par = ex->par;
    EXPECT_EQ(par.mutation, 2);
    EXPECT_EQ(par.savebest, 1);
    EXPECT_EQ(par.comport, 2);
    EXPECT_EQ(par.baudrate, 38400);
    EXPECT_EQ(par.timelap, 1);
    EXPECT_FLOAT_EQ(par.learnrate, 0.2f);
    EXPECT_EQ(par.nworlds, 1);
    EXPECT_EQ(par.dispscale, 999);
    // Both individuals have their defaults although no population count has been read yet.
    for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(ex->ar.pind[p].popn, p);
        EXPECT_FLOAT_EQ(ex->ar.pind[p].wrange, 10.0f);
        EXPECT_EQ(ex->ar.pind[p].nlayers, 0);
    }
}

TEST_F(params_test, empty_file_resets_population_counts_and_keeps_the_rest)
{
    // Values other than zero are set first, so that a reset can be told from a field nobody
    // touched.
    ex->par.npops = 2;
    ex->par.nreprod = 7;
    ex->par.noffspring = 3;
    ex->par.curpop = 1;
    ex->par.oppgens = 4;
    ex->par.seed = 9;
    EXPECT_EQ(load(""), "");
    EXPECT_EQ(ex->par.npops, 0);
    EXPECT_EQ(ex->par.nreprod, 0);
    EXPECT_EQ(ex->par.noffspring, 0);
    EXPECT_EQ(ex->par.curpop, 0);
    EXPECT_EQ(ex->par.oppgens, 4);
    EXPECT_EQ(ex->par.seed, 9);
}

TEST_F(params_test, without_npops_the_second_line_is_the_ev_line)
{
    // A population line is expected only for each population counted by N. Without N the count is
    // 0, so G7 R3 is read as the ev line, e4 as the life line and r as the display line, where it
    // is a plain switch.
    EXPECT_EQ(load("B2 C2\nG7 R3\ne4\nr\n"), "");
    EXPECT_EQ(ex->par.npops, 0);
    EXPECT_EQ(ex->par.ngenerations, 7);
    EXPECT_EQ(ex->par.seed, 3);
    EXPECT_EQ(ex->par.nepochs, 4);
    EXPECT_EQ(ex->par.drawind, 1);
}

TEST_F(params_test, tokens_in_any_order_repeats_and_placeholders)
{
    // Lone dots and extra blanks are skipped, and the infrared count 8 may stand anywhere on its
    // line. The population size is 2 times 3, whichever of B and C comes first.
    EXPECT_EQ(load("  C3   . N1 B2  \nm . Hx m L3 8 F4 H6 I2.5\n. o0 R5\n"), "");
    const individual& ind = ex->ar.pind[0];
    EXPECT_EQ(ex->par.popsize, 6);
    EXPECT_EQ(ind.motmemory, 1);
    EXPECT_EQ(ind.nhiddens, 6); // last occurrence wins over "Hx", which gave 0
    EXPECT_EQ(ind.ninfrared, 8);
    EXPECT_FLOAT_EQ(ind.wrange, 2.5f);
    EXPECT_EQ(ex->par.mutation, 0);
    EXPECT_EQ(ex->par.seed, 5);
}

TEST_F(params_test, text_without_a_number_gives_zero)
{
    // A letter followed by text counts as having a value, so it passes the check that stops a bare
    // H, and the value is 0. Ifoo thus replaces the default 10 with 0.
    EXPECT_EQ(load("N1 B1 C1\nM L2 Hx Ifoo\n"), "");
    EXPECT_EQ(ex->ar.pind[0].nhiddens, 0);
    EXPECT_FLOAT_EQ(ex->ar.pind[0].wrange, 0.0f);
}

TEST_F(params_test, a_faulty_token_is_fatal_with_its_section_message)
{
    struct bad_line {
        const char* file;
        const char* message;
    };
    // The prefix of a message follows from the line: with N0 the lines after the first are ev,
    // life and display; with N1 a pop line comes in between. Only a blank separates tokens, so rt
    // is the switch r with an unexpected value, not r and t. The same letter can differ by line: r
    // needs a value on the life line and takes none on the display line.
    const bad_line cases[] = {
        {"N1 Z\n", "general:unknown key <Z> in test.cf\n"},
        {"N1 B\n", "general:expected par. in flag <B> in test.cf\n"},
        {"N1 B1 C1\n5\n", "pop:unknown key <5> in test.cf\n"},
        {"N1 B1 C1\nL2 H\n", "pop:expected par. in flag <H> in test.cf\n"},
        {"N1 B1 C1\nL2 b1\n", "pop:unexpected par. in flag <b> in test.cf\n"},
        {"N0\nq\n", "ev:unknown key <q> in test.cf\n"},
        {"N0\nMX\n", "ev:unexpected par. in flag <M> in test.cf\n"},
        {"N0\nG\n", "ev:expected par. in flag <G> in test.cf\n"},
        {"N0\n\nZ\n", "life:unknown key <Z> in test.cf\n"},
        {"N0\n\nT1\n", "life:unexpected par. in flag <T> in test.cf\n"},
        {"N0\n\nr\n", "life:expected par. in flag <r> in test.cf\n"},
        {"N0\n\n\nx\n", "display:unknown key <x> in test.cf\n"},
        {"N0\n\n\nrt\n", "display:unexpected par. in flag <r> in test.cf\n"},
        {"N0\n\n\nj\n", "display:expected par. in flag <j> in test.cf\n"},
        {"N0 d\n", "general:expected par. in flag <d> in test.cf\n"},
    };
    for (const bad_line& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(load(c.file), c.message);
    }
}

TEST_F(params_test, configurations_beyond_the_fixed_arrays_are_refused)
{
    struct bad_file {
        const char* file;
        const char* message;
    };
    // The limits apply to derived numbers too: 40 times 30 is 1200 individuals, and P199 with 8
    // infrared sensors is 207 inputs. P counts as outputs as well: P47 plus two each for M and G
    // makes 51. A current population of 2 fails with N1 because populations count from 0.
    const bad_file cases[] = {
        {"N3\n", "general:too many populations <3> in test.cf\n"},
        {"N-1\n", "general:negative number of populations <-1> in test.cf\n"},
        {"N1 d2\n", "general:current population <2> out of range in test.cf\n"},
        {"N1 B40 C30\n", "general:population size <1200> above 1000 in test.cf\n"},
        {"N1 B-2 C-3\n", "general:negative value <-2> in flag <B> in test.cf\n"},
        {"N1 B1 C1\nL11 M 8\n", "pop:number of layers <11> outside 1..10 in population 0 in test.cf\n"},
        {"N1 B1 C1\n8\n", "pop:number of layers <0> outside 1..10 in population 0 in test.cf\n"},
        {"N1 B1 C1\nL2 M P199 8\n", "pop:too many inputs <207>, at most 200 in population 0 in test.cf\n"},
        {"N1 B1 C1\nL2 M G P47 8\n", "pop:too many output units <51>, at most 50 in population 0 in test.cf\n"},
        {"N1 B1 C1\nL2 M g33 8\n", "pop:too many camera receptors <33>, at most 32 in population 0 in test.cf\n"},
    };
    for (const bad_file& c : cases) {
        SCOPED_TRACE(c.file);
        // Each case needs untouched fields: the line holding just 8 is refused for 0 layers, which
        // an earlier L11 on the same experiment could hide.
        ex = make_experiment();
        alloc_individuals(ex->ar.pind);
        init_population_parameters(*ex);
        EXPECT_EQ(load(c.file), c.message);
    }
}

TEST_F(params_test, a_missing_file_changes_nothing)
{
    ex->par.seed = 4;
    // A file that cannot be opened gives -1 and no exception, so the fixture's load, which expects
    // 1, is not used here.
    EXPECT_EQ(load_parameters(*ex, "missing.cf"), -1);
    EXPECT_EQ(ex->par.seed, 4);
}

TEST_F(params_test, long_lines_and_carriage_returns_are_read_whole)
{
    // The padding brings the line to 201 characters before F7 is added. F7 arrives only if the
    // line is read whole, and a remainder taken for the next line would shift the ev line. A
    // carriage return left on c or r would count as an unexpected value.
    std::string pop = "8 M L3 H4";
    while (pop.size() < 200)
        pop += " .";
    pop += " F7";
    EXPECT_EQ(load("N1 B2 C2\r\n" + pop + "\r\nG9\r\ne3 c\r\nr\r\n"), "");
    EXPECT_EQ(ex->ar.pind[0].ffunction, 7);
    EXPECT_EQ(ex->par.ngenerations, 9);
    EXPECT_EQ(ex->par.stopcrash, 1);
    EXPECT_EQ(ex->par.drawind, 1);
}

TEST_F(params_test, save_and_load_round_trip)
{
    // The text has the writer's own order, blanks and decimals, since the comparison is exact.
    const std::string text =
        "N2 B3 d1 C4 O2 \n"
        "6 l b c a o h e m n p g8 q90 G M D L3 H5 P2 I-2.50 R A W F10 X \n"
        "4 M L2 I10.00 F11 \n"
        "G50 g3 o5 R17 d2 N4 P1 S9600 M X \n"
        "e5 s200 L3 E10 r0.35 n0.05 T b p c A F o f B C a w3 \n"
        "r t c i l g s h o e v f b j20 u80 D w z y \n";
    write_file("in.cf", text);
    experiment& e = *ex;
    // real-robot mode would open the serial link; read the file without it
    std::string no_robot = text;
    // The search includes the start of the life line, because the first pop line also ends in X.
    // Replacing three characters by one blank leaves "M \n", still a well-formed line.
    no_robot.replace(no_robot.find(" X \ne5"), 3, " ");
    write_file("in.cf", no_robot);
    EXPECT_EQ(load_parameters(e, "in.cf"), 1);
    // Setting the field by hand makes the writer put the X back, so the output can equal the full
    // text.
    e.par.real_robot = 1;
    save_parameters(e, "out.cf");
    EXPECT_EQ(read_file("out.cf"), text);
}

TEST_F(params_test, noendcheck_is_read_but_never_written)
{
    // N0 and two empty lines bring Q to the display line.
    EXPECT_EQ(load("N0\n\n\nQ\n"), "");
    EXPECT_EQ(ex->par.noendcheck, 1);
    save_parameters(*ex, "out.cf");
    EXPECT_EQ(read_file("out.cf").find('Q'), std::string::npos);
}

TEST_F(params_test, a_file_that_cannot_be_written_is_a_warning)
{
    // A failed save is reported as a warning and not as a fatal error; the wording is compared to
    // the letter.
    save_parameters(*ex, "no-such-dir/out.cf");
    EXPECT_EQ(take_warnings(), std::vector<std::string>{"unable to same parameters in the specified filename"});
}

TEST_F(params_test, a_full_disk_keeps_the_earlier_file)
{
    write_file("out.cf", "the earlier configuration\n");
    {
        // Ten bytes are fewer than any configuration needs, so the write fails partway. The inner
        // block confines the limit to the save.
        file_size_limit limit(10);
        EXPECT_FALSE(save_parameters(*ex, "out.cf"));
    }
    EXPECT_EQ(take_warnings(), std::vector<std::string>{"unable to same parameters in the specified filename"});
    EXPECT_EQ(boxes.details, std::vector<std::string>{"out.cf: File too large"});
    EXPECT_EQ(read_file("out.cf"), "the earlier configuration\n");
    // A single entry shows that the failed save leaves no partial file beside the old one.
    EXPECT_EQ(entry_names("."), std::vector<std::string>{"out.cf"});
}

// Reading computes the architecture and only reads: the stores, the random
// genes, the networks and the link come after it, from the start-up.
TEST_F(params_test, reading_computes_the_architecture_and_the_start_up_allocates)
{
    EXPECT_EQ(load("N1 B2 C3\n8 M L4 H4\n"), "");
    const individual& ind = ex->ar.pind[0];
    EXPECT_EQ(ind.layer_descp[0], 8);
    EXPECT_EQ(ind.layer_descp[3], 2);
    EXPECT_EQ(ind.ngenes, 75);
    EXPECT_TRUE(ex->gs.genome[0].empty());
    EXPECT_TRUE(ind.weightp[2].empty());
    // Kept before the start-up, as the only way to see afterwards that random numbers were drawn.
    const uint32_t state = ex->ar.rand_state;

    settle_experiment(*ex);
    // The genome store holds 2 times 3 individuals of 75 genes each, 450 values. The weights into
    // the last layer are 4 hidden units times 2 outputs, 8.
    EXPECT_EQ(ex->gs.genome[0].size(), 6u * 75u);
    EXPECT_EQ(ind.weightp[2].size(), 8u);
    EXPECT_NE(ex->ar.rand_state, state) << "the first random genes are drawn";
    EXPECT_EQ(ex->now.seed, ex->par.seed);
}

TEST_F(params_test, reading_a_real_robot_configuration_opens_no_link)
{
    EXPECT_EQ(load("N1 B2 C3\n8 M L2\nX\n"), "");
    EXPECT_EQ(ex->par.real_robot, 1);
    EXPECT_FALSE(ex->link.port);
}

// Every example's robot.cf, read and written again, is the same file.
TEST_F(params_test, every_example_is_written_again_byte_for_byte)
{
    int examples = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TARSIMEL_EXAMPLES)) {
        const std::filesystem::path cf = entry.path() / "robot.cf";
        if (!std::filesystem::exists(cf))
            continue;
        SCOPED_TRACE(cf.string());
        ++examples;
        const std::string text = read_file(cf.string());
        // real-robot mode would open the serial link; read the file without it
        std::string no_robot = text;
        // Tying the X to the following e line finds it on the ev line only; an X ending a pop line
        // does not match.
        const size_t robot = no_robot.find(" X \ne");
        const bool real_robot = robot != std::string::npos;
        if (real_robot)
            no_robot.replace(robot, 3, " ");
        // A new experiment for each example keeps the switches of one file from showing up in the
        // output of the next.
        auto e = make_experiment();
        alloc_individuals(e->ar.pind);
        init_population_parameters(*e);
        write_file("in.cf", no_robot);
        ASSERT_EQ(load_parameters(*e, "in.cf"), 1);
        if (real_robot)
            e->par.real_robot = 1;
        save_parameters(*e, "out.cf");
        EXPECT_EQ(read_file("out.cf"), text);
    }
    // Without a minimum, a directory holding no robot.cf would let the test pass with nothing
    // compared.
    EXPECT_GE(examples, 8);
}

} // namespace
