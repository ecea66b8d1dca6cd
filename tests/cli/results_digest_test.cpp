// Pinned results: a handful of small fixed evolutions run by tarsimel-run,
// every file they write compared with a digest taken when the results were
// known good. A change that makes the cycle faster, reads files differently
// or reorders a computation must leave every one of them as it is; a change
// that means to alter results updates the digests in the same commit and
// says why.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run_record.h"
#include "support/support.h"
#include "world/table_model.h"
#include "world/tables.h"

namespace fs = std::filesystem;

namespace {

// FNV-1a, 64 bits: enough to tell two result files apart.
uint64_t digest_of(const std::string& bytes)
{
    uint64_t h = 1469598103934665603ull;
    // Taken as unsigned char, a byte of 0x80 or more enters the xor as 128 to 255. A plain char
    // may be signed, and sign extension would then flip the upper 56 bits of h as well.
    for (unsigned char c : bytes) {
        h ^= c;
        // Unsigned arithmetic wraps modulo 2^64, which the hash relies on. The xor comes before
        // the multiplication, and swapping the two would change the digests.
        h *= 1099511628211ull;
    }
    return h;
}

// Fixed-width text form of a digest, the form in which the pinned digests are written and
// compared.
std::string hex(uint64_t v)
{
    // Sixteen hex digits, four bits each, and the terminating null.
    char text[17];
    // The zero padding keeps leading zeros, so that a digest such as 024c8008e657850e still
    // matches its pinned text. The cast is there because uint64_t may be unsigned long, while %llx
    // takes unsigned long long.
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

// One expected result file. The size adds little to the digest as a check, but in a failure it
// shows at once whether the file changed length or only content.
struct pinned_file {
    const char* name;
    size_t size;
    const char* digest;
};

// One evolution with its inputs and its expected output. The text is held by pointer and not
// owned, so whatever it points to must outlive the run.
struct pinned_run {
    const char* name;
    const char* cf;
    // Position gives the file number: the first element is written as world1.env, the second as
    // world2.env.
    std::vector<const char*> worlds; // world1.env, world2.env, ...
    bool master;                     // a master tournament after the evolution
    // Picks the stats file that is loaded for the trace, so it has to be a seed the run really
    // has. The run with seeds 7, 8 and 9 uses 9, which loads statS9.fit, and best.csv depends on
    // that choice.
    int last_seed;                   // the best of this seed's run is traced
    // The list must be complete: a file written but not named here fails the test just as a
    // missing one does.
    std::vector<pinned_file> files;  // every file the run writes
};

// A box of four walls and what goes in it, in the environment file format.
std::string box(int size, const std::string& rest)
{
    // size is a whole number and the ".0" is added as text. For 500 the first wall reads "0.0 0.0
    // 500.0 0.0", the side from one corner to the next. rest must end in a newline, because END
    // follows it directly.
    std::ostringstream s;
    s << "walls 4\n0.0 0.0 " << size << ".0 0.0\n0.0 0.0 0.0 " << size << ".0\n"
      << size << ".0 0.0 " << size << ".0 " << size << ".0\n0.0 " << size << ".0 " << size << ".0 " << size << ".0\n"
      << rest << "END";
    return s.str();
}

// Sections with nothing in them are still written, with a count of 0. In the sections that are
// filled, the count is followed by that many lines.
const std::string empty_rest =
    "rounds 0 radius 0.0\nsrounds 0 radius 0.0\nfoodzones 0\nlights 0\nstarts 0\nlandmarks 0\n";
const std::string rounds_rest =
    "rounds 3 radius 27.5\n150.0 150.0\n350.0 200.0\n220.0 360.0\n"
    "srounds 0 radius 0.0\nfoodzones 0\nlights 0\nstarts 0\nlandmarks 0\n";
const std::string two_rounds_rest =
    "rounds 2 radius 27.5\n180.0 180.0\n320.0 320.0\n"
    "srounds 0 radius 0.0\nfoodzones 0\nlights 0\nstarts 0\nlandmarks 0\n";
// The light stands at the centre of the food zone, both at 420.0 420.0.
const std::string homing_rest =
    "rounds 0 radius 0.0\nsrounds 0 radius 0.0\nfoodzones 1\n420.0 420.0 50.0\n"
    "lights 1\n420.0 420.0\nstarts 0\nlandmarks 0\n";
// Five small rounds, four in a square and one at its centre, with the food zone off to one side
// near a corner.
const std::string cleaning_rest =
    "rounds 0 radius 0.0\nsrounds 5 radius 12.5\n150.0 150.0\n350.0 150.0\n"
    "250.0 250.0\n150.0 350.0\n350.0 350.0\nfoodzones 1\n80.0 420.0 50.0\n"
    "lights 0\nstarts 0\nlandmarks 0\n";
// Has at least one entry in every section, which none of the other worlds has.
const std::string camera_rest1 =
    "rounds 1 radius 20.0\n300.0 300.0\nsrounds 2 radius 12.5\n100.0 380.0\n"
    "380.0 100.0\nfoodzones 1\n250.0 250.0 40.0\nlights 1\n50.0 450.0\n"
    "starts 2\n250.0 100.0 90.0\n100.0 250.0 0.0\n"
    "landmarks 3\n250.0 480.0 30.0 0.0 0.8\n20.0 250.0 40.0 2.0 0.5\n"
    "250.0 20.0 40.0 1.0 0.3\n";
// Goes into the box of 400, not 500, so the light at 400.0 400.0 stands exactly in a corner.
// Coordinates added here have to fit the smaller box.
const std::string camera_rest2 =
    "rounds 2 radius 25.0\n120.0 120.0\n300.0 200.0\nsrounds 1 radius 12.5\n"
    "200.0 320.0\nfoodzones 0\nlights 2\n400.0 400.0\n50.0 50.0\nstarts 0\n"
    "landmarks 1\n200.0 390.0 25.0 0.0 1.0\n";

std::vector<pinned_run> pinned_runs()
{
    // Static because the runs returned below keep c_str() pointers into these strings, which would
    // dangle after the return if the array were an ordinary local. The runs pick their worlds by
    // index, so a new world belongs at the end.
    static const std::string worlds[] = {
        box(500, empty_rest),  box(500, rounds_rest),   box(600, empty_rest),   box(500, two_rounds_rest),
        box(500, homing_rest), box(500, cleaning_rest), box(500, camera_rest1), box(400, camera_rest2),
    };
    return {
        {"one_robot",
         "N1 B4 C5\n8 M L2 F1\nG4 R1 N1\ne2 s200\n\n",
         {worlds[0].c_str()},
         false,
         1,
         {
             {"B1P0S1.gen", 991, "14b8ec8c8f65fa9d"},
             {"FitP0S1.txt", 404, "5dc2ac2b2f3cb6ff"},
             {"G0P0S1.gen", 4931, "d44b03dfb1eba7f0"},
             {"G3P0S1.gen", 4985, "2cbe483ae0a046cd"},
             {"best.csv", 58462, "075f7a56e049316d"},
             {"statS1.fit", 52, "a9a2e907f7214c2d"},
         }},
        {"hidden_layer_rounds_replications",
         "N1 B4 C5\n8 M L3 H4 F1\nG3 R7 d2 N3\ne2 s150 L2 C\n\n",
         {worlds[1].c_str()},
         false,
         9,
         {
             {"B1P0S7.gen", 1103, "ca04a83af84054ee"}, {"B1P0S8.gen", 1134, "702e5c995a42c853"},
             {"B1P0S9.gen", 1127, "5df368417303834e"}, {"B2P0S7.gen", 1114, "f62cedcd05c3ae85"},
             {"B2P0S8.gen", 1133, "3c351900e3092e55"}, {"B2P0S9.gen", 1141, "d27c031e5c9ad0fe"},
             {"FitP0S7.txt", 303, "a5b0713cd545cea2"}, {"FitP0S8.txt", 303, "599a50cdc63898a7"},
             {"FitP0S9.txt", 303, "bbab64ce3d2b3806"}, {"G0P0S7.gen", 7520, "05da9319c1634238"},
             {"G0P0S8.gen", 7560, "c66807463608469a"}, {"G0P0S9.gen", 7527, "6ce7072b86654df8"},
             {"G2P0S7.gen", 7383, "e410a56c3ef2b276"}, {"G2P0S8.gen", 7577, "acd7868206dbb13b"},
             {"G2P0S9.gen", 7560, "9ea4e2492007ad9f"}, {"best.csv", 43160, "cf56df4b1afcceb8"},
             {"stat.fit", 39, "d5755ec26bde57e6"},     {"statS7.fit", 39, "c116e7c72bb35759"},
             {"statS8.fit", 39, "315e11abd128b420"},   {"statS9.fit", 39, "0419b88152cd654c"},
         }},
        {"coevolution",
         "N2 B3 C3 O3\n8 l o M L3 H4 F10\n8 l o M L3 H4 F11\nG6 R1 N1\ne3 s100 c f\n\n",
         {worlds[2].c_str()},
         true,
         1,
         {
             {"B1P0S1.gen", 3089, "024c8008e657850e"},
             {"B1P1S1.gen", 3113, "dd833927a3bc4b7b"},
             {"FitP0S1.txt", 276, "ccc19b52a50236a7"},
             {"FitP1S1.txt", 276, "7f505f3f4f1826b9"},
             {"G0P0S1.gen", 4635, "a3cb56448de86bbd"},
             {"G0P1S1.gen", 4680, "58b5f6b8587c8d3b"},
             {"G5P0S1.gen", 4619, "18884c7e87a888f1"},
             {"G5P1S1.gen", 4679, "adecfb098838671b"},
             {"MasterS1.fit", 189, "2dde041407c93a6b"},
             {"best.csv", 105781, "4b38c2f344d2cc9e"},
             {"masterP0S1.map", 418, "72b231ef39a1c45b"},
             {"masterP1S1.map", 418, "89b99e7c31777c8f"},
             {"statS1.fit", 150, "0fc8cd9e2dfe411a"},
         }},
        {"hebbian",
         "N1 B4 C5\n8 M L3 H4 W F1\nG3 R1 N1\ne2 s150\n\n",
         {worlds[3].c_str()},
         false,
         1,
         {
             {"B1P0S1.gen", 1122, "a333012df0179e14"},
             {"FitP0S1.txt", 303, "bba2a4dc2014ac93"},
             {"G0P0S1.gen", 7523, "aa4bb773b8cdc8a4"},
             {"G2P0S1.gen", 7507, "4e153a91470e8089"},
             {"best.csv", 46483, "6b78ec72abc4681a"},
             {"statS1.fit", 39, "1eec5ca72804ac72"},
         }},
        {"autoteach",
         "N1 B4 C5\n8 M L3 H4 A F1\nG3 R1 N1\ne2 s150 E50\n\n",
         {worlds[3].c_str()},
         false,
         1,
         {
             {"0.err", 4270, "2f16ca19683512e2"},
             {"B1P0S1.gen", 2186, "919f126cce79159b"},
             {"FitP0S1.txt", 303, "7fe132a4e90ed9f5"},
             {"G0P0S1.gen", 14584, "f0182f58c42d1f3e"},
             {"G2P0S1.gen", 14615, "c4f6cf8202823ecd"},
             {"best.csv", 45918, "31a68e930021ead6"},
             {"statS1.fit", 39, "0696a9617d1b3dbf"},
         }},
        {"homing_noise",
         "N1 B4 C5\n8 l b n M L3 H4 F7\nG3 R2 N1\ne2 s150 n0.05\n\n",
         {worlds[4].c_str()},
         false,
         2,
         {
             {"B1P0S2.gen", 1677, "e946424fb3dd8b8a"},
             {"FitP0S2.txt", 303, "ea3ddb245a0028b0"},
             {"G0P0S2.gen", 11070, "021f038e7b1e2572"},
             {"G2P0S2.gen", 11172, "d7c4186dc0029efc"},
             {"best.csv", 60848, "a9caf182c3fb647d"},
             {"statS2.fit", 39, "b811150f5cfa8b69"},
         }},
        {"cleaning_gripper",
         "N1 B4 C5\n8 h G M L3 H6 F6\nG3 R1 N1\ne2 s200 A\n\n",
         {worlds[5].c_str()},
         false,
         1,
         {
             {"B1P0S1.gen", 1603, "be5760a8b7a0d621"},
             {"FitP0S1.txt", 303, "bd11f67adb43722e"},
             {"G0P0S1.gen", 10580, "042b2def1540cf3f"},
             {"G2P0S1.gen", 10635, "b468546ecf5db0f9"},
             {"best.csv", 66047, "147388e8fb0f7bd2"},
             {"statS1.fit", 39, "1097915e44efb77e"},
         }},
        {"camera_two_worlds",
         "N1 B4 C5\n6 p g8 q120 c m e M D L3 H4 P1 F1\nG4 R3 N1\ne3 s120 T a w2\n\n",
         {worlds[6].c_str(), worlds[7].c_str()},
         false,
         3,
         {
             {"B1P0S3.gen", 6321, "a37b9c8520628074"},
             {"FitP0S3.txt", 404, "3f537a245f397d3e"},
             {"G0P0S3.gen", 31720, "bfdc2ef6892fbd39"},
             {"G3P0S3.gen", 31676, "40888e49637f3959"},
             {"best.csv", 88164, "74a72db0525ef21a"},
             {"statS3.fit", 52, "884a5788d3b25413"},
         }},
    };
}

// The tables the generator writes, made here from the model.
void write_tables(const std::string& dir)
{
    auto tables = std::make_unique<sample_tables>();
    // Fills the whole set at once. The wall table is then saved as wall.sam before it is used
    // again below.
    fill_model_tables(*tables);
    save_sample_table((dir + "/wall.sam").c_str(), tables->wall);
    save_sample_table((dir + "/round.sam").c_str(), tables->obst);
    save_sample_table((dir + "/small.sam").c_str(), tables->sobst);
    save_sample_table((dir + "/light.sam").c_str(), tables->light);
    // Overwrites the wall table in place, so wall.sam must already be on disk. The same table
    // serves once more for wall2.sam, and each fill has to be followed by its own save.
    fill_ir_table(tables->wall, ir_dark_wall);
    save_sample_table((dir + "/wall1.sam").c_str(), tables->wall);
    fill_ir_table(tables->wall, ir_bright_wall);
    save_sample_table((dir + "/wall2.sam").c_str(), tables->wall);
    save_motor_table((dir + "/motor.sam").c_str(), tables->motor);
}

// Bare file names, without the directory and without descending into subdirectories. The set puts
// them in a fixed order, which directory_iterator does not promise.
std::set<std::string> names_in(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(results_digest, every_result_file_of_the_pinned_runs_is_unchanged)
{
    for (const pinned_run& run : pinned_runs()) {
        SCOPED_TRACE(run.name);
        // A new directory for each run, so that files left by one are not taken for results of the
        // next.
        scoped_temp_dir dir;
        write_tables(dir.path());
        write_file(dir.path() + "/robot.cf", run.cf);
        for (size_t k = 0; k < run.worlds.size(); ++k)
            write_file(dir.path() + "/world" + std::to_string(k + 1) + ".env", run.worlds[k]);
        // Snapshot of the inputs with their content. It has to come after the last input is
        // written and before the program starts, as anything not in it counts as a result.
        std::map<std::string, std::string> inputs;
        for (const std::string& name : names_in(dir.path()))
            inputs[name] = read_file(dir.path() + "/" + name);

        // the evolution, then every cycle of its best individual traced
        std::vector<std::string> argv{"tarsimel-run", "evolve"};
        // The tournament must come between the evolution and the load, since the actions are given
        // in the order they are to happen.
        if (run.master)
            argv.push_back("master");
        const std::string stats = "statS" + std::to_string(run.last_seed) + ".fit";
        argv.insert(argv.end(), {"load", stats, "test-best", "--trace", "best.csv"});
        run_result r = run_program(argv, dir.path());
        // A failed run ends the whole test here, as comparing its incomplete files would only hide
        // the error text.
        ASSERT_EQ(r.status, 0) << r.err;

        std::map<std::string, std::string> written;
        // every file written, and any input the run rewrote; the checkpoints
        // are the run's state, not its results (their own tests check
        // them), and the run records no results (they hold times and the
        // host)
        for (const std::string& name : names_in(dir.path())) {
            // rfind with position 0 can match only at the start of the name, so this is a prefix
            // test: ckptS1.txt is skipped.
            if (name.rfind("ckptS", 0) == 0 || is_record_name(name))
                continue;
            std::string bytes = read_file(dir.path() + "/" + name);
            auto in = inputs.find(name);
            // An input with unchanged content is left out. One that was rewritten is kept and
            // fails the comparison, because no pinned list names an input.
            if (in == inputs.end() || in->second != bytes)
                written[name] = bytes;
        }

        std::map<std::string, std::string> expected;
        // Size and digest are joined into one string, such as "52 a9a2e907f7214c2d", so that a
        // single map comparison covers both.
        for (const pinned_file& f : run.files)
            expected[f.name] = std::to_string(f.size) + " " + f.digest;
        std::map<std::string, std::string> actual;
        std::ostringstream table;
        for (const auto& [name, bytes] : written) {
            actual[name] = std::to_string(bytes.size()) + " " + hex(digest_of(bytes));
            // Each line has the form of an entry in pinned_runs, so after an intended change the
            // printed table can be pasted over the old list.
            table << "             {\"" << name << "\", " << bytes.size() << ", \"" << hex(digest_of(bytes))
                  << "\"},\n";
        }
        // Comparing whole maps catches missing, extra and changed files together. EXPECT lets the
        // loop go on, so one pass prints the new tables of all runs that differ.
        EXPECT_EQ(actual, expected) << "the files written now:\n" << table.str();
    }
}

} // namespace
