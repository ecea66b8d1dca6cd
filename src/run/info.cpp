/*
 * Prints the state of an experiment as plain text: its parameters by section, each population's
 * architecture, the worlds in use and the headers of the sample tables. print_info goes through
 * these in a fixed order and hands lists of names and values to print_ints, which writes one line
 * for each list. Values that are not ints, and those that need a layout of their own, are printed
 * separately after the list they belong to. The experiment is only read, and the stream is left
 * open for the caller.
 */
#include <cstdio>

#include "run/commands.h"
#include "evo/experiment.h"

namespace {

// A printed word and its value. The word is typed by hand next to the field, so a renamed or added
// parameter must be entered in the list as well.
struct named_int {
    const char* name;
    int value;
};

// One line in the form "general: npops 2 nreprod 20", each pair led by a space so that none is
// left at the end. A count of 0 leaves only the section and its colon.
void print_ints(std::FILE* out, const char* section, const named_int* values, size_t count)
{
    std::fprintf(out, "%s:", section);
    for (size_t i = 0; i < count; ++i)
        std::fprintf(out, " %s %d", values[i].name, values[i].value);
    std::fputc('\n', out);
}

// Takes the length from the array itself, so a list can grow without a count to keep in step. The
// call inside passes four arguments and therefore reaches the function above, not this template
// again.
template <size_t N>
void print_ints(std::FILE* out, const char* section, const named_int (&values)[N])
{
    print_ints(out, section, values, N);
}

// p must be an index of a record in use; print_info passes 0 to npops - 1.
void print_population(std::FILE* out, const experiment& ex, int p)
{
    const individual& ind = ex.ar.pind[p];
    // Ample room: "pop " and the longest int take 15 characters and the terminator one more.
    char section[32];
    std::snprintf(section, sizeof section, "pop %d", p);
    // The values are copied when the list is built, so it shows the record as it is at this
    // moment.
    const named_int flags[] = {
        {"nlayers", ind.nlayers},         {"nhiddens", ind.nhiddens},     {"ffunction", ind.ffunction},
        {"ninout", ind.ninout},           {"ncamera", ind.ncamera},       {"camangle", ind.camangle},
        {"ninfrared", ind.ninfrared},     {"lightsens", ind.lightsens},   {"ground", ind.ground},
        {"camera5", ind.camera5},         {"camera5b", ind.camera5b},     {"opponent", ind.opponent},
        {"lightbarrier", ind.lightbarrier}, {"battery", ind.battery},     {"lightfb", ind.lightfb},
        {"elman", ind.elman},             {"motmemory", ind.motmemory},   {"wheels", ind.wheels},
        {"gripper", ind.gripper},         {"emodularity", ind.emodularity}, {"autoteach", ind.autoteach},
        {"hebbian", ind.hebbian},         {"randomw", ind.randomw},       {"fixed", ind.fixed},
    };
    print_ints(out, section, flags);
    // A fraction, which named_int cannot hold; the indent marks it as belonging to the pop line
    // above.
    std::fprintf(out, "  wrange %.2f\n", ind.wrange);
    std::fprintf(out, "  layer_descp");
    // Only the first nlayers entries of the array belong to the architecture; a record with 0
    // layers prints the word alone.
    for (int i = 0; i < ind.nlayers; ++i)
        std::fprintf(out, " %d", ind.layer_descp[i]);
    // The leading newline ends the layer_descp line. popsize comes from the shared parameters, so
    // it is the same for each population, while the other counts are the record's own.
    std::fprintf(out, "\n  nweights %d nunits %d ngenes %d noutputs %d popsize %d\n", ind.nweights, ind.nunits,
                 ind.ngenes, ind.noutputs, ex.par.popsize);
}

// Shows the first five header numbers only, not the samples, which is enough to tell which shape
// of table is in memory.
void print_table(std::FILE* out, const char* name, const sample_table& t)
{
    std::fprintf(out, "table %s: nvalues %d nrows %d nturns %d initdist %d interdist %d\n", name, t.header[0],
                 t.header[1], t.header[2], t.header[3], t.header[4]);
}

} // namespace

// Works before a configuration is read too: the first line then says so, and the rest shows what
// the experiment holds at that point.
void print_info(std::FILE* out, const experiment& ex)
{
    const params& par = ex.par;
    std::fprintf(out, "configuration: %s%s\n", ex.cfname, ex.params_loaded ? "" : " (not read)");
    // popsize is listed with the values of the general line although it is not read from there:
    // settle_general sets it to nreprod * noffspring, so 20 and 5 show as 100.
    const named_int general[] = {{"npops", par.npops},         {"nreprod", par.nreprod}, {"noffspring", par.noffspring},
                                 {"oppgens", par.oppgens},     {"curpop", par.curpop},   {"popsize", par.popsize}};
    print_ints(out, "general", general);
    // With npops 0 no pop section appears and the output goes straight on to the ev line.
    for (int p = 0; p < par.npops; ++p)
        print_population(out, ex, p);
    const named_int ev[] = {{"ngenerations", par.ngenerations}, {"startgen", par.startgen},
                            {"mutation", par.mutation},         {"seed", par.seed},
                            {"savebest", par.savebest},         {"nreplications", par.nreplications},
                            {"halloffame", par.halloffame},     {"real_robot", par.real_robot},
                            {"comport", par.comport},           {"baudrate", par.baudrate}};
    print_ints(out, "ev", ev);
    const named_int life[] = {{"nepochs", par.nepochs},
                              {"nsweeps", par.nsweeps},
                              {"timelap", par.timelap},
                              {"saveerror", par.saveerror},
                              {"fixedstart", par.fixedstart},
                              {"nobreak", par.nobreak},
                              {"stopcrash", par.stopcrash},
                              {"randsround", par.randsround},
                              {"randround", par.randround},
                              {"startonfood", par.startonfood},
                              {"startfrontal", par.startfrontal},
                              {"startfar", par.startfar},
                              {"targetreappears", par.targetreappears},
                              {"randtareas", par.randtareas},
                              {"altwalls", par.altwalls},
                              {"nworlds", par.nworlds}};
    print_ints(out, "life", life);
    // The two fractions of the life section, kept out of the list of ints and printed to two
    // decimals, so 0.125 loses its last digit.
    std::fprintf(out, "  learnrate %.2f noise %.2f\n", par.learnrate, par.noise);
    const named_int display[] = {
        {"drawind", par.drawind},         {"drawtrace", par.drawtrace},       {"drawinfrared", par.drawinfrared},
        {"drawlights", par.drawlights},   {"drawcamera", par.drawcamera},     {"drawsensors", par.drawsensors},
        {"drawinputs", par.drawinputs},   {"drawoutputs", par.drawoutputs},   {"drawhiddens", par.drawhiddens},
        {"drawfitness", par.drawfitness}, {"drawerror", par.drawerror},       {"drawperceived", par.drawperceived},
        {"drawteaching", par.drawteaching}, {"allepochs", par.allepochs},     {"allpops", par.allpops},
        {"drawdata", par.drawdata},       {"drawweights", par.drawweights},   {"pause", par.pause},
        {"dispscale", par.dispscale},     {"noendcheck", par.noendcheck}};
    print_ints(out, "display", display);

    // Bounded by max_worlds as well as nworlds, since nworlds is a parameter and the array is
    // fixed; worlds beyond the array are left out.
    for (int k = 0; k < par.nworlds && k < max_worlds; ++k) {
        const world& w = ex.ar.worlds[k];
        std::fprintf(out,
                     "world %d: dimx %d dimy %d walls %d rounds %d (radius %.1f) srounds %d (radius %.1f) "
                     "foodzones %d lights %d starts %d landmarks %d\n",
                     k + 1, w.dimx, w.dimy, w.nwalls, w.nrounds, w.round_radius, w.nsrounds, w.sround_radius,
                     w.nfoodzones, w.nlights, w.nstarts, w.nlandmarks);
    }
    // The printed labels differ from the fields for two tables: obst appears as "round" and sobst
    // as "small", matching the rounds and small rounds of the world lines.
    print_table(out, "wall", ex.tables.wall);
    print_table(out, "round", ex.tables.obst);
    print_table(out, "small", ex.tables.sobst);
    print_table(out, "light", ex.tables.light);
}
