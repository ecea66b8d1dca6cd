#include "core/param_table.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int infrared_values[] = {0, 4, 6, 8};
constexpr int emodularity_values[] = {0, 2};
constexpr int baudrate_values[] = {9600, 19200, 38400};

constexpr double lo = -no_limit;
constexpr double hi = no_limit;

constexpr param_row int_row(param_section s, const char* letter, const char* name, int params::*field, double def,
                            double min, double max, const char* meaning)
{
    return {s, letter, name, type_int, field, nullptr, no_pop_field, def, min, max, nullptr, 0, meaning};
}

constexpr param_row switch_row(param_section s, const char* letter, const char* name, int params::*field,
                               const char* meaning)
{
    return {s, letter, name, type_switch, field, nullptr, no_pop_field, 0, 0, 1, nullptr, 0, meaning};
}

constexpr param_row float_row(param_section s, const char* letter, const char* name, float params::*field,
                              double def, double min, double max, const char* meaning)
{
    return {s, letter, name, type_float, nullptr, field, no_pop_field, def, min, max, nullptr, 0, meaning};
}

constexpr param_row pop_row(const char* letter, const char* name, param_type type, pop_field f, double def,
                            double min, double max, const char* meaning)
{
    return {section_pop, letter, name, type, nullptr, nullptr, f, def, min, max, nullptr, 0, meaning};
}

constexpr param_row pop_switch(const char* letter, const char* name, pop_field f, const char* meaning)
{
    return pop_row(letter, name, type_switch, f, 0, 0, 1, meaning);
}

template <int N>
constexpr param_row with_values(param_row r, const int (&values)[N])
{
    r.values = values;
    r.nvalues = N;
    return r;
}

constexpr param_section G = section_general;
constexpr param_section E = section_ev;
constexpr param_section L = section_life;
constexpr param_section D = section_display;

const param_row rows[] = {
    int_row(G, "N", "npops", &params::npops, 0, 0, 2,
            "number of populations; the file holds one pop line for each"),
    int_row(G, "B", "nreprod", &params::nreprod, 0, 0, 1000,
            "individuals of each generation that reproduce (the best ones)"),
    int_row(G, "C", "noffspring", &params::noffspring, 0, 0, 1000,
            "offspring of each reproducing individual; `popsize` = `nreprod` x `noffspring`, at most 1000"),
    int_row(G, "O", "oppgens", &params::oppgens, 0, 0, hi,
            "co-evolution: earlier generations whose best individuals are kept as opponents"),
    int_row(G, "d", "curpop", &params::curpop, 0, 0, 1, "the population the Populations dialog shows and edits"),

    pop_row("L", "nlayers", type_int, pop_nlayers, 0, 1, 10,
            "layers of the network, the input and output layers included; must be given"),
    pop_row("H", "nhiddens", type_int, pop_nhiddens, 0, 0, 5000, "units of every hidden layer"),
    pop_row("I", "wrange", type_float, pop_wrange, 10.0, lo, hi,
            "genes decode into weights and biases in -`wrange` .. `wrange`; below 0, random weights at every decoding"),
    pop_row("F", "ffunction", type_int, pop_ffunction, 0, 0, 12,
            "fitness function: 1 avoidance, 2 time in target area, 3-5 in area at the end, 6 gripper, "
            "7 homing, 8 reach target early, 9 reach target, 10 pursuer, 11 evader; others score nothing"),
    pop_row("P", "ninout", type_int, pop_ninout, 0, 0, 200,
            "extra units added both to the inputs and to the outputs"),
    pop_row("g", "ncamera", type_int, pop_ncamera, 0, 0, 32, "linear-camera receptors used as inputs"),
    pop_row("q", "camangle", type_int, pop_camangle, 0, 0, 360, "field of view of the linear camera, in degrees"),
    with_values(pop_row("4, 6, 8", "ninfrared", type_int, pop_ninfrared, 0, 0, 8,
                        "infrared sensor inputs; the letter 4, 6 or 8 alone stores that number"),
                infrared_values),
    pop_switch("l", "lightsens", pop_lightsens, "eight light-sensor inputs"),
    pop_switch("b", "ground", pop_ground, "one ground-sensor input"),
    pop_switch("c", "camera5", pop_camera5, "five camera inputs"),
    pop_switch("a", "camera5b", pop_camera5b, "five camera inputs, second camera mode"),
    pop_switch("o", "opponent", pop_opponent, "the light sensors also perceive the other robot"),
    pop_switch("h", "lightbarrier", pop_lightbarrier, "one input from the gripper's light barrier"),
    pop_switch("n", "battery", pop_battery, "one battery-level input"),
    pop_switch("p", "lightfb", pop_lightfb, "two light-feedback inputs"),
    pop_switch("e", "elman", pop_elman, "context inputs copied from the hidden layer (Elman network)"),
    pop_switch("m", "motmemory", pop_motmemory, "two motor-memory inputs: the previous wheel outputs"),
    pop_switch("M", "wheels", pop_wheels, "two wheel-motor outputs"),
    pop_switch("G", "gripper", pop_gripper, "two gripper outputs"),
    with_values(pop_row("D", "emodularity", type_int, pop_emodularity, 0, 0, 2,
                        "e-modularity: a second network chooses between two output modules; the letter D stores 2"),
                emodularity_values),
    pop_switch("A", "autoteach", pop_autoteach, "auto-teaching: a second network teaches the first during life"),
    pop_switch("W", "hebbian", pop_hebbian, "Hebbian learning: a rule and a rate evolved for every connection"),
    pop_switch("R", "randomw", pop_randomw, "random weights: genome files are not loaded for this population"),
    pop_switch("X", "fixed", pop_fixed, "the population is neither evaluated nor reproduced"),

    int_row(E, "G", "ngenerations", &params::ngenerations, 0, 0, hi, "generations of an evolution"),
    int_row(E, "g", "startgen", &params::startgen, 0, 0, hi,
            "initial generation; above 0 an evolution continues from the saved genomes of that generation"),
    int_row(E, "o", "mutation", &params::mutation, 2, 0, 100, "mutation probability of each gene bit, in percent"),
    int_row(E, "R", "seed", &params::seed, 0, lo, hi,
            "random seed of the first replication, which names its files (`S<seed>`); not a count of replications"),
    int_row(E, "d", "savebest", &params::savebest, 1, 0, hi,
            "best individuals of each generation saved, to `B1P<p>S<seed>.gen`, `B2P<p>S<seed>.gen`, ..."),
    int_row(E, "N", "nreplications", &params::nreplications, 0, 0, hi,
            "replications of an evolution, with the seeds seed, seed + 1, ..."),
    switch_row(E, "M", "halloffame", &params::halloffame,
               "hall of fame: every epoch meets the best of a random earlier generation"),
    switch_row(E, "X", "real_robot", &params::real_robot,
               "real-robot mode: individuals live on the robot over the serial line"),
    int_row(E, "P", "comport", &params::comport, 2, lo, hi, "serial port: 1 is COM1, any other value COM2"),
    with_values(int_row(E, "S", "baudrate", &params::baudrate, 38400, 9600, 38400, "serial speed in bits per second"),
                baudrate_values),

    int_row(L, "e", "nepochs", &params::nepochs, 0, 0, hi, "epochs (trials) of a lifetime"),
    int_row(L, "s", "nsweeps", &params::nsweeps, 0, 0, hi, "cycles of an epoch"),
    int_row(L, "L", "timelap", &params::timelap, 1, 0, hi,
            "movement steps of each cycle, all with the same outputs"),
    int_row(L, "E", "saveerror", &params::saveerror, 0, 0, hi,
            "auto-teaching: cycles over which the error is averaged and written to `<p>.err`; 0 writes nothing"),
    float_row(L, "r", "learnrate", &params::learnrate, 0.2, 0, hi, "learning rate of auto-teaching"),
    float_row(L, "n", "noise", &params::noise, 0.0, 0, hi,
              "noise added to every infrared and light reading, uniform in -`noise` .. `noise`"),
    switch_row(L, "T", "fixedstart", &params::fixedstart,
               "nothing is scattered and stored starting positions get no random turn"),
    switch_row(L, "b", "nobreak", &params::nobreak, "fitness function 6: the epoch goes on after a score of 100"),
    switch_row(L, "c", "stopcrash", &params::stopcrash,
               "a crash ends the epoch; otherwise the robot is put back where it was"),
    switch_row(L, "A", "randsround", &params::randsround, "small round obstacles are scattered at every epoch"),
    switch_row(L, "C", "randround", &params::randround, "round obstacles are scattered at every epoch"),
    switch_row(L, "o", "startonfood", &params::startonfood, "the robot starts in the first target area"),
    switch_row(L, "f", "startfrontal", &params::startfrontal,
               "two robots start facing each other across the middle of the arena"),
    switch_row(L, "B", "startfar", &params::startfar, "the robot starts far from objects and target areas"),
    switch_row(L, "p", "targetreappears", &params::targetreappears,
               "an object the gripper picks up is moved away at once instead of being carried"),
    switch_row(L, "F", "randtareas", &params::randtareas, "target areas are placed at random at every epoch"),
    switch_row(L, "a", "altwalls", &params::altwalls, "walls read from `wall1.sam` and `wall2.sam` in turn, by generation"),
    int_row(L, "w", "nworlds", &params::nworlds, 1, 1, 5,
            "worlds in use, `world1.env`, `world2.env`, ...; the epochs go through them in turn"),

    switch_row(D, "r", "drawind", &params::drawind, "draw the arena and the robots while a run goes on"),
    switch_row(D, "t", "drawtrace", &params::drawtrace, "draw the robot's trace"),
    switch_row(D, "i", "drawinfrared", &params::drawinfrared, "draw the infrared readings"),
    switch_row(D, "l", "drawlights", &params::drawlights, "draw the light readings"),
    switch_row(D, "c", "drawcamera", &params::drawcamera, "draw the camera's receptors"),
    switch_row(D, "g", "drawsensors", &params::drawsensors, "draw the network panel"),
    switch_row(D, "s", "drawinputs", &params::drawinputs, "network panel: the inputs"),
    switch_row(D, "o", "drawoutputs", &params::drawoutputs, "network panel: the outputs"),
    switch_row(D, "h", "drawhiddens", &params::drawhiddens, "network panel: the hidden units"),
    switch_row(D, "f", "drawfitness", &params::drawfitness, "network panel: the fitness"),
    switch_row(D, "e", "drawerror", &params::drawerror, "network panel: the teaching error"),
    switch_row(D, "v", "drawperceived", &params::drawperceived, "network panel: the perceived objects"),
    switch_row(D, "b", "drawteaching", &params::drawteaching, "network panel: the teaching targets"),
    switch_row(D, "z", "allepochs", &params::allepochs, "draw every epoch of a test side by side"),
    switch_row(D, "y", "allpops", &params::allpops, "draw every individual of a generation side by side"),
    switch_row(D, "D", "drawdata", &params::drawdata, "show epoch, cycle and fitness on the status line"),
    switch_row(D, "w", "drawweights", &params::drawweights, "draw the weights panel"),
    int_row(D, "j", "pause", &params::pause, 0, 0, hi, "pause of each cycle while drawing, in milliseconds"),
    int_row(D, "u", "dispscale", &params::dispscale, 999, 1, 999,
            "display scale in percent; 999 fits the view to the window"),
    switch_row(D, "Q", "noendcheck", &params::noendcheck,
               "genome files are read without checking their closing line; read, never written"),
    switch_row(D, "", "drawrelpos", &params::drawrelpos,
               "draw the relative positions of sensed objects; Display dialog only"),
    switch_row(D, "", "blackwhite", &params::blackwhite, "draw in black and white; Display dialog only"),
};

constexpr int nrows = sizeof rows / sizeof rows[0];

} // namespace

const param_row* param_rows(int* count)
{
    *count = nrows;
    return rows;
}

const param_row* find_param(const char* name)
{
    for (const param_row& r : rows)
        if (std::strcmp(r.name, name) == 0)
            return &r;
    return nullptr;
}

const char* section_name(param_section s)
{
    switch (s) {
    case section_general:
        return "general";
    case section_pop:
        return "pop";
    case section_ev:
        return "ev";
    case section_life:
        return "life";
    case section_display:
        return "display";
    }
    return "";
}

bool param_value_valid(const param_row& row, double v)
{
    if (v < row.min || v > row.max)
        return false;
    if (!row.values)
        return true;
    for (int i = 0; i < row.nvalues; ++i)
        if (v == row.values[i])
            return true;
    return false;
}

namespace {

std::string number_text(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

} // namespace

std::string param_range_text(const param_row& row)
{
    if (row.type == type_switch)
        return "0 or 1";
    if (row.values) {
        std::string text;
        for (int i = 0; i < row.nvalues; ++i)
            text += (i == 0 ? "" : i + 1 == row.nvalues ? " or " : ", ") + number_text(row.values[i]);
        return text;
    }
    if (row.min == -no_limit && row.max == no_limit)
        return "any";
    if (row.max == no_limit)
        return number_text(row.min) + " or more";
    return number_text(row.min) + " to " + number_text(row.max);
}

const char* param_type_name(param_type t)
{
    switch (t) {
    case type_int:
        return "int";
    case type_float:
        return "float";
    case type_switch:
        return "switch";
    }
    return "";
}

std::string param_value_text(double v, param_type t)
{
    char text[32];
    if (t == type_float)
        std::snprintf(text, sizeof text, "%.2f", v);
    else
        std::snprintf(text, sizeof text, "%d", static_cast<int>(v));
    return text;
}
