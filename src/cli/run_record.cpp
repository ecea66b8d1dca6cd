/*
 * Keeps a JSON record beside the results of each run: what was run, where, with which parameters,
 * and how it ended. begin_record fills the record, writes it as running and makes it the current
 * one; then either end_record completes it with the hashes of the files, or fail_current_record
 * closes it with the error text. current points to the caller's object, which must stay alive and
 * in place between those calls, and current_mutex guards that pointer. Later runs read the records
 * back, print_last_record to describe the newest one and warn_record_differences to compare its
 * parameters with those now in force.
 */
#include "cli/run_record.h"

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/messages.h"
#include "core/param_table.h"
#include "core/result_files.h"
#include "core/sha256.h"
#include "core/version.h"
#include "evo/experiment.h"
#include "run/param_set.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// Guards current; begin_record and fail_current_record also hold it while they write, so these two
// do not write a record at the same time.
std::mutex current_mutex;
// Borrowed, not owned; null when no run is being recorded. Only one record is current, and a
// second begin_record takes the place of the first.
run_record* current = nullptr;

std::string utc_now()
{
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// A value as --set reads it: a whole number, or a float with the digits
// that give it back exactly.
json value_json(double v, param_type t)
{
    // The float branch takes the fewest digits, from 6 to 9, that read back as the same float; 9
    // are enough for any finite single precision value. For 0.1f six digits already do, so the
    // record says 0.1 and not 0.10000000149.
    if (t != type_float)
        return static_cast<long long>(v);
    const float f = static_cast<float>(v);
    char text[32];
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, f);
        if (std::strtof(text, nullptr) == f)
            break;
    }
    return std::strtod(text, nullptr);
}

// Parameters of the pop section get one entry per population, such as pop0.NAME and pop1.NAME; the
// others appear once under their plain name, which is how compare_record looks them up. The result
// is JSON text that record_text parses again.
std::string parameters_of(const experiment& ex)
{
    json values = json::object();
    int count = 0;
    const param_row* rows = param_rows(&count);
    for (int i = 0; i < count; ++i) {
        const param_row& row = rows[i];
        if (row.section != section_pop) {
            values[row.name] = value_json(param_value(ex, row, 0), row.type);
            continue;
        }
        for (int p = 0; p < ex.par.npops && p < max_pops; ++p)
            values["pop" + std::to_string(p) + "." + row.name] = value_json(param_value(ex, row, p), row.type);
    }
    return values.dump();
}

// A file that cannot be opened gives an empty string, so a run without a readable configuration
// file is still recorded.
std::string whole_file(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A record that cannot be written is a warning: the run's results stand.
void write_record(const run_record& r)
{
    const std::string text = record_text(r);
    if (!write_replacing(r.name.c_str(), text.data(), text.size())) {
        // Copied at once, before the calls that build the warning can change errno.
        const int errnum = errno;
        show_warningf_detail(system_detail(r.name.c_str(), errnum).text, "cannot write the run record %s",
                             r.name.c_str());
    }
}

} // namespace

// A replication run alone gets its seed in the name, run-evolveS7.json for seed 7, so that
// replications started separately do not overwrite each other's record. A negative seed gives the
// name for the whole action, run-evolve.json.
std::string record_name(const std::string& action, int seed_alone)
{
    if (seed_alone >= 0)
        return "run-" + action + "S" + std::to_string(seed_alone) + ".json";
    return "run-" + action + ".json";
}

namespace {

// A run killed while it rewrote its record leaves the temporary
// ".NAME.XXXXXX" beside it; the next run of the action removes it.
void remove_stale_temporaries(const std::string& name)
{
    const std::string prefix = "." + name + ".";
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(".", ec)) {
        const std::string entry = e.path().filename().string();
        // The length must fit exactly: for run-evolve.json the prefix has 17 characters and the
        // entry 23. Longer or shorter names that merely share the prefix are left alone.
        if (entry.size() == prefix.size() + 6 && entry.compare(0, prefix.size(), prefix) == 0)
            std::filesystem::remove(e.path(), ec);
    }
}

} // namespace

bool is_record_name(const std::string& name)
{
    // Nine characters are the prefix and the ending together, so the action in between must not be
    // empty. The temporaries start with a dot and do not pass.
    return name.size() > 9 && name.compare(0, 4, "run-") == 0 && name.compare(name.size() - 5, 5, ".json") == 0;
}

// The caller sets replication, jobs and threads beforehand; they are not touched here. Seeds and
// name are derived only when empty, so a record used a second time keeps those of its first run
// unless the caller clears them.
void begin_record(run_record& r, const experiment& ex, const std::string& action,
                  const std::vector<std::string>& command_line)
{
    r.action = action;
    r.command_line = command_line;
    char dir[PATH_MAX];
    r.directory = getcwd(dir, sizeof dir) ? dir : "";
    // The array starts zeroed and the last byte is withheld from gethostname, so a name cut to fit
    // is still terminated.
    char host[256] = "";
    if (gethostname(host, sizeof host - 1) != 0)
        host[0] = '\0';
    r.host = host;
    r.started = utc_now();
    r.ended.clear();
    r.parameters_json = parameters_of(ex);
    r.cf_text = whole_file(ex.cfname);
    r.status = "running";
    r.stopped_generation = -1;
    r.message.clear();
    r.files.clear();
    // With seed 100, replication 3 alone gives the seed 103 and a name ending in S103.json;
    // without a single replication, nreplications 3 gives 100, 101 and 102 under the plain name.
    if (r.seeds.empty()) {
        if (r.replication >= 0)
            r.seeds.push_back(ex.par.seed + r.replication);
        else
            for (int k = 0; k < ex.par.nreplications; ++k)
                r.seeds.push_back(ex.par.seed + k);
    }
    if (r.name.empty())
        r.name = record_name(action, r.replication >= 0 ? ex.par.seed + r.replication : -1);
    std::lock_guard<std::mutex> hold(current_mutex);
    remove_stale_temporaries(r.name);
    // One that cannot be written now is reported at the end, once.
    const std::string text = record_text(r);
    // Written already at the start, so that a run killed later leaves a record with the status
    // running and no end time.
    write_replacing(r.name.c_str(), text.data(), text.size());
    current = &r;
}

void end_record(run_record& r, const std::string& status, const std::vector<std::string>& files)
{
    {
        std::lock_guard<std::mutex> hold(current_mutex);
        // Withdrawn before the record is completed, so that a failure reported from now on does
        // not mark it as failed. Another record begun in the meantime stays current.
        if (current == &r)
            current = nullptr;
    }
    r.status = status;
    r.ended = utc_now();
    r.files.clear();
    for (const std::string& name : files) {
        run_record::file f;
        f.name = name;
        // A file that cannot be read for its hash is left out of the list instead of being entered
        // without one.
        if (sha256_file(name.c_str(), f.sha256, f.size))
            r.files.push_back(f);
    }
    write_record(r);
}

// Closes the current record with the error; without one it does nothing, so it may be called for
// errors outside a run. Either text may be null.
void fail_current_record(const char* text, const char* detail)
{
    std::lock_guard<std::mutex> hold(current_mutex);
    if (!current)
        return;
    run_record& r = *current;
    // Cleared at once, so the first failure keeps its message and a second call finds nothing to
    // overwrite.
    current = nullptr;
    r.status = "failed";
    r.message = text ? text : "";
    // The detail goes on a new line, which lets print_last_record show the main text alone by
    // cutting at the first newline.
    if (detail && *detail)
        r.message += std::string("\n") + detail;
    r.ended = utc_now();
    // The files of a failed run are whatever it left: named, not hashed.
    const std::string body = record_text(r);
    write_replacing(r.name.c_str(), body.data(), body.size());
}

// The keys keep the order in which they are set here. ended and replication are always present, as
// null when they do not apply, while stopped_at_generation and message appear only when there is
// something to say. parameters_json must be empty or valid JSON, since json::parse throws on
// anything else.
std::string record_text(const run_record& r)
{
    json j;
    j["program"] = "tarsimel-run";
    j["version"] = tarsimel_version();
    j["action"] = r.action;
    j["command_line"] = r.command_line;
    j["directory"] = r.directory;
    j["host"] = r.host;
    j["started"] = r.started;
    j["ended"] = r.ended.empty() ? json() : json(r.ended);
    j["status"] = r.status;
    if (r.stopped_generation >= 0)
        j["stopped_at_generation"] = r.stopped_generation;
    if (!r.message.empty())
        j["message"] = r.message;
    j["seeds"] = r.seeds;
    j["jobs"] = r.jobs;
    j["threads"] = r.threads;
    j["replication"] = r.replication >= 0 ? json(r.replication) : json();
    j["parameters"] = r.parameters_json.empty() ? json::object() : json::parse(r.parameters_json);
    j["configuration"] = r.cf_text;
    json files = json::array();
    for (const run_record::file& f : r.files)
        files.push_back({{"name", f.name}, {"size", f.size}, {"sha256", f.sha256}});
    j["files"] = files;
    // Invalid UTF-8 (a configuration file in another encoding) is replaced,
    // never a reason to lose the record.
    return j.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
}

namespace {

// Parsing is told not to throw: a damaged file comes back as a discarded value and gives false. A
// valid file that is no object is refused too, as the callers look up keys by name.
bool read_record(const std::string& name, json& j)
{
    std::ifstream in(name);
    if (!in)
        return false;
    j = json::parse(in, nullptr, false);
    return !j.is_discarded() && j.is_object();
}

} // namespace

// Describes the most recently modified record of the working directory, and prints nothing if
// there is none. Each field is tested for its type before use, so a record edited by hand or
// lacking keys shows "?" or "-" where a value is unusable.
void print_last_record(std::FILE* out)
{
    std::error_code ec;
    std::string latest;
    fs::file_time_type latest_time;
    for (fs::directory_iterator it(".", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Separate from ec, which ends the loop: trouble with one entry, such as a file that has
        // just vanished, must not stop the search.
        std::error_code ignored;
        if (!is_record_name(name) || !it->is_regular_file(ignored))
            continue;
        const fs::file_time_type t = it->last_write_time(ignored);
        // Equal times are settled by the lower name, so the choice does not depend on the order in
        // which the directory is listed.
        if (latest.empty() || t > latest_time || (t == latest_time && name < latest)) {
            latest = name;
            latest_time = t;
        }
    }
    if (latest.empty())
        return;
    json j;
    if (!read_record(latest, j)) {
        std::fprintf(out, "last run: %s cannot be read\n", latest.c_str());
        return;
    }
    auto text = [&](const char* key) {
        return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string("?");
    };
    std::string line;
    if (j.contains("command_line") && j["command_line"].is_array())
        for (const auto& w : j["command_line"])
            if (w.is_string())
                line += (line.empty() ? "" : " ") + w.get<std::string>();
    std::fprintf(out, "last run: %s (%s)\n", latest.c_str(), line.c_str());
    std::string status = text("status");
    if (j.contains("stopped_at_generation") && j["stopped_at_generation"].is_number_integer())
        status += " at generation " + std::to_string(j["stopped_at_generation"].get<int>());
    // Without a newline find gives npos, and substr then keeps the whole message.
    if (j.contains("message") && j["message"].is_string())
        status += ": " + j["message"].get<std::string>().substr(0, j["message"].get<std::string>().find('\n'));
    // The temporary strings behind c_str live until the end of the full statement, long enough for
    // fprintf. A dash as the end time means the run is still going or was killed.
    std::fprintf(out, "  %s, version %s, host %s, %s to %s\n", status.c_str(), text("version").c_str(),
                 text("host").c_str(), text("started").c_str(),
                 j.contains("ended") && j["ended"].is_string() ? j["ended"].get<std::string>().c_str() : "-");
    size_t nfiles = j.contains("files") && j["files"].is_array() ? j["files"].size() : 0;
    std::string seeds;
    if (j.contains("seeds") && j["seeds"].is_array())
        for (const auto& s : j["seeds"])
            if (s.is_number_integer())
                seeds += (seeds.empty() ? "" : " ") + std::to_string(s.get<int>());
    std::fprintf(out, "  seeds %s, %zu files written\n", seeds.empty() ? "-" : seeds.c_str(), nfiles);
}

namespace {

// Warns if one of the parameters listed below differs between ex and the record. An id missing
// from the table or from the record is skipped, so a record without it causes no warning about it.
void compare_record(const experiment& ex, const char* reading, const std::string& name)
{
    json j;
    if (!read_record(name, j) || !j.contains("parameters") || !j["parameters"].is_object()) {
        show_warningf("%s: the run record %s cannot be read to compare its parameters", reading, name.c_str());
        return;
    }
    const json& recorded = j["parameters"];
    // The population size is nreprod times noffspring.
    static const char* const shaping[] = {"npops",        "nreprod", "noffspring",    "oppgens",
                                          "ngenerations", "seed",    "nreplications", "savebest"};
    std::string differ;
    for (const char* id : shaping) {
        const param_row* row = find_param(id);
        if (!row || !recorded.contains(id) || !recorded[id].is_number())
            continue;
        const double now = param_value(ex, *row, 0);
        const double then = recorded[id].get<double>();
        if (now != then)
            differ += std::string(differ.empty() ? "" : ", ") + id + " " + param_value_text(now, row->type) +
                      " (the run: " + param_value_text(then, row->type) + ")";
    }
    // Once in a program's run: a second test-best reads the same files.
    static std::set<std::string> warned;
    // The reader, the record and the differences together form the key, so the same warning
    // appears once, but a changed parameter or another record is reported again.
    if (!differ.empty() && warned.insert(std::string(reading) + name + differ).second)
        show_warningf("%s reads the files of a run made with other parameters, as its record %s says: %s", reading,
                      name.c_str(), differ.c_str());
}

} // namespace

// Records of single seeds come first: for seeds 5 and 6 these are run-evolveS5.json and
// run-evolveS6.json. Only if none of them exists is the record of the whole run, run-evolve.json,
// compared. An unreadable record of a seed still counts as found, and without any record there is
// no warning.
void warn_record_differences(const experiment& ex, const char* reading, const std::vector<int>& seeds)
{
    std::error_code ec;
    bool any = false;
    for (int seed : seeds) {
        const std::string name = record_name("evolve", seed);
        if (fs::is_regular_file(name, ec)) {
            compare_record(ex, reading, name);
            any = true;
        }
    }
    if (!any && fs::is_regular_file(record_name("evolve"), ec))
        compare_record(ex, reading, record_name("evolve"));
}
