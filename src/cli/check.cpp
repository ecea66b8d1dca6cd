#include "cli/check.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

#include "core/robot_geometry.h"
#include "core/input_files.h"
#include "core/messages.h"
#include "evo/experiment.h"
#include "run/file_loading.h"
#include "run/param_set.h"
#include "run/startup.h"
#include "run/validate.h"
#include "world/table_model.h"
#include "world/tables.h"
#include "world/world.h"

namespace {

struct startup_fault {};

// text without its final newline, the other line breaks as "; ".
std::string one_line(const char* text)
{
    std::string s = text;
    while (!s.empty() && s.back() == '\n')
        s.pop_back();
    for (size_t at = s.find('\n'); at != std::string::npos; at = s.find('\n', at))
        s.replace(at, 1, "; ");
    return s;
}

// A message and its detail line ("PATH:LINE" or "PATH: REASON") as a
// problem of that file.
check_problem problem_of(const char* text, const char* detail)
{
    check_problem p;
    p.text = one_line(text);
    if (!detail || detail[0] == '\0')
        return p;
    std::string d = detail;
    // A value given on the command line is where the fault lies.
    if (d.compare(0, 6, "--set ") == 0) {
        p.file = d;
        return p;
    }
    size_t colon = d.rfind(':');
    if (colon != std::string::npos && colon + 1 < d.size() &&
        d.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
        p.file = d.substr(0, colon);
        p.line = std::atoi(d.c_str() + colon + 1);
        return p;
    }
    size_t reason = d.find(": ");
    if (reason != std::string::npos) {
        p.file = d.substr(0, reason);
        p.text += " (" + d.substr(reason + 2) + ")";
    } else {
        p.text += " (" + d + ")";
    }
    return p;
}

// Every message becomes a problem; an error also leaves the operation that
// met it, as the readers allow.
struct collecting_boxes : message_boxes {
    check_report* report = nullptr;
    void error(const char* text) override { error_detail(text, nullptr); }
    void warning(const char* text) override { warning_detail(text, nullptr); }
    void status(const char*) override {}
    void error_detail(const char* text, const char* detail) override
    {
        report->problems.push_back(problem_of(text, detail));
        throw startup_fault{};
    }
    void warning_detail(const char* text, const char* detail) override
    {
        report->problems.push_back(problem_of(text, detail));
    }
};

template <typename F> void collecting(F step)
{
    try {
        step();
    } catch (const startup_fault&) {
    }
}

void add_unreadable(check_report& report, const char* name, int errnum, const char* what)
{
    check_problem p;
    p.file = name;
    p.text = std::string(what) + " cannot be read (" + system_reason(errnum) + ")";
    report.problems.push_back(p);
}

// A problem of a value the command line gave instead of the file's: the
// override, not the line, is where it lies.
void locate_override(const experiment& ex, const std::vector<param_override>* overrides, const validation_problem& vp,
                     check_problem& p)
{
    if (!overrides || vp.parameter.empty() || vp.file != ex.cfname || vp.line <= 0)
        return;
    // The population size is the product of two parameters.
    const std::vector<std::string> names = vp.parameter == "popsize" ? std::vector<std::string>{"nreprod", "noffspring"}
                                                                     : std::vector<std::string>{vp.parameter};
    const int pop = vp.line >= 2 && vp.line < 2 + ex.par.npops ? vp.line - 2 : 0;
    const std::string given = overrides_of(*overrides, names, pop);
    if (given.empty())
        return;
    p.file = given;
    p.line = 0;
}

// The check a run of command makes before it starts: what refuses the run
// is a problem, what runs but likely not as meant a note.
void add_validation(const experiment& ex, run_command command, check_report& report,
                    const std::vector<param_override>* overrides)
{
    const validation_report v = validate_run(ex, command);
    for (const validation_problem& vp : v.problems) {
        check_problem p;
        p.file = vp.file;
        p.line = vp.line;
        locate_override(ex, overrides, vp, p);
        p.text = one_line(vp.text.c_str());
        if (p.file.empty() && !vp.parameter.empty())
            p.text = vp.parameter + ": " + p.text;
        if (!vp.refuses) {
            std::string where =
                p.file.empty() ? std::string() : p.file + (p.line > 0 ? ":" + std::to_string(p.line) : "") + ": ";
            report.notes.push_back(std::string(run_command_name(command)) + ": " + where + p.text);
            continue;
        }
        // A fault of the configuration refuses every run: one line that
        // names the runs it refuses.
        bool seen = false;
        for (check_problem& q : report.problems)
            if (q.file == p.file && q.line == p.line && q.text == p.text) {
                q.commands.push_back(run_command_name(command));
                seen = true;
            }
        if (!seen) {
            p.commands.push_back(run_command_name(command));
            report.problems.push_back(p);
        }
    }
}

// The best-individual files of every seed of the run, for each evolved
// population; the first missing one, or none.
bool best_files_present(const experiment& ex, std::string& missing)
{
    const params& par = ex.par;
    for (int r = 0; r < (par.nreplications > 0 ? par.nreplications : 1); ++r)
        for (int p = 0; p < par.npops && p < max_pops; ++p) {
            if (ex.ar.pind[p].fixed == 1)
                continue;
            char name[64];
            std::snprintf(name, sizeof name, "B1P%dS%d.gen", p, par.seed + r);
            if (!file_readable(name)) {
                missing = name;
                return false;
            }
        }
    return true;
}

double segment_distance(const wall_segment& s, double x, double y)
{
    const double dx = s.x2 - s.x1, dy = s.y2 - s.y1;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((x - s.x1) * dx + (y - s.y1) * dy) / len2 : 0.0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return std::hypot(x - (s.x1 + t * dx), y - (s.y1 + t * dy));
}

// What the check before a run leaves to the run itself: a robot that
// cannot fit in the arena, and stored starting positions where the robot
// would start in a crash (each epoch takes the next one).
void check_world_layout(const experiment& ex, check_report& report)
{
    const params& par = ex.par;
    if (par.real_robot == 1)
        return;
    const double r = robot_radius;
    for (int k = 0; k < par.nworlds && k < max_worlds; ++k) {
        const world& w = ex.ar.worlds[k];
        char name[300];
        world_file_name(name, sizeof name, ex.envfile, k + 1);
        char text[300];
        if ((w.dimx != 0 || w.dimy != 0) && (w.dimx < 2 * r || w.dimy < 2 * r)) {
            std::snprintf(text, sizeof text, "the arena of %d x %d is smaller than the robot (diameter %g)", w.dimx,
                          w.dimy, 2 * r);
            report.problems.push_back({name, 0, text, {}});
            continue;
        }
        for (int s = 0; s < w.nstarts && s < max_starts; ++s) {
            const start_position& st = w.starts[s];
            const char* fault = nullptr;
            if (st.x < r || st.y < r || st.x > w.dimx - r || st.y > w.dimy - r)
                fault = "nearer than the robot's radius to the arena's edge, or outside it";
            for (int i = 0; !fault && i < w.nwalls && i < max_objects; ++i)
                if (segment_distance(w.walls[i], st.x, st.y) < r)
                    fault = "on a wall";
            for (int i = 0; !fault && i < w.nrounds && i < max_objects; ++i)
                if (std::hypot(st.x - w.rounds[i].x, st.y - w.rounds[i].y) < r + w.round_radius)
                    fault = "on a round obstacle";
            for (int i = 0; !fault && i < w.nsrounds && i < max_objects; ++i)
                if (std::hypot(st.x - w.srounds[i].x, st.y - w.srounds[i].y) < r + w.sround_radius)
                    fault = "on a small round obstacle";
            if (!fault)
                continue;
            std::snprintf(text, sizeof text, "starting position %d (%g, %g): the robot would start %s", s + 1, st.x,
                          st.y, fault);
            report.problems.push_back({name, 0, text, {}});
        }
    }
}

} // namespace

bool checked_startup(experiment& ex, const std::vector<param_override>* overrides, check_report& report)
{
    message_boxes* before = installed_message_boxes();
    collecting_boxes boxes;
    boxes.report = &report;
    install_message_boxes(&boxes);

    bool complete = true;
    try {
        startup(ex, overrides);
    } catch (const startup_fault&) {
        complete = false;
    }
    if (!complete) {
        // The files start-up did not reach, each on its own (one seen again
        // is printed once).
        world worlds[max_worlds];
        init_worlds(worlds);
        int nworlds = ex.par.nworlds;
        world_series_status st;
        collecting([&] { load_worlds(worlds, nworlds, ex.envfile, &st); });
        if (st.failed[0] != '\0' && st.failed_errno != 0)
            add_unreadable(report, st.failed, st.failed_errno, "the world file");
        auto tables = std::make_unique<sample_tables>();
        collecting([&] { alloc_sample_tables(*tables); });
        collecting([&] { load_motor_table(tables->motor); });
        collecting([&] { load_sample_table("wall.sam", tables->wall); });
        collecting([&] { load_sample_table("round.sam", tables->obst); });
        collecting([&] { load_sample_table("small.sam", tables->sobst); });
        collecting([&] { load_sample_table("light.sam", tables->light); });
    }
    install_message_boxes(before);

    // Start-up passes over a configuration it cannot open; the check of the
    // runs names a world file it could not.
    int errnum = 0;
    if (ex.params_loaded != 1 && !file_readable(ex.cfname, &errnum))
        add_unreadable(report, ex.cfname, errnum, "the configuration");
    return complete;
}

void check_experiment(const experiment& ex, check_report& report, const std::vector<param_override>* overrides)
{
    if (ex.params_loaded != 1)
        return;
    const params& par = ex.par;
    add_validation(ex, run_command::evolve, report, overrides);
    add_validation(ex, run_command::test, report, overrides);
    check_world_layout(ex, report);

    // test-best chooses from the statistics loaded last and master plays the
    // best individuals: files an evolution writes. Until they exist, or
    // statistics are loaded, those runs are noted, not checked; a note only
    // where it helps: the statistics are there to be loaded, and a test
    // could run.
    std::string missing;
    const bool best_files = best_files_present(ex, missing);
    char stats[64];
    std::snprintf(stats, sizeof stats, "statS%d.fit", par.seed);
    if (ex.loaded.stats_from != stats_none)
        add_validation(ex, run_command::test_best, report, overrides);
    else if (validate_run(ex, run_command::test).ok() && file_readable(stats))
        report.notes.push_back(std::string("test-best chooses from the statistics loaded last: ") + stats +
                               " is there, load it before check to check test-best");
    if (par.npops == 2) {
        if (best_files)
            add_validation(ex, run_command::master, report, overrides);
        else
            report.notes.push_back("master plays " + missing + ", which evolve writes: not there yet");
    }
    if (par.real_robot == 1)
        add_validation(ex, run_command::serial_test, report, overrides);
}

size_t print_check(std::FILE* out, const check_report& report)
{
    std::set<std::string> printed;
    for (const check_problem& p : report.problems) {
        std::string line;
        if (!p.file.empty())
            line = p.file + (p.line > 0 ? ":" + std::to_string(p.line) : std::string()) + ": ";
        line += p.text;
        for (size_t k = 0; k < p.commands.size(); ++k)
            line += (k == 0 ? " (refuses " : ", ") + p.commands[k] + (k + 1 == p.commands.size() ? ")" : "");
        if (printed.insert(line).second)
            std::fprintf(out, "%s\n", line.c_str());
    }
    for (const std::string& note : report.notes)
        std::fprintf(out, "note: %s\n", note.c_str());
    if (printed.empty())
        std::fprintf(out, "ok\n");
    else
        std::fprintf(out, "%zu problem%s\n", printed.size(), printed.size() == 1 ? "" : "s");
    std::fflush(out);
    return printed.size();
}
