// Every reader of a file a user can hand the program, driven by one byte
// string in the working directory: the fuzz programs call these, and the
// regression test replays the inputs they found through the same calls.
//
// A reader ends with the data read, or with its fatal message, which the
// throwing message boxes turn into a reader_fault. Anything else (a signal,
// another exception, a broken invariant on the data read) is a fault of the
// reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "evo/experiment.h"
#include "core/messages.h"
#include "core/params.h"
#include "run/config.h"
#include "run/startup.h"
#include "evo/evolve.h"
#include "evo/genome_files.h"
#include "net/individual.h"
#include "robot/link.h"
#include "world/tables.h"
#include "world/world.h"

namespace fuzz {

// The fatal message of a reader, as the error box would show it.
struct reader_fault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Errors throw their text (a detail line is dropped); warnings and status
// lines are counted and dropped.
struct throwing_messages : message_boxes {
    int warnings = 0;
    void error(const char* text) override { throw reader_fault(text); }
    void warning(const char*) override { ++warnings; }
    void status(const char*) override {}
    void error_detail(const char* text, const char*) override { error(text); }
    void warning_detail(const char* text, const char*) override { warning(text); }
};

// A broken invariant on what a reader accepted: the process stops loudly
// so that the fuzzer keeps the input.
inline void require(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "reader invariant broken: %s\n", what);
        std::abort();
    }
}

inline void write_bytes(const char* name, const uint8_t* data, size_t size)
{
    std::FILE* f = std::fopen(name, "wb");
    require(f != nullptr, "cannot write the input file");
    if (size > 0)
        require(std::fwrite(data, 1, size, f) == size, "cannot write the input file");
    std::fclose(f);
}

// A serial port whose replies are the bytes of an input, in order; once they
// are used up the robot is silent. Opening always succeeds.
struct scripted_port : serial_port {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t next = 0;
    bool opened = false;
    int open(const char*, const serial_settings&, char*, int) override
    {
        opened = true;
        return 0;
    }
    bool is_open() const override { return opened; }
    int write(const char*, int n, int) override { return n; }
    int read_byte(char& c, int) override
    {
        if (next >= size)
            return 0;
        c = static_cast<char>(data[next++]);
        return 1;
    }
    void purge() override {}
    int speed() const override { return 38400; }
};

// A fresh experiment as start-up leaves it before any file is read.
inline std::unique_ptr<experiment> fresh_experiment()
{
    auto ex = std::make_unique<experiment>();
    init_worlds(ex->ar.worlds);
    alloc_individuals(ex->ar.pind);
    init_population_parameters(*ex);
    return ex;
}

// An experiment configured from the text of a configuration file.
inline std::unique_ptr<experiment> configured_experiment(const char* cf_text)
{
    auto ex = fresh_experiment();
    write_bytes("robot.cf", reinterpret_cast<const uint8_t*>(cf_text), std::strlen(cf_text));
    require(load_parameters(*ex, "robot.cf") == 1, "cannot read a built-in configuration");
    settle_experiment(*ex);
    ex->params_loaded = 1;
    return ex;
}

// The configuration file. A real-robot configuration meets a robot that
// answers every command, so the link never leaves the process.
inline void read_params(const uint8_t* data, size_t size)
{
    static const uint8_t answer[] = "a\n";
    auto ex = fresh_experiment();
    auto port = std::make_unique<scripted_port>();
    port->data = answer;
    port->size = sizeof answer - 1;
    ex->link.port = std::move(port);
    write_bytes("robot.cf", data, size);
    if (load_parameters(*ex, "robot.cf") != 1)
        return;
    settle_experiment(*ex);

    // What was accepted fits the fixed arrays.
    const params& par = ex->par;
    require(par.npops >= 0 && par.npops <= max_pops, "npops");
    require(par.curpop >= 0 && par.curpop < max_pops, "curpop");
    require(par.popsize >= 0 && par.popsize <= max_popsize, "popsize");
    for (int p = 0; p < par.npops; ++p) {
        const individual& ind = ex->ar.pind[p];
        require(ind.nlayers >= 1 && ind.nlayers <= max_layers, "nlayers");
        require(ind.layer_descp[0] >= 0 && ind.layer_descp[0] <= max_inputs, "inputs");
        require(ind.ngenes > 0, "ngenes");
        const size_t slots = static_cast<size_t>(par.popsize) + static_cast<size_t>(par.oppgens);
        require(ex->gs.genome[p].size() == slots * static_cast<size_t>(ind.ngenes), "genome store");
    }
}

// An environment file, as world 1 of the series.
inline void read_world(const uint8_t* data, size_t size)
{
    static world worlds[max_worlds];
    init_worlds(worlds);
    write_bytes("world1.env", data, size);
    int nworlds = 1;
    if (load_worlds(worlds, nworlds, "world1.env") != 1)
        return;
    const world& w = worlds[0];
    require(w.nwalls >= 0 && w.nwalls <= max_objects, "nwalls");
    require(w.nrounds >= 0 && w.nrounds <= max_objects, "nrounds");
    require(w.nsrounds >= 0 && w.nsrounds <= max_objects, "nsrounds");
    require(w.nfoodzones >= 0 && w.nfoodzones <= max_objects, "nfoodzones");
    require(w.nlights >= 0 && w.nlights <= max_objects, "nlights");
    require(w.nstarts >= 0 && w.nstarts <= max_starts, "nstarts");
    require(w.nlandmarks >= 0 && w.nlandmarks <= max_objects, "nlandmarks");
    require(w.dimx >= 0 && w.dimy >= 0, "extent");
    require(nworlds == 1, "nworlds");
}

// A sensor sample table.
inline void read_sample_table(const uint8_t* data, size_t size)
{
    static sample_tables* tables = [] {
        auto* t = new sample_tables;
        alloc_sample_tables(*t);
        return t;
    }();
    write_bytes("wall.sam", data, size);
    load_sample_table("wall.sam", tables->wall);
    const int* h = tables->wall.header;
    require(h[0] >= 0 && h[1] >= 0 && static_cast<long long>(h[0]) * h[1] <= table_cells, "cells");
    require(h[2] >= 0 && h[2] <= table_distances, "nturns");
    require(h[4] > 0, "interdist");
    require(tables->wall.rows.size() == static_cast<size_t>(table_distances) * table_cells, "rows");
}

// The motor table, "motor.sam" in the working directory.
inline void read_motor_table(const uint8_t* data, size_t size)
{
    static motor_table motor;
    write_bytes("motor.sam", data, size);
    load_motor_table(motor);
}

// Configurations a genome file is read against: the first byte of the input
// picks one (low two bits) and the file name (next two bits).
inline const char* const genome_configurations[] = {
    // one population of 8 inputs, 4 hiddens, 2 outputs
    "N1 B2 d0 C2\n8 M L3 H4 I10.00 F1\nG4 g0 o2 R0 d1 N1\ne1 s10 w1\nj0 u999\n",
    // two populations, earlier-generation slots, a second network in each
    "N2 B2 d0 C1 O2\n8 M L3 H2 A F1\n4 M G D L2 F1\nG4 R0\ne1 s10\n\n",
    // a single layer, read without the closing line check
    "N1 B1 C3\n4 M L1 F1\nG2 R0\ne1 s10\nQ\n",
    // population 0 is never loaded, population 1 is
    "N2 B1 C2 O1\n8 M L2 R F1\n6 l M L3 H3 F1\nG2 R0\ne1 s10\n\n",
};
inline const char* const genome_names[] = {"B1P0S0.gen", "B1P1S0.gen", "B1P7S0.gen", "best.gen"};

// A genome file loaded whole (generation -1).
inline void read_genome_file(const uint8_t* data, size_t size)
{
    static std::unique_ptr<experiment> experiments[4];
    if (size == 0)
        return;
    const int cfg = data[0] & 3;
    const char* name = genome_names[(data[0] >> 2) & 3];
    if (!experiments[cfg])
        experiments[cfg] = configured_experiment(genome_configurations[cfg]);
    experiment& ex = *experiments[cfg];
    write_bytes(name, data + 1, size - 1);
    load_generation(ex, -1, name);
    for (int p = 0; p < ex.par.npops; ++p) {
        const int ci = ex.ar.pind[p].current_ind;
        require(ci >= 0 && ci < ex.par.popsize + ex.par.oppgens, "current_ind");
    }
}

// A statistics file; the first byte of the input picks one population (even)
// or two (odd).
inline void read_stats(const uint8_t* data, size_t size)
{
    static std::unique_ptr<experiment> ex = fresh_experiment();
    if (size == 0)
        return;
    ex->par.npops = 1 + (data[0] & 1);
    write_bytes("statS0.fit", data + 1, size - 1);
    load_stats(*ex, "statS0.fit");
}

// The robot's replies to one reading of every sensor: the input is what the
// robot sends back, byte after byte, across all the exchanges. The first
// byte picks the architecture whose input vector is filled and the noise.
inline const char* const robot_configurations[] = {
    // every sensor the real robot has, two outputs fed back as inputs
    "N1 B1 C1\n8 l b c a h m e p g32 M G L3 H4 P2 F1\nG1 R0\ne1 s10 n0.10\n\n",
    // four infrared, few camera receptors
    "N1 B1 C1\n4 g5 M L2 F1\nG1 R0\ne1 s10\n\n",
};

inline void read_robot_replies(const uint8_t* data, size_t size)
{
    static std::unique_ptr<experiment> experiments[2];
    if (size == 0)
        return;
    const int cfg = data[0] & 1;
    if (!experiments[cfg])
        experiments[cfg] = configured_experiment(robot_configurations[cfg]);
    experiment& ex = *experiments[cfg];
    auto port = std::make_unique<scripted_port>();
    port->data = data + 1;
    port->size = size - 1;
    port->opened = true;
    ex.link.port = std::move(port);
    ex.link.camera_missing = 0;
    ex.link.gripper_missing = 0;
    ex.link.reply_timeout_ms = 1000;
    ex.link.char_timeout_ms = 100;
    robot_read_sensors(ex.link, ex.ar, 0, ex.par);
    const individual& ind = ex.ar.pind[0];
    for (int k = 0; k < 8; ++k) {
        require(ind.ir[k] >= 0.0f && ind.ir[k] <= 1.0f, "ir");
        require(ind.light_act[k] >= 0.0f && ind.light_act[k] <= 1.0f, "light_act");
    }
}

struct reader_entry {
    const char* name; // the target's name and its folders' names
    void (*read)(const uint8_t*, size_t);
};

inline const reader_entry readers[] = {
    {"params", read_params},
    {"worlds", read_world},
    {"sample_table", read_sample_table},
    {"motor_table", read_motor_table},
    {"genome_file", read_genome_file},
    {"stats", read_stats},
    {"robot_replies", read_robot_replies},
};

inline const reader_entry* find_reader(const std::string& name)
{
    for (const reader_entry& r : readers)
        if (name == r.name)
            return &r;
    return nullptr;
}

// One input through one reader, with the throwing boxes installed. Returns
// the fatal message, or an empty string when the data was read.
inline std::string run_reader(void (*read)(const uint8_t*, size_t), const uint8_t* data, size_t size)
{
    static throwing_messages boxes;
    message_boxes* before = installed_message_boxes();
    install_message_boxes(&boxes);
    std::string fault;
    try {
        read(data, size);
    } catch (const reader_fault& e) {
        fault = e.what();
        if (fault.empty())
            fault = "(empty message)";
    }
    install_message_boxes(before);
    return fault;
}

} // namespace fuzz
