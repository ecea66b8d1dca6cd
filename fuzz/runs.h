// A configuration and its environment files, run: the input is the
// configuration file, then each world of the series after a line "====",
// (world1.env, world2.env, ... up to five; without such a line world 1 is a
// walled box). When they load, the run commands go one after the other, as
// the runner's actions would: evolve, test of the current individuals with
// its trace, the best-individual test on the statistics just written and
// the master tournament, each with the check before it. The invariants are
// the ones every run must keep: a refused run writes nothing and says so;
// a run the check lets start ends without a fatal message, without undefined
// behaviour and with its files written. Inputs whose run would take more
// than a few thousand cycles, and real-robot ones, are only checked, not run.
#pragma once

#include <dirent.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "evo/experiment.h"
#include "readers.h"
#include "run/commands.h"
#include "run/startup.h"
#include "run/validate.h"
#include "world/table_model.h"
#include "world/world.h"

namespace fuzz {

// Cycles of robot time an input may cost, summed over its commands.
constexpr double max_run_cycles = 6000.0;
// Genes of every genome the run keeps, so that no input spends its time
// randomizing a store of millions.
constexpr double max_run_genes = 200000.0;

inline const char runs_separator[] = "\n====\n";

inline const char runs_box_world[] =
    "walls 4\n0 0 400 0\n0 0 0 400\n400 0 400 400\n0 400 400 400\n"
    "rounds 1 radius 27.5\n200 200\nsrounds 0 radius 0\nfoodzones 1\n"
    "320 320 40\nlights 1\n320 320\nstarts 0\nlandmarks 0\nEND\n";

// The tables of the model, made once and lent to each input's experiment.
inline sample_tables& runs_tables()
{
    static sample_tables* tables = [] {
        auto* t = new sample_tables;
        fill_model_tables(*t);
        return t;
    }();
    return *tables;
}

// The wall table as the model makes it: alternate walls load wall1.sam and
// wall2.sam over the lent one, which is put back after such a run.
inline const sample_table& runs_model_wall()
{
    static const sample_table* wall = new sample_table(runs_tables().wall);
    return *wall;
}

// The alternate wall tables stay in the working directory for every input.
inline bool kept_file(const std::string& name) { return name == "wall1.sam" || name == "wall2.sam"; }

inline void write_alternate_walls()
{
    for (const char* name : {"wall1.sam", "wall2.sam"})
        if (std::FILE* f = std::fopen(name, "r"))
            std::fclose(f);
        else
            save_sample_table(name, runs_model_wall());
}

inline std::set<std::string> files_here()
{
    std::set<std::string> names;
    if (DIR* d = opendir(".")) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

inline void remove_files_here()
{
    for (const std::string& name : files_here())
        if (!kept_file(name))
            std::remove(name.c_str());
}

inline double at_least_one(int v) { return v > 1 ? static_cast<double>(v) : 1.0; }

// What evolve, the two tests and the tournament would cost together, in
// cycles of one robot.
inline double run_cost(const params& par)
{
    const double robots = at_least_one(par.npops) * at_least_one(par.timelap);
    const double cycle = at_least_one(par.nsweeps) * robots;
    const double gens = at_least_one(par.ngenerations - (par.startgen > 0 ? par.startgen : 0));
    const double evolve =
        at_least_one(par.nreplications) * gens * at_least_one(par.popsize) * at_least_one(par.nepochs) * cycle;
    const double tests = 2.0 * at_least_one(par.nepochs) * cycle;
    const double master =
        at_least_one(par.nreplications) * at_least_one(par.popsize) * at_least_one(par.popsize) * cycle;
    return evolve + tests + master;
}

inline double run_genes(const experiment& ex)
{
    double genes = 0;
    for (int p = 0; p < ex.par.npops && p < max_pops; ++p)
        genes += static_cast<double>(ex.gs.genome[p].size());
    return genes;
}

// One command of the run: the check, then the command, whose result must
// agree with the check. A fatal message once the check let the run start is
// a fault of the check (or of the run).
template <typename Command> inline bool run_checked(experiment& ex, run_command command, Command&& run)
{
    const bool allowed = validate_run(ex, command).ok();
    const std::set<std::string> before = files_here();
    bool ran = false;
    try {
        ran = run();
    } catch (const reader_fault& e) {
        std::fprintf(stderr, "%s: fatal message after the check let it start: %s\n", run_command_name(command),
                     e.what());
        require(false, "a run the check allowed ended with a fatal message");
    }
    require(ran == allowed, "the command and the check disagree");
    if (!allowed)
        require(files_here() == before, "a refused run wrote a file");
    return ran;
}

inline void run_runs(const uint8_t* data, size_t size)
{
    remove_files_here();
    write_alternate_walls();
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t at = input.find(runs_separator);
    const std::string cf = input.substr(0, at);
    write_bytes("robot.cf", reinterpret_cast<const uint8_t*>(cf.data()), cf.size());
    if (at == std::string::npos) {
        write_bytes("world1.env", reinterpret_cast<const uint8_t*>(runs_box_world), sizeof runs_box_world - 1);
    } else {
        for (int k = 1; k <= max_worlds && at != std::string::npos; ++k) {
            const size_t from = at + std::strlen(runs_separator);
            at = input.find(runs_separator, from);
            const std::string env = input.substr(from, at == std::string::npos ? std::string::npos : at - from);
            const std::string name = "world" + std::to_string(k) + ".env";
            write_bytes(name.c_str(), reinterpret_cast<const uint8_t*>(env.data()), env.size());
        }
    }

    auto ex = fresh_experiment();
    // A real-robot configuration opens its link once it is read: it meets
    // a robot that answers every command, and is then only checked.
    static const uint8_t answer[] = "a\n";
    auto port = std::make_unique<scripted_port>();
    port->data = answer;
    port->size = sizeof answer - 1;
    ex->link.port = std::move(port);
    if (load_parameters(*ex, "robot.cf") != 1)
        return;
    settle_experiment(*ex);
    ex->params_loaded = 1;
    load_worlds(ex->ar.worlds, ex->par.nworlds, ex->envfile, &ex->envstatus);
    require(ex->par.nworlds <= max_worlds, "nworlds");

    if (ex->par.real_robot == 1 || run_cost(ex->par) > max_run_cycles || run_genes(*ex) > max_run_genes) {
        for (run_command c : {run_command::evolve, run_command::test, run_command::test_best, run_command::master})
            validate_run(*ex, c);
        return;
    }

    // The tables are lent, not copied, and given back however the run ends.
    struct lent_tables {
        experiment& ex;
        explicit lent_tables(experiment& e) : ex(e) { std::swap(ex.tables, runs_tables()); }
        ~lent_tables()
        {
            std::swap(ex.tables, runs_tables());
            if (ex.par.altwalls == 1)
                runs_tables().wall = runs_model_wall();
        }
    } lent(*ex);

    const int seed = ex->par.seed;
    const int nreplications = ex->par.nreplications;
    ex->run.run_evolution = 1;
    if (run_checked(*ex, run_command::evolve, [&] { return run_evolution_command(*ex); })) {
        // every replication left its statistics
        for (int r = 0; r < nreplications; ++r) {
            const std::string name = "statS" + std::to_string(seed + r) + ".fit";
            std::FILE* f = std::fopen(name.c_str(), "r");
            require(f != nullptr, "an evolution that ran left no statistics");
            std::fclose(f);
        }
    }
    require(ex->par.nworlds <= max_worlds && ex->ar.cworld >= 0 && ex->ar.cworld < max_worlds, "cworld");

    ex->run.run_test = 1;
    run_checked(*ex, run_command::test, [&] { return run_test_command(*ex, "trace.csv"); });

    const std::string stats = "statS" + std::to_string(seed) + ".fit";
    load_stats(*ex, stats.c_str());
    ex->run.run_test = 1;
    run_checked(*ex, run_command::test_best, [&] { return run_test_best_command(*ex, nullptr); });

    ex->run.run_master = 1;
    run_checked(*ex, run_command::master, [&] { return run_master_command(*ex); });
    require(ex->ar.cworld >= 0 && ex->ar.cworld < max_worlds, "cworld");
}

inline const reader_entry runs_entry = {"runs", run_runs};

} // namespace fuzz
