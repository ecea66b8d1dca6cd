// Configurations that load, run through tarsimel-run: each either runs
// soundly or is refused before anything is written, with status 1 and a
// warning that names the parameter or the file.
#include <string>
#include <utility>
#include <vector>

#include "support/support.h"

namespace {

// Each row of a case table becomes one tarsimel-run invocation in its own temporary directory,
// judged by exit status, stderr text and the files left behind. The helpers above the table build
// the inputs: a baseline experiment that can run, genome text and configuration text that differs
// in a single line. For each row the baseline is written first, then the row's own files replace
// or add to it, then files are taken away, and only then does the program start. The expected
// texts repeat the program's warnings word for word, so rewording a message in the program means
// changing the matching row too.
const char box_world[] =
    "walls 4\n0 0 500 0\n0 0 0 500\n500 0 500 500\n0 500 500 500\n"
    "rounds 0 radius 0\nsrounds 0 radius 0\nfoodzones 0\nlights 0\nstarts 0\nlandmarks 0\nEND";

// A small sound run: one population of 4, two generations, short epochs.
const char avoid_cf[] = "N1 B2 C2\n8 M L2 F1\nG2 R1 d1 N1\ne2 s20 w1\n\n";
// Pursuer and evader, 2 x 2 each.
const char pursuit_cf[] = "N2 B2 C2 O2\n8 o M L2 F10\n8 o M L2 F11\nG3 R1 d1 N1\ne2 s20 c w1\n\n";

// The tables of the model and a walled box as world 1, in the working
// directory.
void write_experiment()
{
    // A sample file that cannot be opened is fatal, so the tables must be present for a row to
    // reach the parameter it is about. They do not include wall1.sam and wall2.sam, which the row
    // for alternate walls relies on.
    write_model_sample_tables();
    // Only the first world of the series is written. A row with w2 and no file of its own
    // therefore stops at world2.env, and a row can replace this box by listing world1.env among
    // its files.
    write_file("world1.env", box_world);
}

// A genome file of n entries for a network of 8 inputs and 2 outputs, no
// hidden layer (16 weights, 10 biases).
std::string genome_file(int n)
{
    // The block is built once and shared by every genome, so the entries differ only in their name
    // line.
    std::string block =
        "NETWORK CONFIGURED BY RULE\n# weights after 0 (fit = 0.000000) runs\n# WEIGHTS\n"
        "# from layer 0\n";
    // 8 inputs x 2 outputs give 16 weights, here 0, 7, 14 up to 15 * 7 = 105. The modulo would
    // first act at k = 37, where 259 becomes 3, and keeps the values within 0..255 if the network
    // grows.
    for (int k = 0; k < 16; ++k)
        block += std::to_string(k * 7 % 256) + "\n";
    // The biases follow layer by layer, inputs before outputs: 8 + 2 = 10 values.
    block += "# BIASES\n# from layer 0\n";
    // One zero for each of the 8 inputs.
    for (int k = 0; k < 8; ++k)
        block += "0\n";
    // The two output biases, then the END that closes this genome; it belongs to the block, so it
    // is repeated for every entry.
    block += "# from layer 1\n3\n250\nEND\n";
    std::string text;
    // With n = 2100 the names run from s0_0.wts to s2099_0.wts; with n = 0 the text stays empty.
    for (int i = 0; i < n; ++i)
        text += "**NET : s" + std::to_string(i) + "_0.wts\n" + block;
    return text;
}

// Rows fill this by position. The lists removed, actions, messages and absent have the same type,
// so two of them swapped in a row still compile; a new field is best added at the end. A status of
// 0 or 1 also selects the extra checks made after the run.
struct run_case {
    const char* name;
    std::string cf;                                         // robot.cf
    std::vector<std::pair<std::string, std::string>> files; // more files, written after the experiment's
    std::vector<std::string> removed;                       // files of the experiment taken away
    std::vector<std::string> actions;
    int status;
    std::vector<std::string> messages; // each must appear on stderr
    std::vector<std::string> absent;   // files the run must not have written
};

// Varies the life line alone: with_life("e2 s20 w1") gives exactly avoid_cf, so what such a row
// shows comes from its life line and its files.
std::string with_life(const std::string& life) { return "N1 B2 C2\n8 M L2 F1\nG2 R1 d1 N1\n" + life + "\n\n"; }

TEST(faults_cli, every_run_that_starts_is_sound)
{
    // Finding none of these shows that the refusal came before any output. The names end in S1,
    // and the rows that use the list all run with R1.
    const std::vector<std::string> no_results = {"statS1.fit", "FitP0S1.txt", "G0P0S1.gen", "B1P0S1.gen"};
    // clang-format off
    const run_case cases[] = {
        {"a sound run", avoid_cf, {}, {}, {"evolve"}, 0, {}, {}},
        // population of size 0
        {"no offspring flag", "N1 B2\n8 M L2 F1\nG2 R1 d1 N1\ne2 s20 w1\n\n", {}, {}, {"evolve"}, 1,
         {"Warning: population size 0 (nreprod B2 x noffspring C0): a run needs at least one individual\n"},
         no_results},
        {"no offspring, test", "N1 B2 C0\n8 M L2 F1\nG2 R1 d1 N1\ne2 s20 w1\n\n", {}, {}, {"test"}, 1,
         {"Warning: population size 0"}, {}},
        {"no population", "N0 B2 C2\nG2 R1 d1 N1\ne2 s20 w1\n\n", {}, {}, {"evolve"}, 1,
         {"Warning: no population: npops (N on the general line) is 0"}, no_results},
        // start generation
        {"negative start", "N1 B2 C2\n8 M L2 F1\nG2 g-7 R1 d1 N1\ne2 s20 w1\n\n", {}, {}, {"evolve"}, 1,
         {"Warning: start generation (g) -7: it must be 0 or more and below the number of generations (G) 2\n"},
         no_results},
        {"start at the end", "N1 B2 C2\n8 M L2 F1\nG2 g2 R1 d1 N1\ne2 s20 w1\n\n", {}, {}, {"evolve"}, 1,
         {"Warning: start generation (g) 2"}, no_results},
        {"no generation", "N1 B2 C2\n8 M L2 F1\nG0 R1 d1 N1\ne2 s20 w1\n\n", {}, {}, {"evolve"}, 1,
         {"Warning: number of generations (G) 0: nothing to evolve\n"}, no_results},
        {"every problem is reported", "N1 B2\n8 M L2 F1\nG2 g-7 R1 d1 N0\ne0 s20 w1\n\n", {}, {}, {"evolve"}, 1,
         {"Warning: population size 0", "Warning: start generation (g) -7", "Warning: number of epochs (e) 0",
          "Warning: number of replications (N on the ev line) 0"},
         no_results},
        {"continuing without the saved generation", "N1 B2 C2\n8 M L2 F1\nG4 g1 R1 d1 N1\ne2 s20 w1\n\n", {}, {},
         {"evolve"}, 1,
         {"Warning: cannot open file G1P0S1.gen: continuing from generation 1 (g) needs the genomes saved then\n"},
         {"statS1.fit"}},
        {"last seed past the largest int", "N1 B2 C2\n8 M L2 F1\nG2 R2147483647 d1 N2\ne2 s20 w1\n\n", {}, {},
         {"evolve"}, 1, {"Warning: seed (R) 2147483647 with 2 replications"}, {}},
        {"the largest seed", "N1 B2 C2\n8 M L2 F1\nG2 R2147483647 d1 N1\ne2 s20 w1\n\n", {}, {}, {"evolve"}, 0, {},
         {}},
        // lifetime
        {"no cycle", with_life("e2 s0 w1"), {}, {}, {"test"}, 1, {"Warning: number of cycles (s) 0"}, {}},
        {"no movement step", with_life("e2 s20 L0 w1"), {}, {}, {"evolve"}, 1,
         {"Warning: timelap (L) 0: the robot would never move\n"}, no_results},
        {"no finite noise", with_life("e2 s20 nnan w1"), {}, {}, {"evolve"}, 1,
         {"Warning: the sensor noise (n on the life line) nan"}, no_results},
        // worlds
        {"more than five worlds", with_life("e7 s20 w6"),
         {{"world2.env", box_world}, {"world3.env", box_world}, {"world4.env", box_world},
          {"world5.env", box_world}, {"world6.env", box_world}},
         {}, {"evolve"}, 0,
         {"Warning: number of world cannot exceed 5\nworld1.env: too many worlds <6>, at most 5\n"}, {}},
        {"world file missing", with_life("e2 s20 w2"), {}, {}, {"evolve"}, 1,
         {"Warning: cannot open the environment file world2.env: No such file or directory\n"}, no_results},
        {"first world file missing", avoid_cf, {}, {"world1.env"}, {"test"}, 1,
         {"Warning: cannot open the environment file world1.env: No such file or directory\n",
          "Warning: the environment has not been properly set\n"},
         {}},
        {"world refused", avoid_cf, {{"world1.env", "walls 30\n"}}, {}, {"evolve"}, 1,
         {"Warning: world1.env: too many walls <30>, at most 20\n",
          "Warning: the environment file world1.env was refused when it was read\n"},
         no_results},
        {"reading stopped early", avoid_cf,
         {{"world1.env", "walls 4\n0 0 500 0\n0 0 0 500\n500 0 500 500\n0 500 500 500\n"
                         "rounds 0 radius 0\nsmallrounds 0 radius 0\nEND"}},
         {}, {"evolve"}, 0,
         {"Warning: unable to find END in the world's file\nworld1.env: reading stopped at line 7: "
          "\"smallrounds 0 radius 0\"\n"},
         {}},
        {"start on food that is not there", with_life("e2 s20 o w1"), {}, {}, {"evolve"}, 1,
         {"Warning: start on food (o on the life line): world 1 (world1.env) has neither starting positions nor a "
          "target area to start on\n"},
         no_results},
        {"fixed start without stored positions", with_life("e2 s20 T w1"), {}, {}, {"evolve"}, 0, {}, {}},
        {"alternate walls without their tables", with_life("e2 s20 a w1"), {}, {}, {"evolve"}, 1,
         {"Warning: cannot open file wall1.sam", "Warning: cannot open file wall2.sam"}, no_results},
        // networks
        {"no outputs", "N1 B2 C2\n8 L2 F1\nG2 R1 d1 N1\ne2 s20 w1\n\n", {}, {}, {"evolve"}, 1,
         {"Warning: population 0 has no wheel outputs: its network has 0 output(s)"}, no_results},
        {"gripper without wheels", "N1 B2 C2\n8 h G L2 F6\nG2 R1 d1 N1\ne2 s20 w1\n\n", {}, {}, {"test"}, 1,
         {"Warning: population 0 has a gripper (G) but no wheels (M)"}, {}},
        {"context units without a hidden layer", "N2 B2 C2\n8 e H3 M L2 F10\n8 M L2 F11\nG2 R1 d1 N1\ne2 s20 w1\n\n",
         {}, {}, {"evolve"}, 0, {}, {}},
        // populations and opponents
        {"fitness table beyond the population", "N1 B10 C100 O1100\n8 M L2 F1\nG2 R1 d1 N1\ne1 s5 w1\n\n",
         {{"B1P0S1.gen", genome_file(2100)}}, {}, {"load", "B1P0S1.gen", "test"}, 0, {}, {}},
        {"more epochs than individuals", "N2 B2 C1\n8 M L2 F10\n8 M L2 F11\nG2 R1 d1 N1\ne3 s20 w1\n\n", {}, {},
         {"evolve"}, 1, {"Warning: epoch e meets individual e of the other population, but nepochs (e) 3"},
         no_results},
        {"more epochs than kept opponents", "N2 B2 C2 O1\n8 M L2 F10\n8 M L2 F11\nG3 R1 d1 N1\ne2 s20 w1\n\n", {},
         {}, {"evolve"}, 1, {"Warning: epoch e of a later generation meets the best of an earlier generation"},
         no_results},
        {"hall of fame too small", "N2 B2 C2 O2\n8 M L2 F10\n8 M L2 F11\nG5 R1 d1 N1 M\ne1 s20 w1\n\n", {}, {},
         {"evolve"}, 1, {"Warning: hall of fame (M on the ev line): generation 4"}, no_results},
        {"opponents without best files", "N2 B2 C2 O2\n8 M L2 F10\n8 M L2 F11\nG3 R1 d0 N1\ne2 s20 w1\n\n", {},
         {}, {"evolve"}, 1, {"Warning: the opponents (O) are read back from the B1 files"}, no_results},
        {"co-evolution", pursuit_cf, {}, {}, {"evolve"}, 0, {}, {}},
        // commands
        {"tournament of one population", avoid_cf, {}, {}, {"master"}, 1,
         {"Warning: sorry, I needs two coevolved populations\n"}, {"MasterS1.fit"}},
        {"tournament without genome files", pursuit_cf, {}, {}, {"master"}, 1,
         {"Warning: cannot open file B1P0S1.gen: the tournament plays the best individual of every generation"},
         {"MasterS1.fit", "G0P0S1.gen"}},
        // played as it always was, with a warning
        {"tournament shorter than the population", pursuit_cf, {}, {}, {"evolve", "master"}, 0,
         {"Warning: B1P0S1.gen holds 3 best individuals, but the tournament plays one for each of popsize 4"},
         {}},
        {"best individual without statistics", avoid_cf, {{"empty.fit", ""}}, {}, {"load", "empty.fit", "test-best"},
         1, {"Warning: no generation to choose the best individual of population 0 from"}, {}},
        {"best individual of a shorter run", avoid_cf, {{"short.fit", "0.5 0.2 \n"}}, {},
         {"load", "short.fit", "test-best"}, 0, {}, {}},
        {"serial test in simulation", avoid_cf, {}, {}, {"serial-test"}, 1,
         {"Warning: You should select the real_robot mode first\n"}, {}},
        {"a refused run ends the actions", "N1 B2\n8 M L2 F1\nG2 R1 d1 N1\ne2 s20 w1\n\n", {}, {},
         {"test", "save-params"}, 1, {}, {}},
    };
    // clang-format on
    for (const run_case& c : cases) {
        // The checks below are shared by all rows, so a failure's source position does not tell
        // which row it came from; this adds the row's name.
        SCOPED_TRACE(c.name);
        // Created anew for each row, before anything is written: results left by an earlier evolve
        // would otherwise make the absent check fail. The relative file names used below and
        // dir.path() must mean the same directory.
        scoped_temp_dir dir;
        write_experiment();
        write_file("robot.cf", c.cf);
        // Written after the experiment so that a row's world1.env, such as the one with 30 walls,
        // takes the place of the box.
        for (const auto& f : c.files)
            write_file(f.first, f.second);
        // Comes last, so that a file named here is gone whatever was written before.
        for (const std::string& f : c.removed)
            std::remove(f.c_str());
        // Taken just before the run, as the reference for the check that a refused run left the
        // parameters alone.
        const std::string cf_before = read_file("robot.cf");
        std::vector<std::string> argv = {"tarsimel-run"};
        // The actions are passed on in order, and an action's argument is simply the next element:
        // "load", "B1P0S1.gen", "test".
        argv.insert(argv.end(), c.actions.begin(), c.actions.end());
        run_result r = run_program(argv, dir.path());
        // The checks are EXPECT rather than ASSERT, so one failing row does not keep the later
        // ones from running.
        EXPECT_EQ(r.status, c.status) << r.err;
        // A message may appear anywhere in stderr and in any order, so a row can give just the
        // beginning of a warning. The row with several faults needs all four of its messages,
        // which shows that checking does not stop at the first.
        for (const std::string& m : c.messages)
            EXPECT_NE(r.err.find(m), std::string::npos) << "missing: " << m << "\nin: " << r.err;
        for (const std::string& f : c.absent)
            EXPECT_FALSE(file_exists(f)) << f;
        // Warnings are allowed in a run that succeeds, as with six worlds cut to five; only a line
        // with "Error:" is not.
        if (c.status == 0) {
            EXPECT_EQ(r.err.find("Error:"), std::string::npos) << r.err;
        }
        // the action after a refused one is not performed
        if (c.status == 1) {
            // This matters most for the row that asks for "test" and then "save-params": the
            // refused test must end the list before the parameters are saved. The other refused
            // rows must leave robot.cf as it was too.
            EXPECT_EQ(read_file("robot.cf"), cf_before);
        }
    }
}

} // namespace
