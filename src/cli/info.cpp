/*
 * Prints a started experiment as plain text: the configuration name, the parameter sections, a
 * block for each population, the worlds and four sample tables. print_info sets the order, and
 * print_section finds its values by walking the shared parameter table, so a row added there to a
 * printed section shows up here by itself. The experiment is only read.
 */
#include "cli/info.h"

#include <cstdio>

#include "core/param_table.h"
#include "run/commands.h"
#include "run/config_rules.h"
#include "evo/experiment.h"

namespace {

// The int and switch rows of section s that the file holds on the line
// "TITLE: name value ...", a derived count after them when named, the float
// rows on the next line.
void print_section(std::FILE* out, const char* title, param_section s, const params& par, const pop_params& pop,
                   const char* derived = nullptr, int derived_value = 0)
{
    int count = 0;
    const param_row* rows = param_rows(&count);
    std::fprintf(out, "%s:", title);
    // Rows come out in the order of the table. param_get serves float rows too, so its result is
    // cast to int to match %d.
    for (int i = 0; i < count; ++i)
        if (rows[i].section == s && rows[i].form != form_none && rows[i].type != type_float)
            std::fprintf(out, " %s %d", rows[i].name, static_cast<int>(param_get(rows[i], par, pop)));
    if (derived)
        std::fprintf(out, " %s %d", derived, derived_value);
    std::fputc('\n', out);
    bool floats = false;
    // A second pass over the same table, because the floats get a line of their own. The first one
    // is indented by two spaces and the rest are parted by one; a section without floats adds no
    // second line.
    for (int i = 0; i < count; ++i)
        if (rows[i].section == s && rows[i].form != form_none && rows[i].type == type_float) {
            std::fprintf(out, "%s%s %.2f", floats ? " " : "  ", rows[i].name, param_get(rows[i], par, pop));
            floats = true;
        }
    if (floats)
        std::fputc('\n', out);
}

void print_population(std::FILE* out, const experiment& ex, int p)
{
    const individual& ind = ex.ar.pind[p];
    char title[32];
    std::snprintf(title, sizeof title, "pop %d", p);
    // The individual itself is passed as the pop_params, so the section_pop values are those of
    // pind[p].
    print_section(out, title, section_pop, ex.par, ind);
    std::fprintf(out, "  layer_descp");
    for (int i = 0; i < architecture_layers(ind); ++i)
        std::fprintf(out, " %d", ind.layer_descp[i]);
    // popsize comes from the shared parameters, so it is the same number for every population.
    std::fprintf(out, "\n  nweights %d nunits %d ngenes %d noutputs %d popsize %d\n", ind.nweights, ind.nunits,
                 ind.ngenes, ind.noutputs, ex.par.popsize);
}

void print_table(std::FILE* out, const char* name, const sample_table& t)
{
    std::fprintf(out, "table %s: nvalues %d nrows %d nturns %d initdist %d interdist %d\n", name, t.header[0],
                 t.header[1], t.header[2], t.header[3], t.header[4]);
}

} // namespace

void print_info(std::FILE* out, const experiment& ex)
{
    const params& par = ex.par;
    std::fprintf(out, "configuration: %s%s\n", ex.cfname, ex.params_loaded ? "" : " (not read)");
    // print_section needs a population's parameters whatever the section; outside the
    // per-population blocks it is given those of population 0.
    print_section(out, "general", section_general, par, ex.ar.pind[0], "popsize", par.popsize);
    for (int p = 0; p < pop_lines(par); ++p)
        print_population(out, ex, p);
    for (param_section s : {section_ev, section_life, section_display})
        print_section(out, section_name(s), s, par, ex.ar.pind[0]);

    // Worlds are numbered from 1 in the output, so worlds[0] prints as "world 1", while
    // populations are numbered from 0. The max_worlds bound holds even if the parameters ask for
    // more.
    for (int k = 0; k < worlds_in_use(par) && k < max_worlds; ++k) {
        const world& w = ex.ar.worlds[k];
        std::fprintf(out,
                     "world %d: dimx %d dimy %d walls %d rounds %d (radius %.1f) srounds %d (radius %.1f) "
                     "foodzones %d lights %d starts %d landmarks %d\n",
                     k + 1, w.dimx, w.dimy, w.nwalls, w.nrounds, w.round_radius, w.nsrounds, w.sround_radius,
                     w.nfoodzones, w.nlights, w.nstarts, w.nlandmarks);
    }
    print_table(out, "wall", ex.tables.wall);
    print_table(out, "round", ex.tables.obst);
    print_table(out, "small", ex.tables.sobst);
    print_table(out, "light", ex.tables.light);
}
