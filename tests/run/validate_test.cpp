// The check before a run, as a front end sees it: the report lists every
// problem with the parameter and the file it concerns, and checks a command
// with the settings that command runs with.
#include <string>
#include <vector>

#include "run/validate.h"
#include "support/support.h"

namespace {

class validate_test : public message_test {
protected:
    void configure(const std::string& cf)
    {
        ex = make_experiment();
        setup_experiment(*ex, cf);
    }
    std::vector<std::string> lines(run_command command) const
    {
        std::vector<std::string> out;
        for (const validation_problem& p : validate_run(*ex, command).problems)
            out.push_back(format_problem(p) + (p.refuses ? "" : " (runs)"));
        return out;
    }
    scoped_temp_dir dir;
    std::unique_ptr<experiment> ex;
};

TEST_F(validate_test, every_problem_names_its_parameter_and_line)
{
    configure("N1 B2\n8 M L2 F1\nG2 g-7 R1 N0\ne0 s20\n\n");
    validation_report report = validate_run(*ex, run_command::evolve);
    EXPECT_FALSE(report.ok());
    std::vector<std::string> parameters;
    for (const validation_problem& p : report.problems)
        parameters.push_back(p.parameter);
    EXPECT_EQ(parameters, (std::vector<std::string>{"popsize", "nepochs", "startgen", "nreplications"}));
    EXPECT_EQ(lines(run_command::evolve),
              (std::vector<std::string>{
                  "robot.cf:1: population size 0 (nreprod B2 x noffspring C0): a run needs at least one individual",
                  "robot.cf:4: number of epochs (e) 0: an individual needs at least one epoch to live",
                  "robot.cf:3: start generation (g) -7: it must be 0 or more and below the number of generations "
                  "(G) 2",
                  "robot.cf:3: number of replications (N on the ev line) 0: nothing to run"}));

    // the check shows nothing itself; run_allowed shows each problem
    EXPECT_FALSE(run_allowed(*ex, run_command::evolve));
    EXPECT_EQ(take_warnings().size(), 4u);
}

TEST_F(validate_test, a_sound_configuration_passes_every_command_it_can_run)
{
    configure("N1 B2 C2\n8 M L2 F1\nG2 R1 N1\ne2 s20\n\n");
    for (run_command c : {run_command::evolve, run_command::test})
        EXPECT_TRUE(validate_run(*ex, c).ok()) << run_command_name(c);
    EXPECT_EQ(lines(run_command::master),
              std::vector<std::string>{"robot.cf:1: sorry, I needs two coevolved populations"});
    EXPECT_EQ(lines(run_command::serial_test),
              std::vector<std::string>{"real_robot: You should select the real_robot mode first"});
}

// The tournament sets its own epochs (one per generation played), so the
// configuration's epochs do not matter to it; best files shorter than the
// population run, with a note.
TEST_F(validate_test, the_tournament_is_checked_with_its_own_settings)
{
    configure("N2 B2 C2\n8 M L2 F10\n8 M L2 F11\nG3 R1 N1\ne0 s20\n\n");
    EXPECT_EQ(lines(run_command::master),
              (std::vector<std::string>{"B1P0S1.gen: cannot open file B1P0S1.gen: the tournament plays the best "
                                        "individual of every generation from it (evolve with savebest d1 or more "
                                        "first)",
                                        "B1P1S1.gen: cannot open file B1P1S1.gen: the tournament plays the best "
                                        "individual of every generation from it (evolve with savebest d1 or more "
                                        "first)"}));
    std::string entry = "**NET : s0_0.wts\n";
    write_file("B1P0S1.gen", entry + entry + entry + entry);
    write_file("B1P1S1.gen", entry + entry + entry);
    validation_report report = validate_run(*ex, run_command::master);
    EXPECT_TRUE(report.ok());
    EXPECT_EQ(lines(run_command::master),
              std::vector<std::string>{"B1P1S1.gen: B1P1S1.gen holds 3 best individuals, but the tournament plays "
                                       "one for each of popsize 4 generations: the later ones play the genomes left "
                                       "in memory (evolve at least 4 generations) (runs)"});
    EXPECT_FALSE(validate_run(*ex, run_command::evolve).ok());
}

// A replication alone (evolve --replication K) goes on from its own seed's
// genomes: the other seeds need not have reached the same generation.
TEST_F(validate_test, a_replication_alone_continues_from_its_own_genomes)
{
    configure("N1 B2 C2\n8 M L2 F1\nG9 g4 R1 N3\ne2 s20\n\n");
    write_file("G4P0S2.gen", "");
    EXPECT_EQ(validate_run(*ex, run_command::evolve, 1).problems.size(), 0u);
    validation_report all = validate_run(*ex, run_command::evolve);
    ASSERT_EQ(all.problems.size(), 1u);
    EXPECT_EQ(all.problems[0].file, "G4P0S1.gen");
    validation_report other = validate_run(*ex, run_command::evolve, 2);
    ASSERT_EQ(other.problems.size(), 1u);
    EXPECT_EQ(other.problems[0].file, "G4P0S3.gen");
    // no such replication: refused as the run starts, not for a seed's files
    EXPECT_TRUE(validate_run(*ex, run_command::evolve, 3).ok());
}

} // namespace
