/*
 * Describes every parameter by one constant row: the member that stores it, its default and range,
 * its letter and the form it takes on a written line. Small constexpr builders make the rows, and
 * wrappers such as with_values or when_positive change a single property of a finished row. The
 * functions below the table find a row by name or by section and letter, then read, store, check
 * or print a value as the row says. Values travel as double whatever the member's type, so one set
 * of functions serves int, float and switch parameters. The table is never modified, and pointers
 * to its rows stay valid for the whole run.
 */
#include "core/param_table.h"

#include <cstdio>
#include <cstring>

namespace {

// Allowed values where a range alone is too loose. Rows keep pointers to these arrays, which
// therefore need static storage.
constexpr int infrared_values[] = {0, 4, 6, 8};
constexpr int emodularity_values[] = {0, 2};
constexpr int baudrate_values[] = {9600, 19200, 38400};

// Open ends of a range. param_range_text compares with no_limit exactly, so a row without a bound
// must use these and not just some large number.
constexpr double lo = -no_limit;
constexpr double hi = no_limit;

// A valued row: its letter followed by the value; place is its order on the
// written line.
constexpr param_row number(param_section s, const char* letter, int place, const char* name, int params::*field,
                           double def, double min, double max, const char* meaning)
{
    // The values are given by position, in the order of param_row's members. Exactly one of the
    // four member pointers may be set, since param_get and param_store take the first one that
    // isn't null; the type of the field argument picks the overload and so the slot.
    return {s,   letter,  name, type_int,    field, nullptr, nullptr, nullptr, def,    min,
            max, nullptr, 0,    form_number, 0,     place,   false,   false,   meaning};
}

constexpr param_row number(param_section s, const char* letter, int place, const char* name, float params::*field,
                           double def, double min, double max, const char* meaning)
{
    return {s,   letter,  name, type_float,  nullptr, field, nullptr, nullptr, def,    min,
            max, nullptr, 0,    form_number, 0,       place, false,   false,   meaning};
}

constexpr param_row number(const char* letter, int place, const char* name, int pop_params::*field, double def,
                           double min, double max, const char* meaning)
{
    // The forms for pop_params take no section, as such a member can only belong to section_pop.
    return {section_pop, letter,  name, type_int,    nullptr, nullptr, field, nullptr, def,    min,
            max,         nullptr, 0,    form_number, 0,       place,   false, false,   meaning};
}

constexpr param_row number(const char* letter, int place, const char* name, float pop_params::*field, double def,
                           double min, double max, const char* meaning)
{
    return {section_pop, letter,  name, type_float,  nullptr, nullptr, nullptr, field, def,    min,
            max,         nullptr, 0,    form_number, 0,       place,   false,   false, meaning};
}

// A switch: its letter alone stores 1 and is written when the value is 1.
constexpr param_row flag(param_section s, const char* letter, int place, const char* name, int params::*field,
                         const char* meaning)
{
    // A switch with an empty letter gets form_none: it can be found by name but not by letter, and
    // is not written. The range 0 to 1 and the flag value 1 are the same for every switch.
    return {s,       letter, name,  type_switch, field,   nullptr, nullptr,
            nullptr, 0,      0,     1,           nullptr, 0,       letter[0] ? form_flag : form_none,
            1,       place,  false, false,       meaning};
}

constexpr param_row flag(const char* letter, int place, const char* name, int pop_params::*field, const char* meaning)
{
    // Here the form is form_flag whatever the letter, so a population switch needs a letter that
    // isn't empty.
    return {section_pop, letter,  name, type_switch, nullptr, nullptr, field, nullptr, 0,      0,
            1,           nullptr, 0,    form_flag,   1,       place,   false, false,   meaning};
}

// N comes from the array itself, so the count can't drift from the list. The row's min and max
// stay in force beside the list and must enclose it.
template <int N> constexpr param_row with_values(param_row r, const int (&values)[N])
{
    r.values = values;
    r.nvalues = N;
    return r;
}

// An int row whose letter alone stores value.
constexpr param_row stores(param_row r, int value)
{
    // Replaces form_number, so the letter no longer takes a number after it. For emodularity the
    // letter D alone means 2, and param_written lets the row out only when the value is exactly 2.
    r.form = form_flag;
    r.flag_value = value;
    return r;
}

// For a row whose value is its own letter: ninfrared 6 is the single character 6. The row's letter
// text is then only a description, and find_param_letter tests the character as a value instead.
constexpr param_row as_digit(param_row r)
{
    r.form = form_digit;
    return r;
}

// Keeps a value of 0 or less off the written line; it remains valid if the row's range allows it.
constexpr param_row when_positive(param_row r)
{
    r.only_positive = true;
    return r;
}

// Only a mark on the row: the lookups, checks and conversions below pay no attention to it.
constexpr param_row zeroed(param_row r)
{
    r.zeroed = true;
    return r;
}

// One-letter names to keep the table readable. They are sections and have nothing to do with the
// row letters in quotes: the same letter may serve in several sections, as N does for npops and
// nreplications.
constexpr param_section G = section_general;
constexpr param_section E = section_ev;
constexpr param_section L = section_life;
constexpr param_section D = section_display;
// A place for rows that are read but not written. noendcheck has it together with a letter, so Q
// is still recognised by find_param_letter while param_written refuses the row for any value.
constexpr int never = -1;

// In the order of the reference. The number after the letter is the row's
// place on the written line: a new parameter takes its line's next number.
const param_row rows[] = {
    zeroed(number(G, "N", 0, "npops", &params::npops, 0, 0, 2,
                  "number of populations; the file holds one pop line for each")),
    zeroed(number(G, "B", 1, "nreprod", &params::nreprod, 0, 0, 1000,
                  "individuals of each generation that reproduce (the best ones)")),
    zeroed(number(G, "C", 3, "noffspring", &params::noffspring, 0, 0, 1000,
                  "offspring of each reproducing individual; `popsize` = `nreprod` x `noffspring`, at most 1000")),
    when_positive(number(G, "O", 4, "oppgens", &params::oppgens, 0, 0, hi,
                         "co-evolution: earlier generations whose best individuals are kept as opponents")),
    zeroed(
        number(G, "d", 2, "curpop", &params::curpop, 0, 0, 1, "the population the Populations dialog shows and edits")),

    number("L", 16, "nlayers", &pop_params::nlayers, 0, 1, 10,
           "layers of the network, the input and output layers included; must be given"),
    when_positive(number("H", 17, "nhiddens", &pop_params::nhiddens, 0, 0, 5000, "units of every hidden layer")),
    number("I", 19, "wrange", &pop_params::wrange, 10.0, lo, hi,
           "genes decode into weights and biases in -`wrange` .. `wrange`; below 0, random weights at every decoding"),
    number("F", 23, "ffunction", &pop_params::ffunction, 0, 0, 12,
           "fitness function: 1 avoidance, 2 time in target area, 3-5 in area at the end, 6 gripper, "
           "7 homing, 8 reach target early, 9 reach target, 10 pursuer, 11 evader; others score nothing"),
    when_positive(number("P", 18, "ninout", &pop_params::ninout, 0, 0, 200,
                         "extra units added both to the inputs and to the outputs")),
    when_positive(number("g", 11, "ncamera", &pop_params::ncamera, 0, 0, 32, "linear-camera receptors used as inputs")),
    when_positive(number("q", 12, "camangle", &pop_params::camangle, 0, 0, 360,
                         "field of view of the linear camera, in degrees")),
    as_digit(with_values(number("4, 6, 8", 0, "ninfrared", &pop_params::ninfrared, 0, 0, 8,
                                "infrared sensor inputs; the letter 4, 6 or 8 alone stores that number"),
                         infrared_values)),
    flag("l", 1, "lightsens", &pop_params::lightsens, "eight light-sensor inputs"),
    flag("b", 2, "ground", &pop_params::ground, "one ground-sensor input"),
    flag("c", 3, "camera5", &pop_params::camera5, "five camera inputs"),
    flag("a", 4, "camera5b", &pop_params::camera5b, "five camera inputs, second camera mode"),
    flag("o", 5, "opponent", &pop_params::opponent, "the light sensors also perceive the other robot"),
    flag("h", 6, "lightbarrier", &pop_params::lightbarrier, "one input from the gripper's light barrier"),
    flag("n", 9, "battery", &pop_params::battery, "one battery-level input"),
    flag("p", 10, "lightfb", &pop_params::lightfb, "two light-feedback inputs"),
    flag("e", 7, "elman", &pop_params::elman, "context inputs copied from the hidden layer (Elman network)"),
    flag("m", 8, "motmemory", &pop_params::motmemory, "two motor-memory inputs: the previous wheel outputs"),
    flag("M", 14, "wheels", &pop_params::wheels, "two wheel-motor outputs"),
    flag("G", 13, "gripper", &pop_params::gripper, "two gripper outputs"),
    stores(
        with_values(number("D", 15, "emodularity", &pop_params::emodularity, 0, 0, 2,
                           "e-modularity: a second network chooses between two output modules; the letter D stores 2"),
                    emodularity_values),
        2),
    flag("A", 21, "autoteach", &pop_params::autoteach, "auto-teaching: a second network teaches the first during life"),
    flag("W", 22, "hebbian", &pop_params::hebbian, "Hebbian learning: a rule and a rate evolved for every connection"),
    flag("R", 20, "randomw", &pop_params::randomw, "random weights: genome files are not loaded for this population"),
    flag("X", 24, "fixed", &pop_params::fixed, "the population is neither evaluated nor reproduced"),

    number(E, "G", 0, "ngenerations", &params::ngenerations, 0, 0, hi, "generations of an evolution"),
    number(E, "g", 1, "startgen", &params::startgen, 0, 0, hi,
           "initial generation; above 0 an evolution continues from the saved genomes of that generation"),
    number(E, "o", 2, "mutation", &params::mutation, 2, 0, 100, "mutation probability of each gene bit, in percent"),
    number(E, "R", 3, "seed", &params::seed, 0, lo, hi,
           "random seed of the first replication, which names its files (`S<seed>`); not a count of replications"),
    number(E, "d", 4, "savebest", &params::savebest, 1, 0, hi,
           "best individuals of each generation saved, to `B1P<p>S<seed>.gen`, `B2P<p>S<seed>.gen`, ..."),
    number(E, "N", 5, "nreplications", &params::nreplications, 0, 0, hi,
           "replications of an evolution, with the seeds seed, seed + 1, ..."),
    flag(E, "M", 8, "halloffame", &params::halloffame,
         "hall of fame: every epoch meets the best of a random earlier generation"),
    flag(E, "X", 9, "real_robot", &params::real_robot,
         "real-robot mode: individuals live on the robot over the serial line"),
    number(E, "P", 6, "comport", &params::comport, 2, lo, hi, "serial port: 1 is COM1, any other value COM2"),
    with_values(number(E, "S", 7, "baudrate", &params::baudrate, 38400, 9600, 38400, "serial speed in bits per second"),
                baudrate_values),

    number(L, "e", 0, "nepochs", &params::nepochs, 0, 0, hi, "epochs (trials) of a lifetime"),
    number(L, "s", 1, "nsweeps", &params::nsweeps, 0, 0, hi, "cycles of an epoch"),
    number(L, "L", 2, "timelap", &params::timelap, 1, 0, hi, "movement steps of each cycle, all with the same outputs"),
    number(L, "E", 3, "saveerror", &params::saveerror, 0, 0, hi,
           "auto-teaching: cycles over which the error is averaged and written to `<p>.err`; 0 writes nothing"),
    number(L, "r", 4, "learnrate", &params::learnrate, 0.2, 0, hi, "learning rate of auto-teaching"),
    number(L, "n", 5, "noise", &params::noise, 0.0, 0, hi,
           "noise added to every infrared and light reading, uniform in -`noise` .. `noise`"),
    flag(L, "T", 6, "fixedstart", &params::fixedstart,
         "nothing is scattered and stored starting positions get no random turn"),
    flag(L, "b", 7, "nobreak", &params::nobreak, "fitness function 6: the epoch goes on after a score of 100"),
    flag(L, "c", 9, "stopcrash", &params::stopcrash,
         "a crash ends the epoch; otherwise the robot is put back where it was"),
    flag(L, "A", 10, "randsround", &params::randsround, "small round obstacles are scattered at every epoch"),
    flag(L, "C", 15, "randround", &params::randround, "round obstacles are scattered at every epoch"),
    flag(L, "o", 12, "startonfood", &params::startonfood, "the robot starts in the first target area"),
    flag(L, "f", 13, "startfrontal", &params::startfrontal,
         "two robots start facing each other across the middle of the arena"),
    flag(L, "B", 14, "startfar", &params::startfar, "the robot starts far from objects and target areas"),
    flag(L, "p", 8, "targetreappears", &params::targetreappears,
         "an object the gripper picks up is moved away at once instead of being carried"),
    flag(L, "F", 11, "randtareas", &params::randtareas, "target areas are placed at random at every epoch"),
    flag(L, "a", 16, "altwalls", &params::altwalls,
         "walls read from `wall1.sam` and `wall2.sam` in turn, by generation"),
    number(L, "w", 17, "nworlds", &params::nworlds, 1, 1, 5,
           "worlds in use, `world1.env`, `world2.env`, ...; the epochs go through them in turn"),

    flag(D, "r", 0, "drawind", &params::drawind, "draw the arena and the robots while a run goes on"),
    flag(D, "t", 1, "drawtrace", &params::drawtrace, "draw the robot's trace"),
    flag(D, "i", 3, "drawinfrared", &params::drawinfrared, "draw the infrared readings"),
    flag(D, "l", 4, "drawlights", &params::drawlights, "draw the light readings"),
    flag(D, "c", 2, "drawcamera", &params::drawcamera, "draw the camera's receptors"),
    flag(D, "g", 5, "drawsensors", &params::drawsensors, "draw the network panel"),
    flag(D, "s", 6, "drawinputs", &params::drawinputs, "network panel: the inputs"),
    flag(D, "o", 8, "drawoutputs", &params::drawoutputs, "network panel: the outputs"),
    flag(D, "h", 7, "drawhiddens", &params::drawhiddens, "network panel: the hidden units"),
    flag(D, "f", 11, "drawfitness", &params::drawfitness, "network panel: the fitness"),
    flag(D, "e", 9, "drawerror", &params::drawerror, "network panel: the teaching error"),
    flag(D, "v", 10, "drawperceived", &params::drawperceived, "network panel: the perceived objects"),
    flag(D, "b", 12, "drawteaching", &params::drawteaching, "network panel: the teaching targets"),
    flag(D, "z", 17, "allepochs", &params::allepochs, "draw every epoch of a test side by side"),
    flag(D, "y", 18, "allpops", &params::allpops, "draw every individual of a generation side by side"),
    flag(D, "D", 15, "drawdata", &params::drawdata, "show epoch, cycle and fitness on the status line"),
    flag(D, "w", 16, "drawweights", &params::drawweights, "draw the weights panel"),
    number(D, "j", 13, "pause", &params::pause, 0, 0, hi, "pause of each cycle while drawing, in milliseconds"),
    number(D, "u", 14, "dispscale", &params::dispscale, 999, 1, 999,
           "display scale in percent; 999 fits the view to the window"),
    flag(D, "Q", never, "noendcheck", &params::noendcheck,
         "genome files are read without checking their closing line; read, never written"),
    flag(D, "", never, "drawrelpos", &params::drawrelpos,
         "draw the relative positions of sensed objects; Display dialog only"),
    flag(D, "", never, "blackwhite", &params::blackwhite, "draw in black and white; Display dialog only"),
};

// Taken from the array, so a new row needs no count to be changed.
constexpr int nrows = sizeof rows / sizeof rows[0];

} // namespace

// count must not be null; it receives the number of rows at the returned address.
const param_row* param_rows(int* count)
{
    *count = nrows;
    return rows;
}

// Compares whole names, case included, in every section; null when no row has the name.
const param_row* find_param(const char* name)
{
    for (const param_row& r : rows)
        if (std::strcmp(r.name, name) == 0)
            return &r;
    return nullptr;
}

const param_row* find_param_letter(param_section s, char f)
{
    for (const param_row& r : rows) {
        // Rows without a form have an empty letter, whose first character is the terminating zero;
        // skipping them keeps a zero f from matching.
        if (r.section != s || r.form == form_none)
            continue;
        // Letters are compared with their case: in the pop section g is ncamera and G is gripper.
        // A digit row matches when the digit is one of its values: 6 gives ninfrared, 5 gives
        // nothing. 0 is ruled out by hand, because it is a valid value of that row but not a
        // letter. A character such as D gives 20, above the row's maximum of 8, and goes on to the
        // other rows.
        if (r.form != form_digit ? r.letter[0] == f : f != '0' && param_value_valid(r, f - '0'))
            return &r;
    }
    return nullptr;
}

// The value a letter stores when no number follows it: 1 for a switch, 2 for emodularity's D, 8
// for the character 8. For a form_number row the result is just the 0 its builder put there.
int param_flag_value(const param_row& row, char f) { return row.form == form_digit ? f - '0' : row.flag_value; }

// Tells whether v is put on the written line at all. A value left out must be one the reader gets
// back without it, so changing a form or a default affects what a saved line means.
bool param_written(const param_row& row, double v)
{
    switch (row.form) {
    case form_none:
        return false;
    case form_number:
        return row.place != never && (!row.only_positive || v > 0);
    case form_flag:
        // A flag can express one value only: emodularity 2 is written as its letter, 0 by leaving
        // the letter out.
        return row.place != never && v == row.flag_value;
    case form_digit:
        // For ninfrared 4, 6 and 8 pass; 0 is expressed by absence, and 5 has no character that
        // would read back.
        return row.place != never && v != 0 && param_value_valid(row, v);
    }
    // Reached only by a value outside the enumeration. With no default case, compilers can warn
    // when a new form is not handled above.
    return false;
}

// The order of the tests doesn't matter as long as a row has one member pointer set; int_field is
// used without a test and must be the one left. A float comes back widened: learnrate stored as
// 0.2 reads as about 0.200000003, which is not equal to the row's default of 0.2.
double param_get(const param_row& row, const params& par, const pop_params& pop)
{
    if (row.pop_float_field)
        return pop.*row.pop_float_field;
    if (row.pop_int_field)
        return pop.*row.pop_int_field;
    if (row.float_field)
        return par.*row.float_field;
    return par.*row.int_field;
}

// Stores without checking, so v should have passed param_value_valid first. The int casts drop the
// fraction, 2.7 becoming 2, and v must fit an int.
void param_store(const param_row& row, params& par, pop_params& pop, double v)
{
    if (row.pop_float_field)
        pop.*row.pop_float_field = static_cast<float>(v);
    else if (row.pop_int_field)
        pop.*row.pop_int_field = static_cast<int>(v);
    else if (row.float_field)
        par.*row.float_field = static_cast<float>(v);
    else
        par.*row.int_field = static_cast<int>(v);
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
    // Both ends belong to the range. A row's default is not bound by it: nlayers starts at 0,
    // below its minimum of 1, and so fails this check until a value is given.
    if (v < row.min || v > row.max)
        return false;
    if (!row.values)
        return true;
    // The list narrows the range: 14400 lies between 9600 and 38400 but is no baudrate value. The
    // comparison is exact, which holds because the listed ints are represented exactly as doubles.
    for (int i = 0; i < row.nvalues; ++i)
        if (v == row.values[i])
            return true;
    return false;
}

namespace {

std::string number_text(double v)
{
    char text[32];
    // %g leaves out useless zeros, so 100 prints as 100 and 0.5 as 0.5; it keeps six significant
    // digits, enough for 38400 but turning 1000000 into 1e+06.
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

} // namespace

std::string param_range_text(const param_row& row)
{
    // Asked first, as a switch would otherwise come out as the range "0 to 1".
    if (row.type == type_switch)
        return "0 or 1";
    if (row.values) {
        std::string text;
        // The separator goes before each value but the first, and the last one gets "or":
        // ninfrared gives "0, 4, 6 or 8", emodularity "0 or 2".
        for (int i = 0; i < row.nvalues; ++i)
            text += (i == 0 ? "" : i + 1 == row.nvalues ? " or " : ", ") + number_text(row.values[i]);
        return text;
    }
    // seed gives "any", nepochs "0 or more" and mutation "0 to 100". No row is open below and
    // closed above, so that case has no wording of its own.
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

// Floats are rounded to two decimals, so 0.2 gives "0.20" and 0.004 gives "0.00": the text can
// lose precision that the stored value has. Switches print as 0 or 1 through the int branch.
std::string param_value_text(double v, param_type t)
{
    char text[32];
    if (t == type_float)
        std::snprintf(text, sizeof text, "%.2f", v);
    else
        std::snprintf(text, sizeof text, "%d", static_cast<int>(v));
    return text;
}
