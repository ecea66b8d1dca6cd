#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <thread>

#include "cli/run_record.h"
#include "support/support.h"

namespace fs = std::filesystem;

namespace {

using file_set = std::map<std::string, std::string>;

// Every file of a directory but the run records, whose times and command
// lines differ from run to run.
file_set files_of(const std::string& dir)
{
    file_set files;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file() && !is_record_name(entry.path().filename().string()))
            files[entry.path().filename().string()] = read_file(entry.path().string());
    return files;
}

// An experiment directory: an example's configuration and worlds, its
// tables from the generator, and the configuration lines edited.
class experiment_dir {
public:
    experiment_dir(const std::string& example, const std::vector<std::pair<std::string, std::string>>& edits)
    {
        char tmpl[] = "/tmp/tarsimel-reps-XXXXXX";
        path_ = mkdtemp(tmpl);
        const std::string from = std::string(TARSIMEL_EXAMPLES) + "/" + example;
        for (const auto& entry : fs::directory_iterator(from)) {
            const std::string name = entry.path().filename().string();
            if (name == "robot.cf" || entry.path().extension() == ".env")
                fs::copy_file(entry.path(), path_ + "/" + name);
        }
        run_result t = run_program({"tarsimel-tables", path_});
        EXPECT_EQ(t.status, 0) << t.err;
        std::string cf = read_file(file("robot.cf"));
        for (const auto& e : edits)
            cf = std::regex_replace(cf, std::regex(e.first), e.second);
        write_file(file("robot.cf"), cf);
    }
    // A copy of this directory as it is now.
    experiment_dir(const experiment_dir& other, const std::string&)
    {
        char tmpl[] = "/tmp/tarsimel-reps-XXXXXX";
        path_ = mkdtemp(tmpl);
        fs::copy(other.path_, path_, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    ~experiment_dir()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    experiment_dir(const experiment_dir&) = delete;
    experiment_dir& operator=(const experiment_dir&) = delete;
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

    run_result run(std::vector<std::string> args) const
    {
        args.insert(args.begin(), {"tarsimel-run", "-C", path_});
        return run_program(args);
    }

private:
    std::string path_;
};

// The same experiment run in sequence, with --jobs 1, 2 and 8, and one
// --replication K at a time followed by merge-stats: every file must be the
// sequential run's, byte for byte. A master tournament plays on from the
// state its process is in, so after the replications of a cluster it is run
// as a command of its own, and compared with a sequential evolve followed by
// a master of its own.
void expect_same_every_way(const experiment_dir& base, int nreplications, bool tournament)
{
    std::vector<std::string> sequential = {"evolve"};
    if (tournament)
        sequential.push_back("master");

    experiment_dir reference(base, "copy");
    run_result r = reference.run(sequential);
    ASSERT_EQ(r.status, 0) << r.err;
    const file_set expected = files_of(reference.path());
    ASSERT_TRUE(expected.count("stat.fit")) << r.err;
    if (tournament) {
        ASSERT_TRUE(expected.count("master.fit"));
    }

    for (const char* jobs : {"1", "2", "8"}) {
        experiment_dir d(base, "copy");
        std::vector<std::string> args = {"evolve", "--jobs", jobs};
        if (tournament)
            args.push_back("master");
        run_result j = d.run(args);
        ASSERT_EQ(j.status, 0) << j.err;
        EXPECT_TRUE(files_of(d.path()) == expected) << "--jobs " << jobs;
    }

    file_set apart = expected;
    if (tournament) {
        experiment_dir two(base, "copy");
        ASSERT_EQ(two.run({"evolve"}).status, 0);
        run_result m = two.run({"master"});
        ASSERT_EQ(m.status, 0) << m.err;
        apart = files_of(two.path());
    }
    experiment_dir d(base, "copy");
    for (int k = nreplications - 1; k >= 0; --k) {
        run_result one = d.run({"evolve", "--replication", std::to_string(k)});
        ASSERT_EQ(one.status, 0) << one.err;
        EXPECT_FALSE(file_exists(d.file("stat.fit")));
    }
    std::vector<std::string> merge = {"merge-stats"};
    if (tournament)
        merge.push_back("master");
    run_result m = d.run(merge);
    ASSERT_EQ(m.status, 0) << m.err;
    // The same files, and besides them only the exact statistics that
    // merge-stats read, one per seed.
    file_set merged = files_of(d.path());
    for (const auto& f : apart)
        EXPECT_TRUE(merged.count(f.first) && merged.at(f.first) == f.second) << f.first << " after merge-stats";
    int exact = 0;
    for (const auto& f : merged)
        if (!apart.count(f.first)) {
            EXPECT_TRUE(std::regex_match(f.first, std::regex("statS[0-9]+\\.exact"))) << f.first;
            ++exact;
        }
    EXPECT_EQ(exact, nreplications);
}

const std::string gen_line = "G[0-9]+ ";
const std::string reps = "\\bN1 P";

TEST(replications_cli, identical_in_sequence_side_by_side_and_one_by_one)
{
    struct scenario {
        const char* name;
        const char* example;
        std::vector<std::pair<std::string, std::string>> edits;
        int nreplications;
        bool tournament;
    };
    // clang-format off
    const std::vector<scenario> scenarios = {
        {"obstacle avoidance", "avoid", {{"B20", "B6"}, {gen_line, "G4 "}, {reps, "N3 P"}}, 3, false},
        {"Hebbian learning", "hebbian", {{"B20", "B6"}, {gen_line, "G3 "}, {reps, "N3 P"}}, 3, false},
        {"auto-teaching, no error file", "autoteach",
         {{"B20", "B6"}, {gen_line, "G3 "}, {reps, "N3 P"}, {"\\bE[0-9]+", "E0"}}, 3, false},
        {"gripper", "cleaning", {{"B20", "B4"}, {gen_line, "G3 "}, {reps, "N2 P"}, {"s600", "s200"}}, 2, false},
        {"co-evolution and master tournaments", "pursuit",
         {{"N2 B10 d0 C5", "N2 B2 d0 C3"}, {gen_line, "G8 "}, {reps, "N3 P"}, {"s300", "s150"}}, 3, true},
    };
    // clang-format on
    for (const scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        experiment_dir base(s.example, s.edits);
        expect_same_every_way(base, s.nreplications, s.tournament);
    }
}

// With two worlds the world in use moves on every epoch and carries over
// from one replication to the next: with 45 epochs per replication seed 2
// starts in world 2. Side by side and alone, each replication still starts
// in the world the run in sequence reaches.
TEST(replications_cli, two_worlds_carry_over_between_replications)
{
    experiment_dir base(
        "avoid", {{"B20 d0 C5", "B5 d0 C5"}, {gen_line, "G3 "}, {reps, "N3 P"}, {"\\be2 ", "e3 "}, {"\\bw1", "w2"}});
    std::string world2 =
        std::regex_replace(read_file(base.file("world1.env")), std::regex("150\\.0 150\\.0"), "100.0 300.0");
    write_file(base.file("world2.env"), world2);
    expect_same_every_way(base, 3, false);

    // Seed 2 as the first and only replication starts in world 1: other
    // files than those of seed 2 in the run of seeds 1 to 3.
    experiment_dir all(base, "copy"), alone(base, "copy");
    ASSERT_EQ(all.run({"evolve"}).status, 0);
    std::string cf = std::regex_replace(read_file(alone.file("robot.cf")), std::regex("\\bN3 P"), "N1 P");
    cf = std::regex_replace(cf, std::regex("\\bR1 "), "R2 ");
    write_file(alone.file("robot.cf"), cf);
    ASSERT_EQ(alone.run({"evolve"}).status, 0);
    EXPECT_NE(read_file(alone.file("FitP0S2.txt")), read_file(all.file("FitP0S2.txt")));
}

// A run continued from a saved generation extends each seed's files; the
// averages still come out the same every way.
TEST(replications_cli, continued_from_a_saved_generation)
{
    experiment_dir base("avoid", {{"B20 d0 C5", "B4 d0 C5"}, {gen_line, "G3 "}, {reps, "N2 P"}, {"\\bd1 ", "d0 "}});
    ASSERT_EQ(base.run({"evolve"}).status, 0);
    std::string cf = std::regex_replace(read_file(base.file("robot.cf")), std::regex("G3 g0 "), "G5 g2 ");
    write_file(base.file("robot.cf"), cf);
    fs::remove(base.file("stat.fit"));
    expect_same_every_way(base, 2, false);
}

TEST(replications_cli, refusals_and_usage)
{
    // Every seed appends its teaching error to 0.err: neither side by side
    // nor one by one.
    experiment_dir teach("autoteach", {{"B20", "B4"}, {gen_line, "G2 "}, {reps, "N2 P"}, {"\\bE[0-9]+", "E10"}});
    struct refusal {
        std::vector<std::string> args;
        const char* says;
    };
    const std::vector<refusal> refusals = {
        {{"evolve", "--jobs", "2"}, "0.err"},
        {{"evolve", "--replication", "1"}, "0.err"},
        {{"evolve", "--replication", "2"}, "there is no replication 2"},
    };
    for (const refusal& f : refusals) {
        run_result r = teach.run(f.args);
        EXPECT_EQ(r.status, 1) << f.args[1] << "\n" << r.err;
        EXPECT_NE(r.err.find(f.says), std::string::npos) << r.err;
        EXPECT_FALSE(file_exists(teach.file("statS1.fit")));
        EXPECT_FALSE(file_exists(teach.file("0.err")));
    }
    // One after another they may run.
    run_result seq = teach.run({"evolve", "--jobs", "1"});
    EXPECT_EQ(seq.status, 0) << seq.err;
    EXPECT_TRUE(file_exists(teach.file("0.err")));

    for (const auto& args : std::vector<std::vector<std::string>>{{"evolve", "--jobs"},
                                                                  {"evolve", "--jobs", "x"},
                                                                  {"evolve", "--replication", "-1"},
                                                                  {"master", "--replication", "0"},
                                                                  {"evolve", "--jobs", "2", "--png", "p"}}) {
        run_result r = teach.run(args);
        EXPECT_EQ(r.status, 2) << r.err;
    }
}

TEST(replications_cli, merge_stats_refuses_missing_and_short_files)
{
    experiment_dir d("avoid", {{"B20", "B4"}, {gen_line, "G3 "}, {reps, "N3 P"}});
    ASSERT_EQ(d.run({"evolve", "--replication", "0"}).status, 0);
    ASSERT_EQ(d.run({"evolve", "--replication", "2"}).status, 0);
    // A replication alone minds only its own seed's files.
    run_result again = d.run({"evolve", "--replication", "2"});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("evolve would overwrite B1P0S3.gen"), std::string::npos) << again.err;
    run_result over = d.run({"--overwrite", "evolve", "--replication", "2"});
    EXPECT_EQ(over.status, 0) << over.err;
    EXPECT_NE(
        over.err.find("files written: B1P0S3.gen FitP0S3.txt G0P0S3.gen G2P0S3.gen ckptS3.txt statS3.exact statS3.fit"),
        std::string::npos)
        << over.err;

    run_result missing = d.run({"merge-stats"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("statS2.exact: missing"), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("evolve --replication 1"), std::string::npos) << missing.err;
    EXPECT_FALSE(file_exists(d.file("stat.fit")));

    ASSERT_EQ(d.run({"evolve", "--replication", "1"}).status, 0);
    // The seed, the parameters, the generations and one row of three.
    std::vector<std::string> lines = lines_of(read_file(d.file("statS3.exact")));
    write_file(d.file("statS3.exact"), lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n" + lines[3] + "\n");
    run_result shorter = d.run({"merge-stats"});
    EXPECT_EQ(shorter.status, 1);
    EXPECT_NE(shorter.err.find("statS3.exact: short"), std::string::npos) << shorter.err;
    EXPECT_FALSE(file_exists(d.file("stat.fit")));

    // A file of another experiment (more generations) is named too.
    std::string cf = std::regex_replace(read_file(d.file("robot.cf")), std::regex("G3 "), "G4 ");
    write_file(d.file("robot.cf"), cf);
    run_result other = d.run({"merge-stats"});
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.err.find("statS1.exact: holds generations 0 to 2"), std::string::npos) << other.err;
}

// The exact statistics name their seed and the parameters they were made
// with: a file copied under another seed's name, one of an experiment with
// other parameters and one of an earlier version are each refused by name.
// What shapes no statistics (the display) may differ.
TEST(replications_cli, merge_stats_refuses_foreign_files)
{
    experiment_dir d("avoid", {{"B20", "B4"}, {gen_line, "G3 "}, {reps, "N3 P"}});
    for (const char* k : {"0", "1", "2"})
        ASSERT_EQ(d.run({"evolve", "--replication", k}).status, 0);
    const std::string seed2 = read_file(d.file("statS2.exact"));
    const std::string seed3 = read_file(d.file("statS3.exact"));
    std::vector<std::string> lines = lines_of(seed3);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "seed 3");
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("params [0-9a-f]{16}"))) << lines[1];
    EXPECT_EQ(lines[2], "0 3 2");
    std::string old_format;
    for (size_t k = 2; k < lines.size(); ++k)
        old_format += lines[k] + "\n";

    struct foreign {
        const char* name;
        std::string file, text;           // written over the good file first
        std::vector<std::string> options; // before merge-stats
        const char* says;
    };
    // clang-format off
    const std::vector<foreign> cases = {
        {"another seed's file", "statS2.exact", read_file(d.file("statS1.exact")), {},
         "statS2.exact: holds the statistics of seed 1, not of seed 2"},
        {"another mutation rate", "", "", {"--set", "mutation=5"}, "statS1.exact: made with other parameters"},
        {"an earlier version", "statS3.exact", old_format, {},
         "statS3.exact: written by an earlier version, without the seed and parameters it was made with"},
    };
    // clang-format on
    for (const foreign& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.file.empty())
            write_file(d.file(c.file), c.text);
        std::vector<std::string> args = c.options;
        args.push_back("merge-stats");
        run_result r = d.run(args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(file_exists(d.file("stat.fit")));
        write_file(d.file("statS2.exact"), seed2);
        write_file(d.file("statS3.exact"), seed3);
    }
    run_result r = d.run({"--set", "pause=5", "--set", "savebest=2", "merge-stats"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(file_exists(d.file("stat.fit")));
}

// A rerun with --overwrite removes what it replaces before it writes, so
// one stopped at once leaves nothing of the earlier run to be taken for
// its own (an exact file merge-stats would merge, a stat.fit), and a file
// the earlier run appended to starts empty.
TEST(replications_cli, a_rerun_removes_what_it_replaces_first)
{
    struct rerun {
        const char* name;
        const char* example;
        std::vector<std::pair<std::string, std::string>> edits;
        std::vector<std::vector<std::string>> earlier;
        std::vector<std::string> args; // made long, and stopped once the file is gone
        const char* gone;
    };
    const std::vector<std::pair<std::string, std::string>> avoid = {{"B20", "B4"}, {gen_line, "G3 "}, {reps, "N3 P"}};
    // clang-format off
    const std::vector<rerun> reruns = {
        {"a replication alone", "avoid", avoid,
         {{"evolve", "--replication", "0"}, {"evolve", "--replication", "1"}, {"evolve", "--replication", "2"}},
         {"--set", "ngenerations=1000", "evolve", "--replication", "1"}, "statS2.exact"},
        {"every replication", "avoid", avoid, {{"evolve"}}, {"--set", "ngenerations=1000", "evolve"}, "stat.fit"},
        {"a tournament", "pursuit", {{"N2 B10 d0 C5", "N2 B2 d0 C3"}, {gen_line, "G2 "}, {reps, "N2 P"}, {"s300", "s50"}},
         {{"evolve"}, {"master"}}, {"--set", "nsweeps=100000", "master"}, "master.fit"},
    };
    // clang-format on
    for (const rerun& c : reruns) {
        SCOPED_TRACE(c.name);
        experiment_dir d(c.example, c.edits);
        for (const auto& args : c.earlier)
            ASSERT_EQ(d.run(args).status, 0);
        ASSERT_TRUE(file_exists(d.file(c.gone)));
        std::vector<std::string> args = {"tarsimel-run", "-C", d.path(), "--overwrite"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        int pid = spawn_program(args);
        for (int k = 0; k < 400 && file_exists(d.file(c.gone)); ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        kill(pid, SIGTERM);
        EXPECT_EQ(wait_status(pid), 0);
        EXPECT_FALSE(file_exists(d.file(c.gone)));
        // merge-stats finds nothing of the replaced run to merge.
        if (c.args.back() != "master") {
            run_result m = d.run({"merge-stats"});
            EXPECT_EQ(m.status, 1) << m.err;
            EXPECT_FALSE(file_exists(d.file("stat.fit")));
        }
    }

    // Auto-teaching appends its errors to 0.err: a rerun's file is the
    // fresh run's, not the earlier one's with the rerun's after it.
    experiment_dir teach("autoteach", {{"B20", "B4"}, {gen_line, "G2 "}, {reps, "N1 P"}, {"\\bE[0-9]+", "E10"}});
    ASSERT_EQ(teach.run({"evolve"}).status, 0);
    const std::string fresh = read_file(teach.file("0.err"));
    ASSERT_FALSE(fresh.empty());
    run_result again = teach.run({"--overwrite", "evolve"});
    ASSERT_EQ(again.status, 0) << again.err;
    const std::string rerun = read_file(teach.file("0.err"));
    EXPECT_EQ(line_count(rerun), line_count(fresh));
    EXPECT_TRUE(rerun == fresh);
}

// The lock files of the directory, which every run removes when it ends.
std::vector<std::string> lock_files_of(const experiment_dir& d)
{
    std::vector<std::string> found;
    for (const std::string& name : entry_names(d.path()))
        if (name.rfind(".lock", 0) == 0)
            found.push_back(name);
    return found;
}

// A run going on holds its directory: a second one there is refused,
// naming the first's process, before it writes or removes anything (even
// with --overwrite), while a replication of another seed runs beside a
// replication alone. A run stopped or killed leaves the directory free.
TEST(replications_cli, a_run_going_on_keeps_a_second_one_out)
{
    struct second_run {
        std::vector<std::string> first;
        std::vector<int> seeds; // written by the first once it runs
        std::vector<std::string> second;
        bool refused;
    };
    const std::vector<second_run> runs = {
        {{"evolve"}, {1}, {"--overwrite", "evolve"}, true},
        {{"evolve", "--jobs", "2"}, {1, 2}, {"--overwrite", "evolve", "--replication", "2"}, true},
        {{"evolve"}, {1}, {"merge-stats"}, true},
        {{"evolve", "--replication", "0"}, {1}, {"--overwrite", "evolve", "--replication", "0"}, true},
        {{"evolve", "--replication", "0"}, {1}, {"--overwrite", "evolve"}, true},
        {{"evolve", "--replication", "0"}, {1}, {"merge-stats"}, true},
        {{"evolve", "--replication", "0"}, {1}, {"evolve", "--replication", "1"}, false},
    };
    for (const second_run& run : runs) {
        SCOPED_TRACE(run.first.back() + " then " + run.second.back());
        experiment_dir d("avoid", {{gen_line, "G1000 "}, {reps, "N3 P"}});
        std::vector<std::string> args = {"tarsimel-run", "-C", d.path()};
        args.insert(args.end(), run.first.begin(), run.first.end());
        int pid = spawn_program(args);
        auto written = [&] {
            for (int s : run.seeds)
                if (!file_exists(d.file("statS" + std::to_string(s) + ".fit")))
                    return false;
            return true;
        };
        for (int k = 0; k < 400 && !written(); ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(written());

        std::vector<std::string> second = {"--set", "ngenerations=2"};
        second.insert(second.end(), run.second.begin(), run.second.end());
        run_result r = d.run(second);
        if (run.refused) {
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_NE(r.err.find("Warning: another run "), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("(process " + std::to_string(pid) + ")"), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("files written"), std::string::npos) << r.err;
            EXPECT_FALSE(file_exists(d.file("stat.fit")));
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(file_exists(d.file("statS2.exact"))) << r.err;
        }
        for (int s : run.seeds)
            EXPECT_TRUE(file_exists(d.file("statS" + std::to_string(s) + ".fit"))) << s;
        kill(pid, SIGTERM);
        EXPECT_EQ(wait_status(pid), 0);
        EXPECT_TRUE(lock_files_of(d).empty());
    }

    // Killed, a run leaves its lock file but no lock.
    experiment_dir d("avoid", {{gen_line, "G1000 "}, {reps, "N3 P"}});
    int pid = spawn_program({"tarsimel-run", "-C", d.path(), "evolve"});
    for (int k = 0; k < 400 && !file_exists(d.file("statS1.fit")); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(pid, SIGKILL);
    EXPECT_EQ(wait_status(pid), 128 + SIGKILL);
    run_result r = d.run({"--overwrite", "--set", "ngenerations=2", "evolve"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(file_exists(d.file("stat.fit")));
    EXPECT_TRUE(lock_files_of(d).empty());
}

// A stop ends every running replication after its cycle: their files are
// complete, and neither stat.fit nor exact statistics are written.
TEST(replications_cli, a_stop_ends_every_replication)
{
    struct stopped_run {
        std::vector<std::string> args;
        std::vector<int> seeds;
        int signal;
    };
    const std::vector<stopped_run> runs = {
        {{"evolve", "--jobs", "4"}, {1, 2, 3, 4}, SIGINT},
        {{"evolve", "--jobs", "2"}, {1, 2}, SIGTERM},
        {{"evolve", "--jobs", "0"}, {1, 2}, SIGHUP},
        {{"evolve", "--replication", "2"}, {3}, SIGINT},
    };
    for (const stopped_run& run : runs) {
        SCOPED_TRACE(run.args[1] + " " + run.args[2]);
        experiment_dir d("avoid", {{gen_line, "G1000 "}, {reps, "N4 P"}});
        std::vector<std::string> args = {"tarsimel-run", "-C", d.path()};
        args.insert(args.end(), run.args.begin(), run.args.end());
        int pid = spawn_program(args);
        for (int k = 0; k < 400; ++k) {
            bool all = true;
            for (int s : run.seeds)
                all = all && file_exists(d.file("statS" + std::to_string(s) + ".fit"));
            if (all)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid, run.signal);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_FALSE(file_exists(d.file("stat.fit")));
        for (int s : run.seeds) {
            const std::string seed = std::to_string(s);
            // The stopped generation leaves no statistics row, only its
            // genome file; nothing for merge-stats.
            std::vector<std::string> lines = lines_of(read_file(d.file("statS" + seed + ".fit")));
            ASSERT_FALSE(lines.empty());
            EXPECT_LT(lines.size(), 1000u);
            EXPECT_FALSE(lines.back().empty()) << seed;
            EXPECT_TRUE(file_exists(d.file("G" + std::to_string(lines.size()) + "P0S" + seed + ".gen"))) << seed;
            EXPECT_FALSE(file_exists(d.file("statS" + seed + ".exact"))) << seed;
        }
    }
}

// A replication that fails stops the others, and the message names its
// seed.
TEST(replications_cli, a_failing_replication_stops_the_others)
{
    experiment_dir d("avoid", {{gen_line, "G200 "}, {reps, "N3 P"}});
    fs::create_directory(d.file("FitP0S2.txt"));
    run_result r = d.run({"--overwrite", "evolve", "--jobs", "3"});
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find("Error: unable to save individual fitnesses on a file"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("replication 1 (seed 2) failed"), std::string::npos) << r.err;
    EXPECT_FALSE(file_exists(d.file("stat.fit")));
    for (const char* seed : {"1", "3"}) {
        std::vector<std::string> lines = lines_of(read_file(d.file(std::string("statS") + seed + ".fit")));
        EXPECT_LT(lines.size(), 200u) << seed;
    }
}

} // namespace
