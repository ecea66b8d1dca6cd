/*
 * Turns a command line into a list of actions, then performs them in order on one experiment in
 * the chosen directory. The whole line is parsed before anything is loaded, so a usage error in
 * the last action is told before the first one runs. The actions share the experiment: what one
 * loads or evolves is what the next one works on, until a refused run or a Ctrl-C ends the list.
 * Pictures come from hooks attached round a command, and "new" is handled ahead of all this
 * because it needs no start-up.
 */
#include "run/runner.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "run/commands.h"
#include "evo/experiment.h"
#include "run/file_loading.h"
#include "core/messages.h"
#include "core/params.h"
#include "display/panels.h"
#include "run/config.h"
#include "run/new_experiment.h"
#include "run/pictures.h"
#include "run/progress.h"
#include "run/sample_run.h"
#include "run/startup.h"

namespace {

const char usage_text[] =
    "usage: tarsimel-run [-C DIR] ACTION...\n"
    "\n"
    "Starts up in DIR (default: the current directory) as the desktop program\n"
    "does (robot.cf, world1.env..., motor.sam, wall.sam, round.sam, small.sam,\n"
    "light.sam), then performs each ACTION in order:\n"
    "\n"
    "  info                 print the parameters and each population's network\n"
    "  save-params          write the parameters to the configuration file\n"
    "  load FILE [--as K]   load a .cf, .gen, .fit, .env or .sam file; a .sam file\n"
    "                       needs its kind K: wall, round, small or light\n"
    "  evolve [--png P]     run the evolution (all replications)\n"
    "  test [--trace F] [--png P]\n"
    "                       test the current individuals; F: a CSV trace\n"
    "  test-best [--trace F] [--png P]\n"
    "                       test the best individual of the best generation\n"
    "  master [--png P]     master tournament of two co-evolved populations\n"
    "  png fitness FILE     draw the fitness graph of the statistics loaded last\n"
    "  serial-test          read the real robot's sensors until Ctrl-C\n"
    "  sample KIND --turns N [--initdist D] [--interval I]\n"
    "                       sample N distances of a wall, round, small or light\n"
    "                       with the real robot, then save KIND's table\n"
    "\n"
    "       tarsimel-run new DIR [--from EXAMPLE]\n"
    "       tarsimel-run new --list\n"
    "\n"
    "With --png P the views draw as in the window on an image of --size WxH\n"
    "pixels (default 1024x768): P ending in .png is one picture rewritten after\n"
    "every generation or test epoch, any other P a directory of one picture\n"
    "each.\n"
    "\n"
    "makes DIR a ready experiment: the files of an example (default: avoid) and\n"
    "the generated sample tables and motor table. --list lists the examples.\n"
    "\n"
    "A first Ctrl-C stops the running action as the Stop command does, leaving\n"
    "its files complete; a second one ends the program.\n"
    "Exit status: 0 when every action completed, 1 when a run was refused (its\n"
    "problems are printed as warnings), 2 for a usage error, 255 after an error\n"
    "message.\n";

// One parsed action. The fields past name hold their defaults unless the action takes them: an
// empty file means no trace for a test, an empty png means no pictures.
struct action {
    std::string name;
    std::string file;  // load FILE, --trace FILE, png fitness FILE
    std::string png;   // --png PATH
    // Stays no_kind for a load without --as and is handed to load_file as it is.
    int sel_object = no_kind;
    sample_request sample;
};

// Points at the experiment's stop_requested once runner_main has set it. A signal handler takes no
// argument of its own, so the flag has to be reached through a global.
std::atomic<int>* stop_flag = nullptr;
// Counts the Ctrl-C signals. The handler writes it and the action loop reads it, hence the type
// the language allows for that.
volatile std::sig_atomic_t interrupts = 0;

// Runs inside a signal, so it keeps to calls allowed there: write and _exit, an atomic store, and
// no stdio, whose buffers the interrupted code may be changing.
void on_interrupt(int)
{
    interrupts = interrupts + 1;
    // 130 is the shell's convention for death by SIGINT, 128 + 2. _exit skips the exit handlers
    // and leaves buffered output unwritten.
    if (interrupts > 1)
        _exit(130);
    if (stop_flag)
        stop_flag->store(1);
    const char text[] = "\nstopping after the current cycle (Ctrl-C again to quit)\n";
    // sizeof counts the closing null character, which is left out.
    ssize_t ignored = write(2, text, sizeof text - 1);
    (void)ignored;
}

// Returns the exit status so that the parser can fail in one statement; a null fault prints the
// usage alone.
int usage_error(const char* fault)
{
    if (fault)
        std::fprintf(stderr, "tarsimel-run: %s\n", fault);
    std::fputs(usage_text, stderr);
    return 2;
}

// Callers take any negative value for an unknown name, so no kind constant may be negative.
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

// Picture size: --size WxH.
struct picture_size {
    int width = 1024, height = 768;
};

bool parse_size(const char* text, picture_size& size)
{
    int w = 0, h = 0;
    char end = 0;
    // The trailing %c catches leftovers: "800x600" converts two items, "800x600a" three and "800x"
    // one, so just the first is accepted. size keeps its old value on failure.
    if (std::sscanf(text, "%dx%d%c", &w, &h, &end) != 2 || w < 64 || h < 64 || w > 16384 || h > 16384)
        return false;
    size.width = w;
    size.height = h;
    return true;
}

// Parses the actions; returns 0, or the usage status.
int parse_actions(int argc, char** argv, std::string& dir, std::vector<action>& actions, picture_size& size)
{
    // Options before the first action. With several -C the last one counts, and -C after an action
    // is an unknown action.
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            std::fputs(usage_text, stdout);
            // -1 tells runner_main that help was asked for, which ends with status 0 instead of
            // the usage status 2.
            return -1;
        }
        if (a == "-C") {
            if (i + 1 >= argc)
                return usage_error("-C needs a directory");
            dir = argv[++i];
            continue;
        }
        break;
    }
    if (i >= argc)
        return usage_error("no action given");
    for (; i < argc; ++i) {
        action act;
        act.name = argv[i];
        // Stands between actions and holds for the whole run wherever it is given, because no
        // surface is made until parsing is over: "evolve --png P --size 800x600" draws at 800 x
        // 600.
        if (act.name == "--size") {
            if (i + 1 >= argc || !parse_size(argv[i + 1], size))
                return usage_error("--size needs WxH, each 64 to 16384");
            ++i;
            continue;
        }
        if (act.name == "png") {
            if (i + 2 >= argc || std::string(argv[i + 1]) != "fitness")
                return usage_error("png takes fitness FILE");
            act.file = argv[i + 2];
            i += 2;
            actions.push_back(act);
            continue;
        }
        if (act.name == "evolve" || act.name == "test" || act.name == "test-best" || act.name == "master") {
            // --trace (tests only) and --png, in either order
            const bool test = act.name != "evolve" && act.name != "master";
            // Takes options as long as they follow; a repeated one replaces the earlier value. An
            // evolve or master leaves --trace on the line, where the next round refuses it as an
            // unknown action.
            while (i + 1 < argc && (std::string(argv[i + 1]) == "--png" || (test && std::string(argv[i + 1]) == "--trace"))) {
                const std::string option = argv[i + 1];
                if (i + 2 >= argc)
                    return usage_error(option == "--png" ? "--png needs a file or directory" : "--trace needs a file");
                (option == "--png" ? act.png : act.file) = argv[i + 2];
                i += 2;
            }
            actions.push_back(act);
            continue;
        }
        if (act.name == "load") {
            if (i + 1 >= argc)
                return usage_error("load needs a file");
            act.file = argv[++i];
            // The kind is read here when a word follows --as; the branch below catches an --as
            // that ends the line. Whether the file needs a kind is not checked while parsing.
            if (i + 2 < argc + 0 && std::string(argv[i + 1]) == "--as") {
                act.sel_object = kind_from_name(argv[i + 2]);
                if (act.sel_object < 0)
                    return usage_error("--as takes wall, round, small or light");
                i += 2;
            } else if (i + 1 < argc && std::string(argv[i + 1]) == "--as") {
                return usage_error("--as needs wall, round, small or light");
            }
        } else if (act.name == "sample") {
            if (i + 1 >= argc || kind_from_name(argv[i + 1]) < 0)
                return usage_error("sample needs wall, round, small or light");
            act.sample.kind = kind_from_name(argv[++i]);
            // Marks --turns as not given, so that --turns 0 can be told from a missing option.
            act.sample.nturns = -1;
            // An option without a value ends this loop: a bare --turns then fails the nturns test
            // below, and a bare --interval comes up as an unknown action.
            while (i + 2 < argc && (std::string(argv[i + 1]) == "--turns" ||
                                    std::string(argv[i + 1]) == "--initdist" ||
                                    std::string(argv[i + 1]) == "--interval")) {
                char* end = nullptr;
                long v = std::strtol(argv[i + 2], &end, 10);
                // The first test catches text without digits, the second leftovers as in "12x". A
                // number too large for long comes back as LONG_MAX and fails the upper limit,
                // which also makes the cast to int exact.
                if (end == argv[i + 2] || *end != '\0' || v < 0 || v > 100000)
                    return usage_error("--turns, --initdist and --interval need a number");
                std::string option = argv[i + 1];
                (option == "--turns" ? act.sample.nturns
                                     : option == "--initdist" ? act.sample.initdist : act.sample.interval) =
                    static_cast<int>(v);
                i += 2;
            }
            if (act.sample.nturns < 0)
                return usage_error("sample needs --turns N");
            // True when standard input is a terminal, false for a script with piped input.
            act.sample.ask = isatty(0) != 0;
        } else if (act.name != "info" && act.name != "save-params" && act.name != "evolve" &&
                   act.name != "master" && act.name != "serial-test" && act.name != "sample") {
            std::string fault = "unknown action '" + act.name + "'";
            return usage_error(fault.c_str());
        }
        actions.push_back(act);
    }
    return 0;
}

// For the actions that cannot do without a configuration. Its callers go straight on after it, so
// they count on show_errorf ending the program.
void require_parameters(const experiment& ex)
{
    if (ex.params_loaded != 1)
        show_errorf("cannot read the configuration file %s: nothing to run", ex.cfname);
}

// The image of the client area, made once when the first picture is asked
// for, so that a run without pictures never starts the drawing library.
struct picture_state {
    // Null in a program built without drawing; asking for a picture is then an error.
    surface_factory factory = nullptr;
    picture_size size;
    std::unique_ptr<draw_surface> surface;

    // Later calls return the same surface, so all actions of a run draw on one image of one size.
    // Callers dereference the result at once and count on show_error not returning.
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
// when the action asks for pictures.
template <typename Command>
void with_pictures(experiment& ex, picture_state& pictures, const action& act, Command command)
{
    if (act.png.empty()) {
        command();
        return;
    }
    picture_target target;
    // A target that cannot be prepared costs the pictures, not the run: the command is performed
    // all the same.
    if (!prepare_picture_target(target, act.png)) {
        command();
        return;
    }
    // The surface and views must last for the whole command, since the hooks draw while it runs.
    // They are detached before views goes out of scope, so the experiment is not left with hooks
    // of a dead object.
    picture_hooks views(*pictures.get(), target);
    views.attach(ex);
    command();
    views.detach(ex);
}

// The fitness graph as the Display menu draws it: origin 50, 50, rows 0 to
// 1000 of the statistics loaded last.
void draw_fitness_picture(experiment& ex, picture_state& pictures, const std::string& file)
{
    draw_surface& s = *pictures.get();
    view_state v;
    v.surface = &s;
    v.blackwhite = ex.par.blackwhite;
    clear_view(v);
    v.view_xoff = v.view_yoff = 50;
    draw_fitness_graph(v, ex.stats, ex.par, 1000, 0);
    // A failed write warns and no more: it does not count as a refused run, so later actions still
    // follow.
    if (!write_picture(s, file))
        show_warningf("cannot write the picture %s", file.c_str());
}

} // namespace

// The order of the steps matters. The directory is entered before startup, which opens its files
// by relative name; the message boxes are installed first, so that what startup reports reaches
// the terminal; and stop_flag is set before the handler that reads it.
int runner_main(int argc, char** argv, surface_factory make_surface)
{
    // new makes the experiment directory: no start-up, no other action.
    for (int i = 1; i < argc; ++i) {
        // Steps over "-C DIR" pairs to find the first action. Just that word is compared with
        // "new", so "load new" still loads a file of that name.
        if (std::strcmp(argv[i], "-C") == 0 && i + 1 < argc) {
            ++i;
        } else {
            if (std::strcmp(argv[i], "new") == 0) {
                // Past position 1 the word before "new" is the last -C's directory: in "-C lab new
                // x" new is argv[3] and lab argv[2]. Everything after "new" goes to its command
                // unparsed.
                if (i > 1 && chdir(argv[i - 1]) != 0)
                    show_errorf("cannot enter the experiment directory %s", argv[i - 1]);
                return new_experiment_command(std::vector<std::string>(argv + i + 1, argv + argc));
            }
            break;
        }
    }

    std::string dir = ".";
    std::vector<action> actions;
    picture_state pictures;
    pictures.factory = make_surface;
    int parsed = parse_actions(argc, argv, dir, actions, pictures.size);
    if (parsed == -1)
        return 0;
    if (parsed != 0)
        return parsed;

    if (chdir(dir.c_str()) != 0)
        show_errorf("cannot enter the experiment directory %s", dir.c_str());

    auto ex = std::make_unique<experiment>();
    terminal_progress progress;
    install_message_boxes(&progress);

    stop_flag = &ex->run.stop_requested;
    // With no flags set, the handler stays installed for the second Ctrl-C, and a blocking call it
    // interrupts may return with EINTR instead of being restarted.
    struct sigaction sa = {};
    sa.sa_handler = on_interrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);

    // Goes on even when the configuration cannot be read; each action below decides whether it can
    // work without one.
    startup(*ex);
    bool refused = false;
    for (const action& act : actions) {
        if (act.name == "info") {
            if (ex->params_loaded != 1)
                show_warningf("cannot read the configuration file %s", ex->cfname);
            print_info(stdout, *ex);
        } else if (act.name == "save-params") {
            require_parameters(*ex);
            save_parameters(*ex, ex->cfname);
        } else if (act.name == "load") {
            load_file(*ex, act.file.c_str(), act.sel_object);
        } else if (act.name == "evolve") {
            require_parameters(*ex);
            // Progress begins before the picture hooks are attached and ends after they are
            // detached, so the two nest. The flag tells a tournament from an evolution.
            progress.begin_run(*ex, false);
            // As the menu item does: the lifetime loop tells an evolution from
            // a test by this flag.
            ex->run.run_evolution = 1;
            with_pictures(*ex, pictures, act, [&] { refused = !run_evolution_command(*ex); });
            progress.end_run(*ex, false);
        } else if (act.name == "test" || act.name == "test-best") {
            require_parameters(*ex);
            ex->run.run_test = 1;
            // The test commands get a null pointer, not an empty name, when no trace was asked
            // for.
            const char* trace = act.file.empty() ? nullptr : act.file.c_str();
            with_pictures(*ex, pictures, act, [&] {
                if (act.name == "test-best")
                    refused = !run_test_best_command(*ex, trace);
                else
                    refused = !run_test_command(*ex, trace);
            });
        } else if (act.name == "master") {
            require_parameters(*ex);
            progress.begin_run(*ex, true);
            ex->run.run_master = 1;
            with_pictures(*ex, pictures, act, [&] { refused = !run_master_command(*ex); });
            progress.end_run(*ex, true);
        } else if (act.name == "sample") {
            require_parameters(*ex);
            progress.begin_sampling();
            run_sample(*ex, act.sample);
            progress.end_sampling();
        } else if (act.name == "png") {
            draw_fitness_picture(*ex, pictures, act.file);
        } else if (act.name == "serial-test") {
            progress.begin_serial_test(*ex);
            ex->run.run_serialtest = 1;
            refused = !run_serialtest_command(*ex);
            progress.end_serial_test(*ex);
        }
        // A stop ends the whole run, as it ends the running command; a
        // refused run ends it too, the later actions may build on it.
        if (interrupts > 0 || refused)
            break;
    }
    std::fflush(stdout);
    // progress is a local object, so the message boxes must let go of it before this function
    // returns.
    install_message_boxes(nullptr);
    // An interrupt by itself does not change the status; a refused command does.
    return refused ? 1 : 0;
}
