// tarsimel.Experiment: start-up, parameters, evaluation and evolution.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include "bindings.h"
#include "core/param_table.h"
#include "evo/genomes.h"
#include "evo/hooks.h"
#include "evo/stats.h"
#include "run/commands.h"
#include "run/embedding.h"
#include "run/replications.h"
#include "run/run_files.h"
#include "run/startup.h"
#include "run/validate.h"

// Puts one started experiment record behind a Python class that reads and sets parameters,
// evaluates genomes and runs evolutions. Only start() replaces the record; set_param goes through
// it again for each change, while evaluate_py and evolve_py work on what copy() returns. Python
// arguments are checked and turned into C++ data first, and the work then runs on a thread in the
// experiment directory. During an evolution, generation_done hands a report through
// progress_exchange to the calling thread, which makes the callback and sends back whether to
// stop.
void py_experiment::start()
{
    // Built apart from ex, so that an exception on any line before the final move leaves the
    // earlier record in use.
    auto fresh = std::make_unique<experiment>();
    run_in_dir(dir, [&] { startup(*fresh, &overrides); });
    if (fresh->params_loaded != 1)
        show_errorf("cannot read the configuration file %s: nothing to run", fresh->cfname);
    // Checked after start-up because an override can be well formed and still not take effect in
    // this configuration; the text returned names the reason and is empty when all of them were
    // applied.
    std::string fault = unapplied_override(*fresh, overrides);
    if (!fault.empty())
        throw py::value_error(fault);
    ex = std::move(fresh);
}

// Needs a start() that has succeeded: ex is null until then.
std::unique_ptr<experiment> py_experiment::copy(int real_robot) const
{
    auto c = std::make_unique<experiment>();
    copy_experiment(*c, *ex);
    // Set before the link is considered, so the mode asked for decides and not the configured one:
    // 0 keeps a real-robot configuration from opening its port for this copy.
    if (real_robot >= 0)
        c->par.real_robot = real_robot;
    // A relative device (TARSIMEL_COM1=robot.tty) names one in the
    // experiment directory, as at start-up.
    if (c->par.real_robot == 1)
        run_in_dir(dir, [&] { open_configured_link(*c); });
    return c;
}

namespace {

using shared_exp = std::shared_ptr<py_experiment>;

// NAME or popP.NAME: the row and the population (-1: not given).
const param_row& row_of(const std::string& key, int& pop)
{
    // Stays -1 for a plain name, which callers must handle before using it as an index.
    pop = -1;
    std::string name = key;
    // The length must exceed 5 so that at least one character follows the prefix: "pop1.X" gives
    // population 1 and the name "X", while "pop1." alone is looked up whole as a plain name. Only
    // the digits 0 and 1 are recognised, so "pop2.X" is also looked up as it stands.
    if (key.size() > 5 && key.compare(0, 3, "pop") == 0 && (key[3] == '0' || key[3] == '1') && key[4] == '.') {
        pop = key[3] - '0';
        name = key.substr(5);
    }
    const param_row* row = find_param(name.c_str());
    if (!row) {
        std::string near = nearest_param_names(name);
        throw py::key_error("unknown parameter " + key + (near.empty() ? "" : " (nearest: " + near + ")"));
    }
    // A prefix is accepted only on rows of the population section. A plain name passes here for a
    // row of any section.
    if (pop >= 0 && row->section != section_pop)
        throw py::key_error(key + ": " + row->name + " is not a population's parameter");
    return *row;
}

py::object get_param(const py_experiment& e, const std::string& key)
{
    int pop;
    const param_row& row = row_of(key, pop);
    // row_of checks the digit but not the experiment, so "pop1.X" with a single population is
    // refused here, before the value is read. The -1 of a plain name passes this test.
    if (pop >= e.ex->par.npops)
        throw py::key_error(key + ": the experiment has " + std::to_string(e.ex->par.npops) + " population(s)");
    // A plain name of a population's parameter reads population 0.
    double v = param_value(*e.ex, row, pop < 0 ? 0 : pop);
    if (row.type == type_float)
        return py::float_(v);
    // param_value gives a double for every type; rows that are not floats go back to Python as
    // whole numbers.
    return py::int_(static_cast<long long>(v));
}

void set_param(py_experiment& e, const std::string& key, py::object value)
{
    // Every kind of value is turned into text first, so that parse_override alone decides what is
    // valid. Without the bool branch's text, str() would give "True" and not "1".
    std::string text;
    if (py::isinstance<py::bool_>(value))
        text = value.cast<bool>() ? "1" : "0";
    else if (py::isinstance<py::int_>(value))
        text = std::to_string(value.cast<long long>());
    else if (py::isinstance<py::float_>(value)) {
        char buf[64];
        // Nine significant digits are enough to bring any single-precision float back exactly; a
        // double with more is rounded, so 0.12345678912 is passed on as 0.123456789.
        std::snprintf(buf, sizeof buf, "%.9g", value.cast<double>());
        text = buf;
    } else
        text = py::str(value).cast<std::string>();
    param_override ov;
    std::string fault = parse_override(key + "=" + text, ov);
    if (!fault.empty())
        throw py::value_error(fault);
    // Kept whole because the loop below may erase an entry that has to come back, in its old
    // place, if the restart fails.
    std::vector<param_override> saved = e.overrides;
    // A later value of the same parameter replaces the earlier one.
    for (auto it = e.overrides.begin(); it != e.overrides.end();)
        it = it->row == ov.row && it->pop == ov.pop ? e.overrides.erase(it) : it + 1;
    // The new value goes last. An override of the same row with a different pop is not erased and
    // stays ahead of it.
    e.overrides.push_back(ov);
    // A parameter takes effect by a complete new start-up, not by changing the record in place.
    // When that fails, start() has left ex alone, so the list must be put back too; otherwise the
    // next successful set would apply the refused value again.
    try {
        e.start();
    } catch (...) {
        e.overrides = saved;
        throw;
    }
}

// Plain names only: a population's parameter appears once, without its pop0. and pop1. forms.
std::vector<std::string> param_keys()
{
    int n = 0;
    const param_row* rows = param_rows(&n);
    std::vector<std::string> keys;
    for (int i = 0; i < n; ++i)
        keys.emplace_back(rows[i].name);
    return keys;
}

// The refusal of a run that cannot be sound: its problems are warnings.
void require_run(const experiment& ex, run_command c)
{
    // The check is made on the record about to run, so a mode or parameter changed on a copy
    // counts.
    if (!run_allowed(ex, c))
        show_error("the experiment cannot run as configured (see the warnings)");
}

void check_pop(const experiment& ex, int pop)
{
    // Must come before any use of pop as an index, since it arrives from Python unchanged and may
    // be negative.
    if (pop < 0 || pop >= ex.par.npops)
        throw py::value_error("pop " + std::to_string(pop) + ": the experiment has " + std::to_string(ex.par.npops) +
                              " population(s)");
}

// The rows of an integer array of genomes of ngenes genes each, row after row.
std::vector<int> genes_of(py::array_t<long long, py::array::c_style | py::array::forcecast> genomes, int ngenes,
                          const std::string& what, const std::string& whose)
{
    // A single genome may be given as a flat array: shape (120) becomes (1, 120). A wrong length
    // is then caught by the column check below.
    if (genomes.ndim() == 1)
        genomes = genomes.reshape({static_cast<py::ssize_t>(1), genomes.shape(0)});
    if (genomes.ndim() != 2 || genomes.shape(1) != ngenes)
        throw py::value_error(what + ": one row of " + std::to_string(ngenes) + " genes per individual of " + whose);
    const py::ssize_t n = genomes.shape(0);
    // Keeps rows times genes within an int, as evaluate_py counts genomes in an int: with 100
    // genes at most 21474836 rows pass. The max avoids a division by zero for a genome without
    // genes.
    if (n > INT_MAX / std::max(ngenes, 1))
        throw py::value_error(what + ": too many rows");
    std::vector<int> genes(static_cast<size_t>(n) * ngenes);
    auto g = genomes.unchecked<2>();
    for (py::ssize_t i = 0; i < n; ++i)
        for (int k = 0; k < ngenes; ++k) {
            // Read as 64 bits so that a gene outside the int range is seen and refused, where a
            // direct conversion to int would change its value silently.
            long long v = g(i, k);
            if (v < INT_MIN || v > INT_MAX)
                throw py::value_error(what + ": a gene does not fit an int");
            genes[static_cast<size_t>(i) * ngenes + k] = static_cast<int>(v);
        }
    return genes;
}

py::array_t<double> evaluate_py(const py_experiment& e, py::object genomes, int pop, py::object opponents,
                                py::object seed, int generation, int threads, py::object replay)
{
    if (threads < 0)
        throw py::value_error("threads: 0 (one per core) or more");
    // The checks read the started record itself; the copy is made only after all arguments have
    // passed.
    const experiment& base = *e.ex;
    check_pop(base, pop);
    const int ngenes = base.gs.ngenes[pop];
    std::vector<int> genes = genes_of(genomes, ngenes, "genomes", "population " + std::to_string(pop));
    // genes_of has made sure the size is a whole number of rows. An empty array of the right width
    // gives n = 0 and an empty result.
    const int n = static_cast<int>(genes.size() / std::max(ngenes, 1));
    std::vector<int> opp;
    if (!opponents.is_none()) {
        if (base.par.npops != 2)
            throw py::value_error("opponents: the experiment has one population");
        // The array is copied into opp here because the evaluation runs without the interpreter's
        // lock and must not touch Python objects.
        auto o = opponents.cast<py::array_t<int, py::array::c_style | py::array::forcecast>>();
        if (o.ndim() != 1 || o.shape(0) != n)
            throw py::value_error("opponents: one opponent slot per genome");
        opp.assign(o.data(), o.data() + n);
    }
    // A generation evaluates population 0 before population 1: its draws
    // and the worlds it leaves come first. A fixed population 0 is not
    // evaluated.
    const bool coevolved = pop == 1 && base.par.npops == 2 && base.ar.pind[0].fixed != 1;
    // Three cases follow: no replay, replay with first left empty (the seed's own genomes), and
    // replay with the rows given in first.
    bool replaying = false;
    std::vector<int> first;
    if (py::isinstance<py::bool_>(replay)) {
        // True is the default, so it is quietly dropped where there is nothing to replay; an
        // explicit array in the same situation is an error, as in the branch below.
        replaying = coevolved && replay.cast<bool>();
    } else {
        if (!coevolved)
            throw py::value_error(
                "replay: genomes of population 0 only before population 1 of a co-evolution "
                "whose population 0 is not fixed");
        first = genes_of(replay, base.gs.ngenes[0], "replay", "population 0");
        // The replay must fill the population exactly, as a generation does: with popsize 20, 19
        // or 21 rows are refused. Another count would leave the random generator elsewhere when
        // population 1 starts.
        if (first.size() != static_cast<size_t>(base.par.popsize) * base.gs.ngenes[0])
            throw py::value_error("replay: popsize (" + std::to_string(base.par.popsize) + ") genomes of population 0");
        replaying = true;
    }
    const int s = seed.is_none() ? base.par.seed : seed.cast<int>();
    std::vector<double> fitness(static_cast<size_t>(n), 0.0);
    auto run = e.copy();
    // The command checked is evolve because the individuals are run under an evolution's
    // conditions, with run_evolution set to match.
    require_run(*run, run_command::evolve);
    run->run.run_evolution = 1;
    run->threads = threads > 0 ? threads : available_cores();
    // In the experiment directory: auto-teaching writes its error lines
    // there.
    run_in_dir(e.dir, [&] {
        // The order in this body fixes the values: seeding first, then population 0 if replayed,
        // then the genomes asked for. Each step starts from the generator and worlds the one
        // before it left.
        seed_as_evolution(*run, s);
        if (replaying) {
            const int popsize = run->par.popsize;
            // Taken after the seeding, which has by then put generation 0's random genomes into
            // the slots; read earlier, they would be the start-up's. The copy relies on population
            // 0's genomes lying one after another from slot 0.
            if (first.empty())
                first.assign(run->gs.slot(0, 0), run->gs.slot(0, 0) + static_cast<size_t>(popsize) * run->gs.ngenes[0]);
            // evaluate_genomes needs somewhere to write; the replay is done for its side effects
            // on the run and these values are dropped.
            std::vector<double> ignored(static_cast<size_t>(popsize));
            evaluate_genomes(*run, generation, 0, first.data(), popsize, nullptr, ignored.data());
        }
        evaluate_genomes(*run, generation, pop, genes.data(), n, opp.empty() ? nullptr : opp.data(), fitness.data());
    });
    // run_in_dir has returned, so the interpreter's lock is held again and a Python object can be
    // made.
    py::array_t<double> out(n);
    std::copy(fitness.begin(), fitness.end(), out.mutable_data());
    return out;
}

// The progress of an evolution in Python: a stop from Ctrl-C or from the
// callback is the Stop command, the run ends as the Stop menu item ends it.
// The run goes on a thread of its own in the experiment directory; the
// calling thread waits for it, calls the callback when a generation has
// ended (that generation's thread waits for the answer) and, on Python's
// main thread (the only one that runs signal handlers), checks for signals
// every 20 ms.
struct generation_report {
    // Plain C++ data, because it is filled on a generation's thread that does not hold the
    // interpreter's lock; report_dict makes the Python objects later on the calling thread.
    int seed = 0, generation = 0;
    bool stopped = false;
    std::vector<std::vector<double>> fitness; // per population
};

// A slot for one question and its answer. report set with answered false is a question waiting,
// report set with answered true is a reply not yet collected, and report null is a free slot.
// Every field is read and written under lock, and one condition serves all waiters, so each change
// wakes them all.
struct progress_exchange {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;                   // the run has ended
    generation_report* report = nullptr; // waiting for the callback
    bool answered = false, stop = false;

    // From the generation's thread: the callback's answer, whether to stop.
    bool ask(generation_report& r)
    {
        std::unique_lock<std::mutex> hold(lock);
        // One report at a time (replications on threads end theirs apart).
        changed.wait(hold, [&] { return report == nullptr; });
        // Only the address is passed: r lives on the asking thread's stack and stays valid because
        // that thread does not leave ask before the answer.
        report = &r;
        answered = false;
        changed.notify_all();
        changed.wait(hold, [&] { return answered && report == &r; });
        const bool s = stop;
        // Frees the slot; the notification after it wakes another replication waiting at the top
        // of ask.
        report = nullptr;
        changed.notify_all();
        return s;
    }
};

struct python_progress : run_hooks {
    bool has_callback = false;
    experiment* ex = nullptr;
    progress_exchange* exchange = nullptr;

    python_progress() { per_cycle = false; }

    void stop(const experiment& x)
    {
        // Both records are marked because x, the one whose generation ended, may belong to a
        // replication and differ from ex. The flag is atomic, so the calling thread may set it
        // while the run goes on. The run ends where it next looks at the flag.
        ex->run.stop_requested = 1;
        const_cast<experiment&>(x).run.stop_requested = 1;
    }
    void generation_done(const experiment& x, int g) override
    {
        // Without a callback nothing waits here; a stop from a signal still reaches the run
        // through the flag.
        if (!has_callback)
            return;
        generation_report r;
        r.seed = x.par.seed;
        r.generation = g;
        r.stopped = x.run.stop_requested.load() != 0;
        for (int p = 0; p < x.par.npops; ++p)
            r.fitness.emplace_back(x.gs.popfit[p].begin(), x.gs.popfit[p].begin() + x.par.popsize);
        // Blocks this generation's thread until the calling thread has answered, so the run does
        // not move on during the callback.
        if (exchange->ask(r))
            stop(x);
    }
};

py::dict report_dict(const generation_report& r)
{
    py::dict info;
    info["seed"] = r.seed;
    info["generation"] = r.generation;
    py::list best, mean, fitness;
    for (const std::vector<double>& values : r.fitness) {
        // Values 1, 4 and 2.5 give best 4 and mean 2.5. A NaN fails the comparison and leaves best
        // as it was, but makes the mean NaN. A population without values reports the starting
        // number as best and 0 as mean.
        double b = -99990.0, sum = 0.0;
        py::array_t<double> f(static_cast<py::ssize_t>(values.size()));
        for (size_t k = 0; k < values.size(); ++k) {
            f.mutable_data()[k] = values[k];
            if (values[k] >= b)
                b = values[k];
            sum += values[k];
        }
        best.append(b);
        mean.append(values.empty() ? 0.0 : sum / static_cast<double>(values.size()));
        fitness.append(f);
    }
    info["best"] = best;
    info["mean"] = mean;
    info["fitness"] = fitness;
    info["stopped"] = r.stopped;
    return info;
}

// One evolution at a time in the process: replications on threads install
// their message boxes for all. A progress callback runs on the thread that
// holds it, so an evolution started from one nests.
std::recursive_mutex evolving;

py::dict evolve_py(py_experiment& e, py::object progress, int jobs, int replication, bool overwrite)
{
    // Locked below with the interpreter's lock released: the evolution that holds this mutex needs
    // that lock for its callbacks, so waiting with it held would block both for good.
    std::unique_lock<std::recursive_mutex> one(evolving, std::defer_lock);
    {
        py::gil_scoped_release free;
        one.lock();
    }
    auto run = e.copy();
    replication_plan plan;
    plan.jobs = jobs;
    plan.only = replication;
    // The run, the exchange, the hooks and the results are declared before the runner, whose
    // thread uses them by reference, and so are destroyed after it.
    progress_exchange exchange;
    python_progress hooks;
    hooks.has_callback = !progress.is_none();
    hooks.ex = run.get();
    hooks.exchange = &exchange;
    run->hooks = &hooks;
    run->run.run_evolution = 1;

    bool ran = false;
    std::vector<std::string> files;
    dir_thread runner(e.dir, [&] {
        // Reports the end from a destructor, so that done is set on a normal return and on an
        // exception alike; otherwise the calling thread would go round its loop forever.
        struct ending {
            progress_exchange& x;
            ~ending()
            {
                std::lock_guard<std::mutex> hold(x.lock);
                x.done = true;
                x.changed.notify_all();
            }
        } end{exchange};
        // Looked for only when the check lets the run start; a refused run goes on to
        // run_evolution_command, which deals with the refusal. The throw comes before anything is
        // written and reaches Python through join.
        if (!overwrite && validate_run(*run, run_command::evolve).ok()) {
            std::vector<std::string> in_way = files_in_the_way(*run, plan.only);
            if (!in_way.empty())
                throw tarsimel_fault("evolve would overwrite " + in_way[0],
                                     in_way.size() > 1 ? std::to_string(in_way.size()) +
                                                             " result files of an earlier run are in the way; "
                                                             "overwrite=True replaces them"
                                                       : "overwrite=True replaces it");
        }
        // Must be taken before the run: run_files_written compares against it to tell this run's
        // files from older ones.
        std::vector<file_state> before = snapshot_run_files(*run, run_kind::evolution, plan.only);
        ran = run_evolution_command(*run, plan);
        files = run_files_written(*run, run_kind::evolution, before, plan.only);
    });

    // A KeyboardInterrupt (or what a signal handler raised) or the
    // callback's exception stops the run; it is raised once the run has
    // ended with its files whole.
    std::unique_ptr<py::error_already_set> raised;
    // Holds what is not a Python error, such as the cast failure when a callback's result has no
    // truth value.
    std::exception_ptr failure;
    for (;;) {
        generation_report* report = nullptr;
        {
            // Declared before hold, so the exchange is unlocked before this thread waits to get
            // the interpreter's lock back, and the run's threads are not held up meanwhile.
            py::gil_scoped_release free;
            std::unique_lock<std::mutex> hold(exchange.lock);
            // An answered report can still be in the slot until its thread wakes, so the test
            // needs both fields; with report alone the same generation would be delivered twice.
            // On a timeout neither branch below applies and the round only checks for signals.
            exchange.changed.wait_for(hold, std::chrono::milliseconds(20),
                                      [&] { return exchange.done || (exchange.report && !exchange.answered); });
            if (exchange.report && !exchange.answered)
                report = exchange.report;
            else if (exchange.done)
                break;
        }
        bool stop = false;
        // Once a Python exception is held the callback is not called again, yet later reports are
        // still answered below, since their threads wait for it.
        if (report && !raised) {
            try {
                in_callback marked;
                py::object r = progress(report_dict(*report));
                // A callback that returns nothing gives None and the run goes on; False or 0 stops
                // it.
                stop = !r.is_none() && !r.cast<bool>();
            } catch (py::error_already_set& x) {
                raised = std::make_unique<py::error_already_set>(std::move(x));
            } catch (...) {
                // Raised once the run, which waits for this answer, has ended.
                if (!failure)
                    failure = std::current_exception();
            }
        }
        // Does nothing but on Python's main thread.
        if (!raised && PyErr_CheckSignals() != 0)
            raised = std::make_unique<py::error_already_set>();
        if (raised || failure)
            stop = true;
        // The flag is set before the answer is sent, so the run already finds it when the
        // generation's thread wakes.
        if (stop)
            hooks.stop(*run);
        if (report) {
            std::lock_guard<std::mutex> hold(exchange.lock);
            exchange.stop = stop;
            exchange.answered = true;
            exchange.changed.notify_all();
        }
    }
    {
        // Released because the ending run may still need the interpreter's lock. An exception from
        // the run's own body is raised by join and so takes precedence over one held from the
        // callback.
        py::gil_scoped_release free;
        runner.join();
    }
    if (failure)
        std::rethrow_exception(failure);
    if (raised) {
        // Hands the held error back to the interpreter, from where the new exception object picks
        // it up with its type and traceback.
        raised->restore();
        throw py::error_already_set();
    }
    // A run stopped by a False from the callback also arrives here and returns normally, with the
    // files it wrote.
    py::dict out;
    out["ran"] = ran;
    out["files"] = files;
    return out;
}

} // namespace

void bind_experiment(py::module_& m)
{
    py::class_<py_experiment, shared_exp>(m, "Experiment", R"doc(
Experiment(dir): an experiment directory after the program's start-up.

dir: the experiment directory (relative to the working directory). Reads
robot.cf, the environment files, motor.sam and the sample tables of dir as
tarsimel-run -C dir does, without changing the working directory; with
real_robot set the serial link is opened as well. Warnings of the start-up become tarsimel.Warning
warnings; an error raises tarsimel.Error (text, detail). A directory
without a readable robot.cf raises tarsimel.Error.
)doc")
        .def(py::init([](const std::string& dir) {
                 auto e = std::make_shared<py_experiment>();
                 // Made absolute at once, so that a later change of Python's working directory
                 // does not point the experiment elsewhere.
                 e->dir = std::filesystem::absolute(dir).string();
                 // When start-up fails the constructor raises and no object reaches Python, so the
                 // methods below can rely on ex being set.
                 with_messages([&] { e->start(); });
                 return e;
             }),
             py::arg("dir"))
        .def_property_readonly(
            "dir", [](const py_experiment& e) { return e.dir; }, "The experiment directory.")
        .def_property_readonly(
            "popsize", [](const py_experiment& e) { return e.ex->par.popsize; }, "Individuals per population.")
        .def_property_readonly(
            "npops", [](const py_experiment& e) { return e.ex->par.npops; }, "Number of populations (1 or 2).")
        .def(
            "genome_length",
            [](const py_experiment& e, int pop) {
                check_pop(*e.ex, pop);
                return e.ex->gs.ngenes[pop];
            },
            py::arg("pop") = 0, "genome_length(pop=0): genes of an individual of population pop.")
        .def(
            "ninputs",
            [](const py_experiment& e, int pop) {
                check_pop(*e.ex, pop);
                return e.ex->ar.pind[pop].layer_descp[0];
            },
            py::arg("pop") = 0, "ninputs(pop=0): the network input vector's length.")
        .def(
            "noutputs",
            [](const py_experiment& e, int pop) {
                check_pop(*e.ex, pop);
                return e.ex->ar.pind[pop].noutputs;
            },
            py::arg("pop") = 0, "noutputs(pop=0): the motor outputs of population pop.")
        .def("_get_param", [](const py_experiment& e, const std::string& key) { return get_param(e, key); })
        .def("_set_param", [](py_experiment& e, const std::string& key,
                              py::object v) { with_messages([&] { set_param(e, key, v); }); })
        .def_static("_param_keys", &param_keys)
        .def(
            "evaluate",
            [](const py_experiment& e, py::object genomes, int pop, py::object opponents, py::object seed,
               int generation, int threads, py::object replay) {
                // The warnings a run leaves waiting are issued here, back on the calling thread
                // with the interpreter's lock held.
                return with_messages(
                    [&] { return evaluate_py(e, genomes, pop, opponents, seed, generation, threads, replay); });
            },
            py::arg("genomes"), py::arg("pop") = 0, py::arg("opponents") = py::none(), py::arg("seed") = py::none(),
            py::arg("generation") = 0, py::arg("threads") = 0, py::arg("replay") = true, R"doc(
evaluate(genomes, pop=0, opponents=None, seed=None, generation=0, threads=0, replay=True) -> ndarray

Fitness of each genome (a row of genome_length(pop) integer genes, as the
genome files hold them) through the program's own lifetime loop and fitness
function, as generation `generation` of an evolution evaluates its
individuals: popsize at a time in slots 0, 1, ..., the random generator
seeded with `seed` (default: the parameter seed) and advanced past the
random genomes of generation 0, then going on from one evaluation to the
next. So the genomes of a run's G0 file with its seed give exactly the
values of its FitP file for generation 0. opponents: one slot of the other
population per genome (two populations only), default the automatic choice.
Runs without the interpreter's lock, the individuals spread over `threads`
threads (0: one per core; 1: one after another) as the program's evolution
spreads a generation's, with the same values for any count. Explicit
opponents, the real robot and a tournament evaluate one after another.
Each call starts from the experiment as started up.

pop=1 of a co-evolution: a generation evaluates population 0 before
population 1, and so does evaluate unless replay=False: population 0's
popsize slots (generation 0's random genomes of the seed, or the rows of
replay when it is an array of population 0's genomes) are evaluated first,
their values dropped, so that a run's G0P1 file gives its FitP1 values.
replay=False evaluates population 1 straight from the seeded generator
(quicker; other values). No replay for a fixed population 0, which the
program does not evaluate.
)doc")
        .def(
            "evolve",
            [](py_experiment& e, py::object progress, int jobs, int replication, bool overwrite) {
                return with_messages([&] { return evolve_py(e, progress, jobs, replication, overwrite); });
            },
            py::arg("progress") = py::none(), py::arg("jobs") = 1, py::arg("replication") = -1,
            py::arg("overwrite") = false, R"doc(
evolve(progress=None, jobs=1, replication=-1, overwrite=False) -> dict

The program's evolution in the experiment directory, as tarsimel-run evolve:
nreplications seeds (jobs at a time; 0: one per core), or with replication=K
only seed+K. Refuses (tarsimel.Error) to overwrite an earlier run's result
files unless overwrite=True. progress(info) is called after every
generation with a dict: seed, generation, best and mean (per population),
fitness (per population, a NumPy array of the generation's values) and
stopped; it runs on the calling thread, one generation at a time (with
replications on threads, the one that ended its generation waits). A
callback returning False, its exception, or Ctrl-C (KeyboardInterrupt, on
Python's main thread), stops the run as the Stop command, and the exception
is raised once the run has ended: the generation it stopped in is saved and
every result file ends with a whole line. The run goes on a thread of its
own whose working directory is the experiment's; the process's working
directory does not change. Returns {"ran": bool, "files": [names written]}.
)doc");
}
