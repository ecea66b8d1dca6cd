#include "cli/runner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/check.h"
#include "cli/info.h"
#include "cli/new_experiment.h"
#include "cli/pictures.h"
#include "cli/progress.h"
#include "cli/reference.h"
#include "cli/run_record.h"
#include "cli/sample_run.h"
#include "cli/video.h"

#include "core/input_files.h"
#include "core/messages.h"
#include "core/result_files.h"
#include "core/params.h"
#include "core/version.h"
#include "display/panels.h"
#include "display/robot_views.h"
#include "robot/sampling.h"
#include "evo/experiment.h"
#include "evo/fitness.h"
#include "run/commands.h"
#include "run/config.h"
#include "run/embedding.h"
#include "run/file_loading.h"
#include "run/param_set.h"
#include "run/replications.h"
#include "run/result_tables.h"
#include "run/run_lock.h"
#include "run/run_files.h"
#include "run/startup.h"
#include "run/validate.h"

namespace {

// The text of --help: this head, the lines of each action in the table,
// then the tail.
const char usage_head[] =
    "usage: tarsimel-run [-C DIR] [--set NAME=VALUE]... [--overwrite] [--size WxH]\n"
    "                    ACTION...\n"
    "\n"
    "Starts up in DIR (default: the current directory) as the desktop program\n"
    "does (robot.cf, world1.env..., motor.sam, wall.sam, round.sam, small.sam,\n"
    "light.sam), then performs each ACTION in order:\n"
    "\n";

const char usage_tail[] =
    "\n"
    "       tarsimel-run new DIR [--from EXAMPLE]\n"
    "       tarsimel-run new --list\n"
    "\n"
    "makes DIR a ready experiment: the files of an example (default: avoid) and\n"
    "the generated sample tables and motor table. --list lists the examples.\n"
    "\n"
    "With --png P the views draw as in the window on an image of --size WxH\n"
    "pixels (default 1024x768): P ending in .png is one picture rewritten after\n"
    "every generation, test epoch or reading of serial-test, any other P a\n"
    "directory of one picture each.\n"
    "\n"
    "With --video V (ending in .mp4, .webm or .gif) the same views make a video:\n"
    "a frame after every drawn cycle, or every K-th with --every K, shown at N\n"
    "frames a second (--fps, default 25). The ffmpeg program encodes it\n"
    "(TARSIMEL_FFMPEG names another); V appears only when it is whole.\n"
    "\n"
    "Options:\n"
    "  -C DIR               the experiment directory\n"
    "  --set NAME=VALUE     set a parameter by its identifier after robot.cf is\n"
    "                       read, as if the file held it (seed=40, nhiddens=6;\n"
    "                       pop1.nhiddens=6 for one population only)\n"
    "  --overwrite          let evolve replace the result files of an earlier\n"
    "                       run, which it refuses otherwise (also after the\n"
    "                       actions)\n"
    "  --size WxH           the size of the pictures of --png, png and plot and of\n"
    "                       the frames of --video, each side 64 to 16384\n"
    "  -h, --help           this text\n"
    "  --version            the version of the program\n"
    "\n"
    "A first Ctrl-C, SIGTERM or SIGHUP stops the running action as the Stop\n"
    "command does, leaving its files complete; a second Ctrl-C ends the program.\n"
    "Exit status: 0 when every action completed (a stopped run completes), 1\n"
    "when an action was refused or a file did not load, 2 for a usage error,\n"
    "255 after an error message.\n"
    "\n"
    "Every parameter of robot.cf, its letter, identifier, default and valid\n"
    "values: docs/configuration.md (installed in share/doc/tarsimel/).\n";
struct action;
struct runner_state;

// What an action's row says of it beyond its words and its work.
enum action_flag : unsigned {
    // Reads only result files (and robot.cf): alone, such actions need no
    // start-up, so they also run where the tables are not at hand.
    reads_results = 1,
    // Start-up collects its messages for it, and after an error there it is
    // the only action performed.
    checks = 2,
    // Refused, it is reported and the rest go on (a file that did not load);
    // after any other refused action none of the later ones runs, as they
    // may build on it.
    goes_on_refused = 4,
};

// The options a run command takes after its name, in any order.
enum run_option : unsigned {
    opt_png = 1,         // --png P
    opt_trace = 2,       // --trace F
    opt_evolve = 4,      // --jobs, --threads, --replication, --resume, --fitness-csv
    opt_individual = 8,  // --individual K [--population P]
    opt_generation = 16, // --generation G
    opt_video = 32,      // --video V [--every K] [--fps N]
};

// One action of tarsimel-run: its name, its lines of the usage text, how it
// reads the words after its name (with i at the name, left at the last word
// it took; 0 or the usage status) and how it is performed (false when
// refused).
struct action_row {
    const char* name;
    const char* usage;
    int (*parse)(int argc, char** argv, int& i, action& act); // null: it takes no words
    bool (*perform)(runner_state& st, const action& act);
    unsigned flags = 0;                      // action_flag
    unsigned options = 0;                    // run_option, read by parse_run_options
    run_command command = run_command::test; // what the run commands check before they start
};

struct action {
    const action_row* row = nullptr;
    std::string name;
    std::string file;   // load FILE, --trace FILE, the picture of png
    std::string png;    // --png PATH
    std::string what;   // png: fitness, samples, io-maps or map
    std::string source; // png map: the map file
    int sel_object = no_kind;
    sample_request sample;
    replication_plan plan;         // evolve --jobs, --replication
    int threads = 1;               // evolve --threads
    std::string fitness_csv;       // evolve --fitness-csv FILE
    std::vector<std::string> dirs; // stats DIR...; export --trace FILE...
    std::string out;               // stats, export, plot --out
    std::string band = "iqr";      // plot fitness --band
    video_request video;           // --video, --every, --fps
    int individual = -1;           // test --individual K
    int population = -1;           // test --population P
    int generation = -1;           // test-best --generation G
    bool results_only = false;     // reads only result files: stats, export, plot fitness
};

// The row of an action name; null for a word that names none.
const action_row* find_action(const std::string& name);
const std::string& usage_text();

// Picture size: --size WxH.
struct picture_size {
    int width = 1024, height = 768;
};

// One side of --size: digits only, 64 to 16384, read without overflow.
bool read_side(const char* text, char stop, const char*& rest, int& side)
{
    if (!std::isdigit(static_cast<unsigned char>(*text)))
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long v = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != stop || v < 64 || v > 16384)
        return false;
    side = static_cast<int>(v);
    rest = end;
    return true;
}

bool parse_size(const char* text, picture_size& size)
{
    int w = 0, h = 0;
    const char* rest = text;
    if (!read_side(text, 'x', rest, w) || !read_side(rest + 1, '\0', rest, h))
        return false;
    size.width = w;
    size.height = h;
    return true;
}

struct command_line {
    std::string dir = ".";
    bool overwrite = false;
    std::vector<param_override> overrides;
    picture_size size;
    std::vector<action> actions;
};

// What the signal handler may reach: the stop request of the one experiment
// and the count of stop signals. Set before the handlers are installed, and
// cleared before the experiment goes: a SIGTERM as the program ends must not
// write into freed memory.
std::atomic<std::atomic<int>*> stop_flag{nullptr};
volatile std::sig_atomic_t stop_signals = 0;

void on_stop_signal(int sig)
{
    stop_signals = stop_signals + 1;
    // A second interrupt ends the program at once; a second hangup is only
    // the terminal going away again.
    if (stop_signals > 1) {
        if (sig == SIGINT || sig == SIGTERM) {
            // A file being replaced keeps its old contents; its temporary goes.
            remove_replacing_temporaries();
            _exit(128 + sig);
        }
        return;
    }
    if (std::atomic<int>* flag = stop_flag.load())
        flag->store(1);
    const char text[] = "\nstopping after the current cycle (Ctrl-C again to quit)\n";
    ssize_t ignored = write(2, text, sizeof text - 1);
    (void)ignored;
}

void install_signal_handlers()
{
    struct sigaction sa = {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // A closed pipe on stdout or stderr makes writes fail; it must not end
    // the run.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

// With a standard descriptor closed at start, the first file opened would
// take its number and receive the progress lines: give it /dev/null first.
void open_standard_descriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

// The whole text only when nothing was asked; after a mistake, the mistake
// and where to look, so the line that says what went wrong stays in sight.
int usage_error(const char* fault)
{
    const std::string& text = usage_text();
    if (!fault) {
        std::fputs(text.c_str(), stderr);
        return 2;
    }
    std::fprintf(stderr, "tarsimel-run: %s\n", fault);
    std::fwrite(text.data(), 1, text.find("\n\n") + 1, stderr);
    std::fputs("Run 'tarsimel-run --help' for the actions, options and exit statuses.\n", stderr);
    return 2;
}

int kind_from_name(const std::string& k)
{
    if (k == "wall")
        return wall_kind;
    if (k == "round")
        return round_kind;
    if (k == "small")
        return small_kind;
    if (k == "light")
        return light_kind;
    return -1;
}

// A whole decimal number of 0 or more.
bool read_count(const char* text, int& value)
{
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || v < 0 || v > 1000000)
        return false;
    value = static_cast<int>(v);
    return true;
}

// load FILE [--as K]
int parse_load(int argc, char** argv, int& i, action& act)
{
    if (i + 1 >= argc)
        return usage_error("load needs a file");
    act.file = argv[++i];
    if (i + 2 < argc && std::string(argv[i + 1]) == "--as") {
        act.sel_object = kind_from_name(argv[i + 2]);
        if (act.sel_object < 0)
            return usage_error("--as takes wall, round, small or light");
        i += 2;
    } else if (i + 1 < argc && std::string(argv[i + 1]) == "--as") {
        return usage_error("--as needs wall, round, small or light");
    }
    return 0;
}

// sample KIND --turns N [--initdist D] [--interval I]
int parse_sample(int argc, char** argv, int& i, action& act)
{
    if (i + 1 >= argc || kind_from_name(argv[i + 1]) < 0)
        return usage_error("sample needs wall, round, small or light");
    act.sample.kind = kind_from_name(argv[++i]);
    act.sample.nturns = -1;
    while (i + 2 < argc && (std::string(argv[i + 1]) == "--turns" || std::string(argv[i + 1]) == "--initdist" ||
                            std::string(argv[i + 1]) == "--interval")) {
        char* end = nullptr;
        long v = std::strtol(argv[i + 2], &end, 10);
        if (end == argv[i + 2] || *end != '\0' || v < 0 || v > 100000)
            return usage_error("--turns, --initdist and --interval need a number");
        std::string option = argv[i + 1];
        (option == "--turns"      ? act.sample.nturns
         : option == "--initdist" ? act.sample.initdist
                                  : act.sample.interval) = static_cast<int>(v);
        i += 2;
    }
    if (act.sample.nturns < 0)
        return usage_error("sample needs --turns N");
    act.sample.ask = isatty(0) != 0;
    return 0;
}

// png fitness FILE, png samples KIND FILE, png io-maps FILE, png map MAPFILE FILE
int parse_png(int argc, char** argv, int& i, action& act)
{
    act.what = i + 1 < argc ? argv[i + 1] : "";
    const int words = act.what == "fitness" || act.what == "io-maps" ? 1
                      : act.what == "samples" || act.what == "map"   ? 2
                                                                     : 0;
    if (words == 0 || i + 1 + words >= argc)
        return usage_error("png takes fitness FILE, samples KIND FILE, io-maps FILE or map MAPFILE FILE");
    if (act.what == "samples") {
        act.sel_object = kind_from_name(argv[i + 2]);
        if (act.sel_object < 0)
            return usage_error("png samples needs wall, round, small or light");
    }
    if (act.what == "map")
        act.source = argv[i + 2];
    act.file = argv[i + 1 + words];
    i += 1 + words;
    return 0;
}

// The options of a run command that its row lets it take, in any order.
int parse_run_options(int argc, char** argv, int& i, action& act)
{
    const unsigned takes = act.row->options;
    bool video_timing = false;
    for (;;) {
        const std::string option = i + 1 < argc ? argv[i + 1] : "";
        if ((takes & opt_evolve) && option == "--resume") {
            act.plan.resume = true;
            ++i;
            continue;
        }
        if ((takes & opt_evolve) && option == "--fitness-csv") {
            if (i + 2 >= argc)
                return usage_error("--fitness-csv needs a file");
            act.fitness_csv = argv[i + 2];
            i += 2;
            continue;
        }
        if ((takes & opt_evolve) && option == "--threads") {
            if (i + 2 >= argc || !read_count(argv[i + 2], act.threads))
                return usage_error("--threads needs a number of 0 or more");
            i += 2;
            continue;
        }
        if ((takes & opt_evolve) && (option == "--jobs" || option == "--replication")) {
            if (i + 2 >= argc || !read_count(argv[i + 2], option == "--jobs" ? act.plan.jobs : act.plan.only))
                return usage_error(option == "--jobs" ? "--jobs needs a number of 0 or more"
                                                      : "--replication needs a replication number of 0 or more");
            i += 2;
            continue;
        }
        if (((takes & opt_individual) && (option == "--individual" || option == "--population")) ||
            ((takes & opt_generation) && option == "--generation")) {
            int& value = option == "--individual"   ? act.individual
                         : option == "--population" ? act.population
                                                    : act.generation;
            if (i + 2 >= argc || !read_count(argv[i + 2], value))
                return usage_error(option == "--individual"   ? "--individual needs an individual number of 0 or more"
                                   : option == "--population" ? "--population needs a population number of 0 or more"
                                                              : "--generation needs a generation number of 0 or more");
            i += 2;
            continue;
        }
        if ((takes & opt_video) && option == "--video") {
            if (i + 2 >= argc || !video_extension_known(argv[i + 2]))
                return usage_error("--video needs a file ending in .mp4, .webm or .gif");
            act.video.path = argv[i + 2];
            i += 2;
            continue;
        }
        if ((takes & opt_video) && (option == "--every" || option == "--fps")) {
            int& value = option == "--every" ? act.video.every : act.video.fps;
            if (i + 2 >= argc || !read_count(argv[i + 2], value) || value < 1 || (option == "--fps" && value > 100))
                return usage_error(option == "--every" ? "--every needs a number of cycles of 1 or more"
                                                       : "--fps needs a number of frames from 1 to 100");
            video_timing = true;
            i += 2;
            continue;
        }
        if (!((takes & opt_png) && option == "--png") && !((takes & opt_trace) && option == "--trace"))
            break;
        if (i + 2 >= argc)
            return usage_error(option == "--png" ? "--png needs a file or directory" : "--trace needs a file");
        (option == "--png" ? act.png : act.file) = argv[i + 2];
        i += 2;
    }
    // The views follow one replication: they cannot draw several at once.
    if (!act.png.empty() && act.plan.jobs != 1)
        return usage_error("--png draws one replication at a time: leave out --jobs");
    if (video_timing && act.video.path.empty())
        return usage_error("--every and --fps go with --video");
    if (act.population >= 0 && act.individual < 0)
        return usage_error("--population goes with --individual");
    return 0;
}

// plot fitness [DIR...] [--band B] --out F, plot trajectories TRACE --out F,
// plot samples KIND --out F
int parse_plot(int argc, char** argv, int& i, action& act)
{
    act.what = i + 1 < argc ? argv[i + 1] : "";
    if (act.what != "fitness" && act.what != "trajectories" && act.what != "samples")
        return usage_error("plot takes fitness, trajectories TRACE or samples KIND");
    ++i;
    if (act.what == "trajectories") {
        if (i + 1 >= argc)
            return usage_error("plot trajectories needs the trace file of test --trace");
        act.file = argv[++i];
    } else if (act.what == "samples") {
        if (i + 1 >= argc || kind_from_name(argv[i + 1]) < 0)
            return usage_error("plot samples needs wall, round, small or light");
        act.sel_object = kind_from_name(argv[++i]);
    }
    // The fitness plot reads result files only, as stats does.
    act.results_only = act.what == "fitness";
    // fitness: directories until the next action; all: --out, --band
    while (i + 1 < argc && !find_action(argv[i + 1])) {
        const std::string w = argv[i + 1];
        if (w == "--out" || (act.what == "fitness" && w == "--band")) {
            if (i + 2 >= argc)
                return usage_error(w == "--out" ? "--out needs a file" : "--band needs iqr or ci95");
            (w == "--out" ? act.out : act.band) = argv[i + 2];
            i += 2;
        } else if (act.what == "fitness" && w.rfind("--", 0) != 0) {
            act.dirs.push_back(w);
            ++i;
        } else {
            return usage_error(act.what == "fitness" ? "plot fitness takes directories, --band B and --out FILE"
                                                     : "plot takes --out FILE after its file or kind");
        }
    }
    if (act.band != "iqr" && act.band != "ci95")
        return usage_error("--band needs iqr or ci95");
    const size_t n = act.out.size();
    if (n <= 4 || (act.out.compare(n - 4, 4, ".png") != 0 && act.out.compare(n - 4, 4, ".svg") != 0))
        return usage_error("plot needs --out FILE.png or FILE.svg");
    return 0;
}

// stats [DIR...] [--out F]: directories, until the next action.
int parse_stats(int argc, char** argv, int& i, action& act)
{
    while (i + 1 < argc && !find_action(argv[i + 1])) {
        const std::string w = argv[i + 1];
        if (w == "--out") {
            if (i + 2 >= argc)
                return usage_error("--out needs a file");
            act.out = argv[i + 2];
            i += 2;
        } else if (w.rfind("--", 0) != 0) {
            act.dirs.push_back(w);
            ++i;
        } else {
            return usage_error("stats takes directories and --out FILE");
        }
    }
    return 0;
}

// export [--out D] [--trace F]...: the traces, until the next action.
int parse_export(int argc, char** argv, int& i, action& act)
{
    while (i + 1 < argc && !find_action(argv[i + 1])) {
        const std::string w = argv[i + 1];
        if (w != "--out" && w != "--trace")
            return usage_error("export takes --out DIR and --trace FILE");
        if (i + 2 >= argc)
            return usage_error(w == "--out" ? "--out needs a file" : "--trace needs a file");
        if (w == "--out")
            act.out = argv[i + 2];
        else
            act.dirs.push_back(argv[i + 2]);
        i += 2;
    }
    return 0;
}

// Parses the command line; returns 0, -1 after --help, or the usage status.
int parse_command_line(int argc, char** argv, command_line& cl)
{
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            std::fputs(usage_text().c_str(), stdout);
            return -1;
        }
        if (a == "--version") {
            print_version(stdout, "tarsimel-run");
            return -1;
        }
        if (a == "-C") {
            if (i + 1 >= argc)
                return usage_error("-C needs a directory");
            cl.dir = argv[++i];
            continue;
        }
        if (a == "--overwrite") {
            cl.overwrite = true;
            continue;
        }
        if (a == "--size") {
            if (i + 1 >= argc || !parse_size(argv[i + 1], cl.size))
                return usage_error("--size needs WxH, each 64 to 16384");
            ++i;
            continue;
        }
        if (a == "--set") {
            if (i + 1 >= argc)
                return usage_error("--set needs NAME=VALUE");
            param_override ov;
            std::string fault = parse_override(argv[++i], ov);
            if (!fault.empty())
                return usage_error(fault.c_str());
            cl.overrides.push_back(ov);
            continue;
        }
        break;
    }
    if (argc == 1)
        return usage_error(nullptr);
    if (i >= argc)
        return usage_error("no action given");
    for (; i < argc; ++i) {
        const std::string word = argv[i];
        // Asked for among the actions too: the text, and nothing run.
        if (word == "-h" || word == "--help") {
            std::fputs(usage_text().c_str(), stdout);
            return -1;
        }
        if (word == "--version") {
            print_version(stdout, "tarsimel-run");
            return -1;
        }
        if (word == "--overwrite") {
            cl.overwrite = true;
            continue;
        }
        if (word == "--size") {
            if (i + 1 >= argc || !parse_size(argv[i + 1], cl.size))
                return usage_error("--size needs WxH, each 64 to 16384");
            ++i;
            continue;
        }
        if (word == "--set")
            return usage_error("--set goes before the actions");
        action act;
        act.row = find_action(word);
        if (!act.row) {
            std::string fault = "unknown action '" + word + "'";
            return usage_error(fault.c_str());
        }
        act.name = word;
        act.results_only = (act.row->flags & reads_results) != 0;
        if (act.row->parse) {
            const int status = act.row->parse(argc, argv, i, act);
            if (status != 0)
                return status;
        }
        cl.actions.push_back(act);
    }
    if (cl.actions.empty())
        return usage_error("no action given");
    for (const action& act : cl.actions)
        if (act.plan.resume && cl.overwrite)
            return usage_error(
                "evolve --resume goes on with the files of the run, --overwrite replaces them: "
                "give one of them");
    return 0;
}

// The reason the configuration file cannot be read, as a detail line; ""
// when it can (it was refused for what it holds).
message_detail configuration_detail(const experiment& ex)
{
    int errnum = 0;
    if (file_readable(ex.cfname, &errnum))
        return message_detail{};
    return system_detail(ex.cfname, errnum);
}

// Overrides that reading the file could not apply: no file, or a
// population the file does not have. Returns 0 or the usage status. A file
// that was read and refused (start-up cut short in a check) is the check's
// to report.
int unapplied_override_status(const experiment& ex, const std::vector<param_override>& overrides, bool started)
{
    if (!started)
        return 0;
    std::string fault = unapplied_override(ex, overrides);
    return fault.empty() ? 0 : usage_error(fault.c_str());
}

void require_parameters(const experiment& ex)
{
    if (ex.params_loaded != 1)
        show_errorf_detail(configuration_detail(ex).text, "cannot read the configuration file %s: nothing to run",
                           ex.cfname);
}

bool has_loadable_extension(const std::string& name)
{
    if (name.size() <= 4)
        return false;
    std::string tail = name.substr(name.size() - 3);
    for (const char* ext : {"gen", "GEN", "env", "ENV", ".cf", ".CF", "fit", "FIT", "sam", "SAM"})
        if (tail == ext)
            return true;
    return false;
}

bool load_action(experiment& ex, const action& act)
{
    // A file that is not there or cannot be read is refused here, before the
    // readers (which end the program on a missing genome or table file). An
    // environment file names a series: its reader tells which file failed.
    const std::string& name = act.file;
    const bool series =
        name.size() > 4 && (name.substr(name.size() - 3) == "env" || name.substr(name.size() - 3) == "ENV");
    int errnum = 0;
    if (has_loadable_extension(name) && !series && !file_readable(name.c_str(), &errnum)) {
        char text[1100];
        std::snprintf(text, sizeof text, "unable to load the file: %s", name.c_str());
        show_warning(text, system_detail(name.c_str(), errnum).text);
        return false;
    }
    return load_file(ex, name.c_str(), act.sel_object);
}

// The words of the command line, which every run record holds.
std::vector<std::string> command_words;

// The terminal progress whose error path also marks the run record as
// failed, since the program ends after the message.
class recording_progress : public terminal_progress {
public:
    void error(const char* text) override
    {
        terminal_progress::error(text);
        fail_current_record(text, nullptr);
    }
    void error_detail(const char* text, const char* detail) override
    {
        terminal_progress::error_detail(text, detail);
        fail_current_record(text, detail);
    }
};

// How an action that started ended, as its record says.
const char* run_status(bool done) { return stop_signals > 0 ? "stopped" : done ? "completed" : "failed"; }

// The files an action names that exist after it, sorted out of the names.
std::vector<std::string> existing_files(std::vector<std::string> names)
{
    std::vector<std::string> found;
    for (const std::string& name : names) {
        struct stat st;
        if (!name.empty() && stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            found.push_back(name);
    }
    return found;
}

// The image of the client area, made once when the first picture is asked
// for, so that a run without pictures never starts the drawing library.
struct picture_state {
    surface_factory factory = nullptr;
    picture_size size;
    std::unique_ptr<draw_surface> surface;

    draw_surface* get()
    {
        if (!surface && factory)
            surface = factory(size.width, size.height);
        if (!surface)
            show_error("this program draws no pictures");
        return surface.get();
    }
};

// Runs one action's command with the views drawing on the picture surface,
// when the action asks for pictures or a video; false when a picture or the
// video could not be written (the command itself still ran). A run its
// check refuses makes no picture directory and no video: it only shows its
// problems.
template <typename Command>
bool with_pictures(experiment& ex, picture_state& pictures, const action& act, Command command)
{
    if ((act.png.empty() && act.video.path.empty()) || !validate_run(ex, act.row->command).ok()) {
        command();
        return true;
    }
    picture_target target;
    const bool pictured = !act.png.empty() && prepare_picture_target(target, act.png);
    if (!pictured && act.video.path.empty()) {
        command();
        return true;
    }
    draw_surface& surface = *pictures.get();
    picture_hooks views(surface, target);
    // The frames follow the views, which have drawn the cycle by then.
    video_hooks video(surface, act.video);
    const bool filming = !act.video.path.empty() && video.start();
    if (filming)
        video.attach(ex);
    views.attach(ex);
    command();
    views.detach(ex);
    if (filming)
        video.detach(ex);
    const bool filmed = act.video.path.empty() || (filming && video.finish());
    return !views.failed() && filmed;
}

// A picture of the Display menu as the window thread of a fresh window
// draws it, on a cleared client area: the fitness graph at 50, 50 (rows 0
// to 1000 of the statistics loaded last), a sample table at 20, 20 and
// scale 1, the input/output maps of the current individual, a map file in
// the view a fresh window has (50, 50).
bool draw_menu_picture(experiment& ex, picture_state& pictures, const action& act)
{
    if (act.what == "io-maps")
        require_parameters(ex);
    // An empty box would pass for a graph of nothing but poor generations.
    if (act.what == "fitness" && ex.loaded.stats_from == stats_none) {
        show_warning("no statistics are loaded to draw the fitness graph of: load a .fit file first");
        return false;
    }
    draw_surface& s = *pictures.get();
    view_state v;
    v.surface = &s;
    v.blackwhite = ex.par.blackwhite;
    clear_view(v);
    bool drawn = true;
    if (act.what == "fitness") {
        v.view_xoff = v.view_yoff = 50;
        draw_fitness_graph(v, ex.stats, ex.par, 1000, 0);
    } else if (act.what == "samples") {
        v.view_xoff = v.view_yoff = 20;
        v.view_scale = 1.0f;
        show_samples(v, *sample_table_of(ex.tables, act.sel_object));
    } else if (act.what == "io-maps") {
        drawn = draw_io_maps(v, ex);
    } else if (act.what == "map") {
        // A map cut short is drawn as far as it goes, and written.
        const int read = load_map_file(v, act.source.c_str());
        if (read < 0)
            return false;
        drawn = read == 1;
    }
    if (!drawn && act.what != "map")
        return false;
    if (!write_picture(s, act.file)) {
        warn_unwritten_picture(act.file);
        return false;
    }
    return drawn;
}

bool evolve_action(experiment& ex, terminal_progress& progress, picture_state& pictures, const action& act,
                   bool overwrite)
{
    require_parameters(ex);
    // Files in the way matter only to a run that would start: one the check
    // refuses shows its own problems. They are looked for under the lock,
    // so that a run going on in the directory is named as such, not taken
    // for an earlier one.
    run_lock lock;
    const bool sound = validate_run(ex, run_command::evolve, act.plan.only).ok();
    if (sound && !lock_run(lock, ex, act.plan.only))
        return false;
    // A resumed run goes on with its own files.
    if (!overwrite && sound && !act.plan.resume) {
        std::vector<std::string> in_way = files_in_the_way(ex, act.plan.only);
        if (!in_way.empty()) {
            char text[600], detail[200];
            std::snprintf(text, sizeof text, "evolve would overwrite %s", in_way[0].c_str());
            if (in_way.size() > 1)
                std::snprintf(detail, sizeof detail,
                              "%zu result files of an earlier run are in the way; "
                              "--overwrite replaces them",
                              in_way.size());
            else
                std::snprintf(detail, sizeof detail, "--overwrite replaces it");
            show_warning(text, detail);
            unlock_run(lock);
            return false;
        }
    }
    fitness_csv fitnesses;
    if (!act.fitness_csv.empty() && !open_fitness_csv(fitnesses, act.fitness_csv)) {
        unlock_run(lock);
        return false;
    }
    std::vector<file_state> before = snapshot_run_files(ex, run_kind::evolution, act.plan.only);
    run_record record;
    record.jobs = act.plan.jobs;
    record.threads = act.threads;
    record.replication = act.plan.only;
    if (sound)
        begin_record(record, ex, act.name, command_words);
    progress.begin_run(ex, false, act.plan);
    // As the menu item does: the lifetime loop tells an evolution from a test
    // by this flag.
    ex.run.run_evolution = 1;
    bool ran = false;
    const bool pictured = with_pictures(ex, pictures, act, [&] {
        // Innermost, so the views and the progress line see every event.
        if (fitnesses.file) {
            fitnesses.next = ex.hooks;
            fitnesses.per_cycle = ex.hooks && ex.hooks->per_cycle;
            ex.hooks = &fitnesses;
        }
        // Several replications side by side spread better than individuals.
        const bool side_by_side = act.plan.jobs != 1 && act.plan.only < 0 && ex.par.nreplications > 1;
        ex.threads = side_by_side ? 1 : act.threads > 0 ? act.threads : available_cores();
        ran = run_evolution_command(ex, act.plan, &lock);
        ex.threads = 1;
        if (fitnesses.file) {
            ex.hooks = fitnesses.next;
            close_fitness_csv(fitnesses);
        }
    });
    std::vector<std::string> written = run_files_written(ex, run_kind::evolution, before, act.plan.only);
    progress.end_run(ex, false, written);
    if (sound) {
        if (stop_signals > 0)
            record.stopped_generation =
                progress.stopped_generation() >= 0 ? progress.stopped_generation() : progress.last_generation() + 1;
        for (const std::string& extra : existing_files({act.fitness_csv, act.video.path, act.png}))
            written.push_back(extra);
        end_record(record, ran ? run_status(ran && pictured) : "refused", written);
    }
    unlock_run(lock);
    return ran && pictured;
}

bool master_action(experiment& ex, terminal_progress& progress, picture_state& pictures, const action& act)
{
    require_parameters(ex);
    std::vector<file_state> before = snapshot_run_files(ex, run_kind::tournament);
    run_record record;
    const bool sound = validate_run(ex, run_command::master).ok();
    if (sound) {
        std::vector<int> seeds;
        for (int k = 0; k < ex.par.nreplications; ++k)
            seeds.push_back(ex.par.seed + k);
        warn_record_differences(ex, "master", seeds);
        begin_record(record, ex, act.name, command_words);
    }
    progress.begin_run(ex, true);
    ex.run.run_master = 1;
    bool played = false;
    const bool pictured = with_pictures(ex, pictures, act, [&] { played = run_master_command(ex); });
    std::vector<std::string> written = run_files_written(ex, run_kind::tournament, before);
    progress.end_run(ex, true, written);
    if (sound) {
        for (const std::string& extra : existing_files({act.video.path, act.png}))
            written.push_back(extra);
        end_record(record, played ? run_status(pictured) : "refused", written);
    }
    return played && pictured;
}

// Collects each population's fitness gained in every epoch of a test; the
// views of --png follow it.
struct epoch_report : chained_hooks {
    std::vector<double> gained[max_pops];

    void epoch_done(experiment& ex, int e) override
    {
        for (int p = 0; p < ex.par.npops && p < max_pops; ++p) {
            const individual& ind = ex.ar.pind[p];
            gained[p].push_back(ind.fitness - ind.epoch_fitness);
        }
        chained_hooks::epoch_done(ex, e);
    }
};

// Per population: the fitness of each epoch, on the scale of the total,
// which is the individual's fitness as an evolution counts it. After the
// best-individual test (chosen), the generation whose best was played.
void print_epoch_report(std::FILE* out, const experiment& ex, const epoch_report& report, const best_choice* chosen)
{
    const params& par = ex.par;
    for (int p = 0; p < par.npops && p < max_pops; ++p) {
        const double per_epoch = ex.ar.fitnorm == 1 && par.nsweeps > 0 ? par.nsweeps : 1.0;
        if (chosen && chosen[p].best)
            std::fprintf(out, "population %d best of generation %d: epochs", p, chosen[p].generation);
        else
            std::fprintf(out, "population %d individual %d: epochs", p, ex.ar.pind[p].current_ind);
        for (double v : report.gained[p])
            std::fprintf(out, " %.3f", v / per_epoch);
        std::fprintf(out, " total %.3f\n", normalize_fitness(ex.ar, p, par));
    }
    std::fflush(out);
}

// test --individual K [--population P]: current_ind of population P, or
// of every population, := K; test-best --generation G: the generation whose
// best is played. False after a warning when the experiment has no such
// individual or population.
bool choose_test_individuals(experiment& ex, const action& act)
{
    require_parameters(ex);
    ex.loaded.test_generation = act.generation;
    if (act.individual < 0)
        return true;
    const int npops = ex.par.npops < max_pops ? ex.par.npops : max_pops;
    const int slots = ex.par.popsize + ex.par.oppgens;
    if (act.population >= npops) {
        show_warningf("there is no population %d to test: the experiment has %d (0 to %d)", act.population, npops,
                      npops - 1);
        return false;
    }
    if (act.individual >= slots) {
        show_warningf(
            "individual %d is out of range: a population holds individuals 0 to %d (popsize %d + "
            "oppgens %d)",
            act.individual, slots - 1, ex.par.popsize, ex.par.oppgens);
        return false;
    }
    for (int p = 0; p < npops; ++p)
        if (act.population < 0 || p == act.population)
            ex.ar.pind[p].current_ind = act.individual;
    return true;
}

// The seed of the evolution whose files the best-individual test reads: of
// the statistics file loaded, else the configured one.
int tested_seed(const experiment& ex)
{
    int seed = ex.par.seed;
    const char* base = std::strrchr(ex.loaded.stats_file, '/');
    base = base ? base + 1 : ex.loaded.stats_file;
    char end = 0;
    if (ex.loaded.stats_from != stats_file || std::sscanf(base, "statS%d.fit%c", &seed, &end) != 1)
        seed = ex.par.seed;
    return seed;
}

bool test_action(experiment& ex, const action& act)
{
    require_parameters(ex);
    epoch_report report;
    for (auto& epochs : report.gained)
        epochs.reserve(static_cast<size_t>(ex.par.nepochs > 0 ? ex.par.nepochs : 0));
    report.next = ex.hooks;
    ex.hooks = &report;
    ex.run.run_test = 1;
    const char* trace = act.file.empty() ? nullptr : act.file.c_str();
    const bool best = act.row->command == run_command::test_best;
    best_choice chosen[max_pops];
    const bool tested = best ? run_test_best_command(ex, trace, chosen) : run_test_command(ex, trace);
    ex.hooks = report.next;
    if (tested)
        print_epoch_report(stdout, ex, report, best ? chosen : nullptr);
    return tested;
}

// What performing an action reaches beside its own words.
struct runner_state {
    experiment& ex;
    recording_progress& progress;
    picture_state& pictures;
    const command_line& cl;
    plot_renderer render_plot;
    const check_report& startup_report; // what a checked start-up met
    bool started;                       // start-up was not cut short
};

bool perform_check(runner_state& st, const action&)
{
    check_report report = st.startup_report;
    if (st.started)
        check_experiment(st.ex, report, &st.cl.overrides);
    return print_check(stdout, report) == 0;
}

bool perform_info(runner_state& st, const action&)
{
    bool done = true;
    if (st.ex.params_loaded != 1) {
        show_warningf_detail(configuration_detail(st.ex).text, "cannot read the configuration file %s", st.ex.cfname);
        done = false;
    }
    print_info(stdout, st.ex);
    print_last_record(stdout);
    return done;
}

bool perform_save_params(runner_state& st, const action&)
{
    require_parameters(st.ex);
    return save_parameters(st.ex, st.ex.cfname);
}

bool perform_load(runner_state& st, const action& act) { return load_action(st.ex, act); }

bool perform_evolve(runner_state& st, const action& act)
{
    return evolve_action(st.ex, st.progress, st.pictures, act, st.cl.overwrite);
}

// test and test-best
bool perform_test(runner_state& st, const action& act)
{
    experiment& ex = st.ex;
    bool done = choose_test_individuals(ex, act);
    run_record record;
    // Files of an evolution run before, not of this invocation: a
    // difference may be why the test is refused.
    const bool reads_files = ex.loaded.stats_from == stats_file || act.generation >= 0;
    if (done && act.row->command == run_command::test_best && reads_files)
        warn_record_differences(ex, "test-best", {tested_seed(ex)});
    const bool sound = done && validate_run(ex, act.row->command).ok();
    if (sound) {
        record.seeds = {ex.par.seed};
        begin_record(record, ex, act.name, command_words);
    }
    if (done) {
        const bool pictured = with_pictures(ex, st.pictures, act, [&] { done = test_action(ex, act); });
        done = done && pictured;
    }
    if (sound)
        end_record(record, run_status(done), existing_files({act.file, act.video.path, act.png}));
    ex.loaded.test_generation = -1;
    return done;
}

bool perform_master(runner_state& st, const action& act) { return master_action(st.ex, st.progress, st.pictures, act); }

bool perform_merge_stats(runner_state& st, const action&)
{
    require_parameters(st.ex);
    std::vector<int> seeds;
    for (int k = 0; k < st.ex.par.nreplications; ++k)
        seeds.push_back(st.ex.par.seed + k);
    warn_record_differences(st.ex, "merge-stats", seeds);
    return merge_statistics(st.ex);
}

bool perform_stats(runner_state& st, const action& act)
{
    // Each directory's own robot.cf, read afresh: none is this one's.
    std::vector<std::string> dirs = act.dirs.empty() ? std::vector<std::string>{"."} : act.dirs;
    return write_replication_stats(dirs, !act.dirs.empty(), act.out.empty() ? "stats.csv" : act.out, st.cl.overrides);
}

bool perform_export(runner_state&, const action& act)
{
    return export_results(act.out.empty() ? "csv" : act.out, act.dirs);
}

bool perform_plot(runner_state& st, const action& act)
{
    plot_request rq;
    rq.what = act.what;
    rq.dirs = act.dirs;
    rq.trace = act.file;
    rq.kind = act.sel_object;
    rq.band = act.band;
    rq.out = act.out;
    rq.width = st.cl.size.width;
    rq.height = st.cl.size.height;
    if (act.what == "trajectories")
        require_parameters(st.ex);
    return plot_command(&st.ex, rq, st.cl.overrides, st.render_plot);
}

bool perform_png(runner_state& st, const action& act) { return draw_menu_picture(st.ex, st.pictures, act); }

bool perform_serial_test(runner_state& st, const action& act)
{
    experiment& ex = st.ex;
    bool done = true;
    st.progress.begin_serial_test(ex);
    ex.run.run_serialtest = 1;
    const bool pictured = with_pictures(ex, st.pictures, act, [&] { done = run_serialtest_command(ex); });
    done = done && pictured;
    st.progress.end_serial_test(ex);
    return done;
}

bool perform_sample(runner_state& st, const action& act)
{
    experiment& ex = st.ex;
    require_parameters(ex);
    run_record record;
    const bool robot = ex.par.real_robot == 1;
    const std::string table = sample_file_of(act.sample.kind) ? sample_file_of(act.sample.kind) : "";
    struct stat was = {};
    const bool existed = stat(table.c_str(), &was) == 0;
    if (robot) {
        record.seeds = {ex.par.seed};
        begin_record(record, ex, act.name, command_words);
    }
    st.progress.begin_sampling();
    const bool done = run_sample(ex, act.sample) == 0;
    st.progress.end_sampling();
    if (robot) {
        // The table only when this sampling saved it.
        struct stat now = {};
        const bool saved = stat(table.c_str(), &now) == 0 &&
                           (!existed || now.st_mtim.tv_sec != was.st_mtim.tv_sec ||
                            now.st_mtim.tv_nsec != was.st_mtim.tv_nsec || now.st_size != was.st_size);
        end_record(record, run_status(done), saved ? std::vector<std::string>{table} : std::vector<std::string>{});
    }
    return done;
}

// Every action, in the order of the usage text.
const action_row action_rows[] = {
    {"info", "  info                 print the parameters and each population's network\n", nullptr, perform_info,
     goes_on_refused},
    {"save-params", "  save-params          write the parameters to the configuration file\n", nullptr,
     perform_save_params, goes_on_refused},
    {"load",
     "  load FILE [--as K]   load a .cf, .gen, .fit, .env or .sam file; a .sam file\n"
     "                       needs its kind K: wall, round, small or light\n",
     parse_load, perform_load, goes_on_refused},
    {"evolve",
     "  evolve [--jobs N] [--threads T] [--replication K] [--resume] [--png P]\n"
     "         [--fitness-csv F]\n"
     "                       run the evolution: all replications, N at a time\n"
     "                       (0: one per core), or only replication K (seed + K);\n"
     "                       T: threads for the individuals of a generation\n"
     "                       (0: one per core), the same files;\n"
     "                       --resume: go on from each seed's checkpoint\n"
     "                       ckptS<seed>.txt exactly as if never stopped;\n"
     "                       F: a CSV of every individual's fitness, all digits\n",
     parse_run_options, perform_evolve, 0, opt_png | opt_evolve, run_command::evolve},
    {"test",
     "  test [--individual K [--population P]] [--trace F] [--png P]\n"
     "       [--video V [--every K] [--fps N]]\n"
     "                       test the current individuals, or individual K of\n"
     "                       every population (of P only); F: a CSV trace\n",
     parse_run_options, perform_test, 0, opt_png | opt_trace | opt_individual | opt_video, run_command::test},
    {"test-best",
     "  test-best [--generation G] [--trace F] [--png P]\n"
     "            [--video V [--every K] [--fps N]]\n"
     "                       test the best individual of the best generation, or\n"
     "                       of generation G (from the best-individual file)\n",
     parse_run_options, perform_test, 0, opt_png | opt_trace | opt_generation | opt_video, run_command::test_best},
    {"master",
     "  master [--png P] [--video V [--every K] [--fps N]]\n"
     "                       master tournament of two co-evolved populations\n",
     parse_run_options, perform_master, 0, opt_png | opt_video, run_command::master},
    {"merge-stats", "  merge-stats          stat.fit from the files of evolve --replication K\n", nullptr,
     perform_merge_stats},
    {"stats",
     "  stats [DIR...] [--out F]\n"
     "                       the best and mean fitness of each generation over\n"
     "                       the replications (mean, sd, 95% interval, median,\n"
     "                       quartiles, range) as CSV F (default stats.csv), of\n"
     "                       this experiment or of each DIR side by side\n",
     parse_stats, perform_stats, reads_results},
    {"export",
     "  export [--out D] [--trace F]...\n"
     "                       every result file (and each trace F) as CSV with a\n"
     "                       header into directory D (default csv)\n",
     parse_export, perform_export, reads_results},
    {"plot",
     "  plot fitness [DIR...] [--band B] --out F\n"
     "                       a plot of the best and mean fitness over the\n"
     "                       generations, of this experiment or each DIR: the\n"
     "                       median and interquartile band (B iqr) or the mean\n"
     "                       and 95% interval (B ci95) over the replications;\n"
     "                       F ends in .png or .svg\n"
     "  plot trajectories TRACE --out F\n"
     "                       the path of each epoch of a test --trace TRACE in\n"
     "                       the arena\n"
     "  plot samples KIND --out F\n"
     "                       KIND's sample table as heat maps, one per sensor\n",
     parse_plot, perform_plot},
    {"png",
     "  png fitness FILE     draw the fitness graph of the statistics loaded last\n"
     "  png samples KIND FILE\n"
     "                       draw KIND's sample table (wall, round, small, light)\n"
     "  png io-maps FILE     draw the input/output maps of the current individual\n"
     "  png map MAPFILE FILE draw a map file\n",
     parse_png, perform_png},
    {"serial-test", "  serial-test [--png P] read the real robot's sensors until Ctrl-C\n", parse_run_options,
     perform_serial_test, 0, opt_png | opt_trace, run_command::serial_test},
    {"check",
     "  check                without running: every problem start-up and each run\n"
     "                       command would meet, with its file and line, then ok\n"
     "                       or the number of problems\n",
     nullptr, perform_check, checks},
    {"sample",
     "  sample KIND --turns N [--initdist D] [--interval I]\n"
     "                       sample N distances of a wall, round, small or light\n"
     "                       with the real robot, then save KIND's table\n",
     parse_sample, perform_sample},
};

const action_row* find_action(const std::string& name)
{
    for (const action_row& row : action_rows)
        if (name == row.name)
            return &row;
    return nullptr;
}

const std::string& usage_text()
{
    static const std::string text = [] {
        std::string t = usage_head;
        for (const action_row& row : action_rows)
            t += row.usage;
        return t + usage_tail;
    }();
    return text;
}

} // namespace

int runner_main(int argc, char** argv, surface_factory make_surface, plot_renderer render_plot)
{
    // Rewrites the configuration reference's generated parts, for the
    // project's own use.
    if (argc == 4 && std::strcmp(argv[1], "reference") == 0)
        return write_reference(argv[2], argv[3]);

    // new makes the experiment directory: no start-up, no other action.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-C") == 0 && i + 1 < argc) {
            ++i;
        } else {
            if (std::strcmp(argv[i], "new") == 0) {
                if (i > 1 && chdir(argv[i - 1]) != 0)
                    show_error("cannot enter the experiment directory", system_detail(argv[i - 1], errno).text);
                return new_experiment_command(std::vector<std::string>(argv + i + 1, argv + argc));
            }
            break;
        }
    }

    command_line cl;
    picture_state pictures;
    pictures.factory = make_surface;
    int parsed = parse_command_line(argc, argv, cl);
    pictures.size = cl.size;
    if (parsed == -1)
        return 0;
    if (parsed != 0)
        return parsed;

    open_standard_descriptors();
    if (chdir(cl.dir.c_str()) != 0)
        show_error("cannot enter the experiment directory", system_detail(cl.dir.c_str(), errno).text);

    auto ex = std::make_unique<experiment>();
    command_words.assign(argv, argv + argc);
    recording_progress progress;
    install_message_boxes(&progress);
    stop_flag = &ex->run.stop_requested;
    install_signal_handlers();

    // With check among the actions, start-up collects its messages for the
    // check to print; after an error there only the check is performed.
    bool checking = false;
    for (const action& act : cl.actions)
        checking = checking || (act.row->flags & checks) != 0;
    bool results_only = true;
    for (const action& act : cl.actions)
        results_only = results_only && act.results_only;
    check_report startup_report;
    bool started = true;
    if (checking)
        started = checked_startup(*ex, &cl.overrides, startup_report);
    else if (!results_only)
        startup(*ex, &cl.overrides);
    int unapplied = results_only ? 0 : unapplied_override_status(*ex, cl.overrides, started);
    if (unapplied != 0) {
        install_message_boxes(nullptr);
        stop_flag = nullptr;
        return unapplied;
    }
    runner_state st{*ex, progress, pictures, cl, render_plot, startup_report, started};
    bool refused = false;
    for (const action& act : cl.actions) {
        // A stop ends the whole run, as it ends the running command; one
        // that came between actions starts none.
        if (stop_signals > 0)
            break;
        if (!started && !(act.row->flags & checks)) {
            refused = true;
            continue;
        }
        // A refused run ends the sequence too, but for the actions that go
        // on after a refusal.
        if (!act.row->perform(st, act)) {
            refused = true;
            if (!(act.row->flags & goes_on_refused))
                break;
        }
    }
    std::fflush(stdout);
    install_message_boxes(nullptr);
    stop_flag = nullptr;
    return refused ? 1 : 0;
}
