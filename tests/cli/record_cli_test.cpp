// Every run keeps a record beside its results: its command line, version,
// host and times, every parameter as the run used it, how it ended and the
// files it wrote with their sizes and SHA-256.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/param_table.h"
#include "core/version.h"
#include "cli/run_record.h"
#include "support/support.h"

namespace {

using json = nlohmann::json;

json record_of(const temp_experiment_dir& dir, const std::string& name)
{
    json j = json::parse(dir.read(name), nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << name;
    return j;
}

// The digest sha256sum gives, as a second opinion.
std::string sha256sum(const std::string& path)
{
    run_result r = run_program({"/usr/bin/sha256sum", path});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out.substr(0, 64);
}

// The record's files: each there with its size and digest, and together
// every file the run added or changed in the directory.
void expect_files_of_run(const temp_experiment_dir& dir, const json& record, const std::set<std::string>& changed)
{
    std::set<std::string> listed;
    for (const json& f : record["files"]) {
        const std::string name = f["name"];
        listed.insert(name);
        const std::string bytes = dir.read(name);
        EXPECT_EQ(f["size"].get<size_t>(), bytes.size()) << name;
        EXPECT_EQ(f["sha256"].get<std::string>(), sha256sum(dir.file(name))) << name;
    }
    EXPECT_EQ(listed, changed);
}

// The names of the directory with their contents.
std::map<std::string, std::string> contents_of(const temp_experiment_dir& dir)
{
    std::map<std::string, std::string> files;
    for (const std::string& name : entry_names(dir.path()))
        files[name] = dir.read(name);
    return files;
}

std::set<std::string> changed_since(const temp_experiment_dir& dir, const std::map<std::string, std::string>& before)
{
    std::set<std::string> changed;
    for (const auto& [name, bytes] : contents_of(dir)) {
        auto was = before.find(name);
        if (!is_record_name(name) && (was == before.end() || was->second != bytes))
            changed.insert(name);
    }
    return changed;
}

const std::regex utc_time("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z");

TEST(record_cli, an_evolution_records_its_parameters_after_set_and_every_file_it_wrote)
{
    model_experiment_dir dir(small_avoid_cf(5, 30, 2));
    const auto before = contents_of(dir);
    const std::vector<std::string> argv = {"tarsimel-run",    "--set", "ngenerations=3", "--set",
                                           "pop0.nhiddens=3", "--set", "learnrate=0.35", "evolve",
                                           "--jobs",          "2"};
    run_result r = run_program(argv, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const json rec = record_of(dir, "run-evolve.json");
    EXPECT_EQ(rec["action"], "evolve");
    EXPECT_EQ(rec["status"], "completed");
    EXPECT_EQ(rec["version"], tarsimel_version());
    EXPECT_EQ(rec["command_line"].size(), argv.size());
    for (size_t k = 1; k < argv.size(); ++k)
        EXPECT_EQ(rec["command_line"][k], argv[k]);
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    EXPECT_EQ(rec["host"], host);
    EXPECT_TRUE(std::regex_match(rec["started"].get<std::string>(), utc_time)) << rec["started"];
    EXPECT_TRUE(std::regex_match(rec["ended"].get<std::string>(), utc_time)) << rec["ended"];
    EXPECT_EQ(rec["seeds"], json::array({1, 2}));
    EXPECT_EQ(rec["jobs"], 2);
    EXPECT_EQ(rec["configuration"], before.at("robot.cf"));

    // Every parameter by its identifier: the --set ones as set, the others
    // as the file says.
    const json& par = rec["parameters"];
    int rows = 0;
    const param_row* row = param_rows(&rows);
    for (int i = 0; i < rows; ++i) {
        const std::string id = row[i].section == section_pop ? std::string("pop0.") + row[i].name : row[i].name;
        EXPECT_TRUE(par.contains(id)) << id;
    }
    EXPECT_EQ(par["ngenerations"], 3);
    EXPECT_EQ(par["pop0.nhiddens"], 3);
    EXPECT_EQ(par["learnrate"], 0.35);
    EXPECT_EQ(par["nreplications"], 2);
    EXPECT_EQ(par["nsweeps"], 30);
    expect_files_of_run(dir, rec, changed_since(dir, before));

    // info shows it as the last record.
    run_result info = run_program({"tarsimel-run", "info"}, dir.path());
    EXPECT_NE(info.out.find("last run: run-evolve.json ("), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("  completed, version "), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("seeds 1 2, 13 files written"), std::string::npos) << info.out;

    // A rerun replaces the record, --overwrite or not: it guards results.
    run_result again = run_program({"tarsimel-run", "--set", "ngenerations=2", "--overwrite", "evolve"}, dir.path());
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(record_of(dir, "run-evolve.json")["parameters"]["ngenerations"], 2);
}

TEST(record_cli, tests_and_replications_alone_have_records_of_their_own)
{
    model_experiment_dir dir(small_avoid_cf(3, 30, 2));
    auto before = contents_of(dir);
    run_result r = run_program({"tarsimel-run", "evolve", "--replication", "1"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(file_exists(dir.file("run-evolve.json")));
    json rec = record_of(dir, "run-evolveS2.json");
    EXPECT_EQ(rec["seeds"], json::array({2}));
    EXPECT_EQ(rec["replication"], 1);
    expect_files_of_run(dir, rec, changed_since(dir, before));

    before = contents_of(dir);
    r = run_program({"tarsimel-run", "load", "B1P0S2.gen", "test-best", "--generation", "1", "--trace", "t.csv", "test",
                     "--individual", "0"},
                    dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    rec = record_of(dir, "run-test-best.json");
    EXPECT_EQ(rec["status"], "completed");
    expect_files_of_run(dir, rec, {"t.csv"});
    rec = record_of(dir, "run-test.json");
    EXPECT_EQ(rec["status"], "completed");
    EXPECT_EQ(rec["files"], json::array());
}

// An error ends the program: the record says the run failed and why. A
// stop says where the evolution stopped.
TEST(record_cli, a_failed_or_stopped_run_says_so)
{
    model_experiment_dir dir(small_avoid_cf(3, 30));
    run_result r = run_program({"tarsimel-run", "test", "--trace", "no/such/dir/t.csv"}, dir.path());
    ASSERT_EQ(r.status, 255) << r.err;
    json rec = record_of(dir, "run-test.json");
    EXPECT_EQ(rec["status"], "failed");
    EXPECT_EQ(rec["message"],
              "cannot write the trace file no/such/dir/t.csv\n"
              "no/such/dir/t.csv: No such file or directory");

    // Long enough not to end before the stop: a stop signal once the first
    // generation is written.
    const int pid = spawn_program({"tarsimel-run", "--set", "ngenerations=100000", "evolve"}, dir.path());
    for (int k = 0; k < 3000 && dir.read("statS1.fit").empty(); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(record_of(dir, "run-evolve.json")["status"], "running");
    kill(pid, SIGTERM);
    EXPECT_EQ(wait_status(pid), 0);
    rec = record_of(dir, "run-evolve.json");
    EXPECT_EQ(rec["status"], "stopped");
    // The generation it stopped in follows the last one written whole.
    EXPECT_EQ(rec["stopped_at_generation"].get<size_t>(), line_count(dir.read("statS1.fit")));
    run_result info = run_program({"tarsimel-run", "info"}, dir.path());
    EXPECT_NE(info.out.find("  stopped at generation "), std::string::npos) << info.out;
}

// Files read by merge-stats and test-best whose run had other parameters
// than now: a warning names the record and the difference.
TEST(record_cli, readers_warn_when_the_run_had_other_parameters)
{
    model_experiment_dir dir(small_avoid_cf(3, 30, 2));
    for (const char* k : {"0", "1"}) {
        run_result r =
            run_program({"tarsimel-run", "--set", "ngenerations=4", "evolve", "--replication", k}, dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
    }
    run_result r = run_program({"tarsimel-run", "merge-stats"}, dir.path());
    EXPECT_NE(r.err.find("Warning: merge-stats reads the files of a run made with other parameters, as its record "
                         "run-evolveS1.json says: ngenerations 3 (the run: 4)\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("run-evolveS2.json says: ngenerations 3 (the run: 4)"), std::string::npos) << r.err;
    r = run_program({"tarsimel-run", "--set", "ngenerations=4", "merge-stats"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    r = run_program({"tarsimel-run", "--set", "ngenerations=4", "load", "statS2.fit", "test-best"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("Warning: test-best reads"), std::string::npos) << r.err;
    r = run_program({"tarsimel-run", "load", "statS2.fit", "test-best"}, dir.path());
    EXPECT_NE(r.err.find("record run-evolveS2.json says: ngenerations 3 (the run: 4)"), std::string::npos) << r.err;

    // A record cut short is named, and the run goes on.
    const std::string whole = dir.read("run-evolveS2.json");
    write_file(dir.file("run-evolveS2.json"), whole.substr(0, whole.size() / 2));
    r = run_program({"tarsimel-run", "load", "statS2.fit", "test-best"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Warning: test-best: the run record run-evolveS2.json cannot be read to compare its "
                         "parameters\n"),
              std::string::npos)
        << r.err;
    write_file(dir.file("run-test-best.json"), "[1, 2");
    run_result info = run_program({"tarsimel-run", "info"}, dir.path());
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(info.out.find("last run: run-test-best.json cannot be read\n"), std::string::npos) << info.out;
}

} // namespace
