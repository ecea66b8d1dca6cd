/*
 * Picks the genome slot that a best-individual test plays for each population and puts it into
 * current_ind. The choosing step works on a const experiment: it fills one best_choice per
 * population, collects problems and opens genome files just to count their entries. The applying
 * step makes the same choice again, loads a file entry into the last genome slot where one is
 * needed, and drops the problem list. A caller that must honour a refusal therefore has to look at
 * the problems before it applies the choice.
 */
#include "run/best_choice.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "evo/experiment.h"
#include "evo/genome_files.h"

// Scans column 2 * p of the statistics, so population 0 is judged by column 0 and population 1 by
// column 2. The scan ends at the row whose first column holds stat_end, or at the end of the
// table.
int best_generation(const experiment& ex, int p)
{
    // Every row the statistics hold: a file loaded, or a run made, with
    // another number of generations than the one set now is read whole.
    double best = -9999.9;
    // Stays -1 when the first row is already the end marker; choose_best_individuals turns that
    // into a refusal.
    int best_gen = -1;
    for (int g = 0; g < stat_rows && ex.stats.statcurve[g][0] != stat_end; ++g) {
        double v = ex.stats.statcurve[g][2 * p];
        // The strict comparison keeps the earliest of equal generations: values 3.0, 7.5, 7.5 give
        // generation 1.
        if (v > best) {
            best = v;
            best_gen = g;
        }
    }
    return best_gen;
}

namespace {

// Argument 4 is the format and 5 the first value, so the compiler checks the messages below
// against their arguments.
validation_problem best_problem(bool refuses, const char* parameter, const std::string& file, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

validation_problem best_problem(bool refuses, const char* parameter, const std::string& file, const char* format, ...)
{
    // A longer message is cut to 1023 characters, not refused.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    validation_problem p;
    p.parameter = parameter;
    p.file = file;
    p.text = text;
    p.refuses = refuses;
    return p;
}

// The statistics the choice comes from, as the messages name them.
std::string statistics_name(const experiment& ex)
{
    switch (ex.loaded.stats_from) {
    case stats_file:
        return std::string("the statistics ") + ex.loaded.stats_file;
    case stats_run:
        return "the statistics of the evolution just run";
    case stats_tournament:
        return "the scores of the master tournament just played";
    default:
        return "no statistics";
    }
}

// The best-individual file of population p that goes with the statistics:
// the seed of a "statS%d.fit" file loaded, else the configured one.
std::string best_file_name(const experiment& ex, int p)
{
    int seed = ex.par.seed;
    char end = 0;
    const char* base = std::strrchr(ex.loaded.stats_file, '/');
    base = base ? base + 1 : ex.loaded.stats_file;
    // The trailing %c detects text after ".fit": "runs/statS7.fit" converts one item and gives
    // seed 7, while "statS7.fit2" converts two. By then seed has been overwritten, so the
    // configured one is put back.
    if (ex.loaded.stats_from == stats_file && std::sscanf(base, "statS%d.fit%c", &seed, &end) != 1)
        seed = ex.par.seed;
    char name[64];
    std::snprintf(name, sizeof name, "B1P%dS%d.gen", p, seed);
    return name;
}

// The best individual of generation g of each population, whatever the
// statistics say: slot g when the whole best-individual file is in the
// store, else entry g of the file read into the last slot.
std::vector<validation_problem> choose_generation(const experiment& ex, best_choice choice[max_pops], int g)
{
    const params& par = ex.par;
    const loaded_sources& src = ex.loaded;
    std::vector<validation_problem> problems;
    // Slots run from 0 to popsize + oppgens - 1; with popsize 20 and oppgens 5 the last one is 24.
    const int slots = par.popsize + par.oppgens;
    for (int p = 0; p < par.npops && p < max_pops; ++p) {
        best_choice& c = choice[p];
        c.generation = g;
        const individual& ind = ex.ar.pind[p];
        if (ind.fixed == 1 || ind.randomw == 1) {
            // Its genomes are never read from a file: the slot as chosen.
            if (g < slots)
                c.slot = g;
            else
                problems.push_back(best_problem(true, "current_ind", "",
                                                "generation %d is beyond the %d individuals of the genome store "
                                                "of population %d, whose genomes are not read from a file",
                                                g, slots, p));
            continue;
        }
        // best_slots[p] counts the leading slots that hold generations of the loaded file, so a
        // count of 25 covers generations 0 to 24 without reading anything.
        if (src.best_slots[p] > g) {
            c.slot = g;
            c.best = true;
            continue;
        }
        // A count above 0 means that a best-individual file was loaded for this population, and
        // its entry must come from that same file; otherwise the name is built from the seed.
        const std::string file = src.best_slots[p] > 0 ? std::string(src.best_file[p]) : best_file_name(ex, p);
        const int n = genome_file_entries(file.c_str());
        if (n < 0) {
            problems.push_back(best_problem(true, "current_ind", file,
                                            "cannot open file %s: test-best --generation %d reads the best "
                                            "individual of population %d from it",
                                            file.c_str(), g, p));
        } else if (n <= g) {
            problems.push_back(best_problem(true, "current_ind", file,
                                            "%s holds the best individuals of generations 0 to %d: it has no "
                                            "generation %d",
                                            file.c_str(), n - 1, g));
        } else {
            // The entry goes into the last slot, which costs the fewest loaded generations. The
            // file name is kept in the choice because this file may not be the one recorded in
            // ex.loaded, where select_best_individuals looks by default.
            c.slot = slots - 1;
            c.entry = g;
            c.best = true;
            c.file = file;
        }
    }
    return problems;
}

} // namespace

std::vector<validation_problem> choose_best_individuals(const experiment& ex, best_choice choice[max_pops])
{
    const params& par = ex.par;
    const loaded_sources& src = ex.loaded;
    std::vector<validation_problem> problems;
    const int slots = par.popsize + par.oppgens;
    const int npops = par.npops < max_pops ? par.npops : max_pops;
    // Resets the entries beyond npops too, so callers can copy the whole array; their slot of -1
    // means that current_ind is kept.
    for (int p = 0; p < max_pops; ++p)
        choice[p] = best_choice{};
    // A generation asked for by number needs no statistics, so this comes before the checks on
    // them.
    if (src.test_generation >= 0)
        return choose_generation(ex, choice, src.test_generation);
    if (src.stats_from == stats_none) {
        // Nothing to choose from: every row is zero, so generation 0's slot.
        for (int p = 0; p < npops; ++p)
            choice[p].slot = 0;
        // Builds the list for the message: with seed 3 and two populations it reads "statS3.fit,
        // B1P0S3.gen and B1P1S3.gen".
        std::string files = "statS" + std::to_string(par.seed) + ".fit";
        for (int p = 0; p < npops; ++p)
            files += (p + 1 < npops ? ", " : " and ") + best_file_name(ex, p);
        problems.push_back(best_problem(false, "", "",
                                        "no statistics are loaded to choose the best generation from: test-best "
                                        "plays individual 0 of each population (load %s first)",
                                        files.c_str()));
        return problems;
    }
    const std::string stats = statistics_name(ex);
    for (int p = 0; p < npops; ++p) {
        best_choice& c = choice[p];
        const int g = best_generation(ex, p);
        // One population without a row ends the choice at once; the populations after it keep
        // their reset entries.
        if (g < 0) {
            problems.push_back(best_problem(true, "statcurve", "",
                                            "no generation to choose the best individual of population %d from: "
                                            "%s hold no row (load a .fit file)",
                                            p, stats.c_str()));
            return problems;
        }
        c.generation = g;
        const individual& ind = ex.ar.pind[p];
        // A generation beyond the store gives slot -1 here, which keeps current_ind and does not
        // refuse the test. choose_generation refuses in the same case, since there the generation
        // was asked for explicitly.
        if (ind.fixed == 1 || ind.randomw == 1) {
            // Its genomes are never read from a file: the slot as chosen.
            c.slot = g < slots ? g : -1;
            continue;
        }
        const std::string wanted = best_file_name(ex, p);
        if (src.best_slots[p] > g) {
            c.slot = g;
            c.best = true;
        } else if (src.best_slots[p] > 0) {
            // The store holds fewer generations than the file: the entry is
            // read into the last slot.
            const char* file = src.best_file[p];
            const int n = genome_file_entries(file);
            if (n < 0) {
                problems.push_back(best_problem(true, "current_ind", file,
                                                "cannot open file %s: test-best reads the best individual of "
                                                "generation %d of population %d from it",
                                                file, g, p));
            } else if (n <= g) {
                // Entries count from 0, so a file of 50 entries ends at generation 49 and a best
                // generation of 50 is refused.
                problems.push_back(best_problem(true, "current_ind", file,
                                                "%s holds the best individuals of %d generations, but the best "
                                                "generation of population %d in %s is %d: the statistics and the "
                                                "genome file are not of one run",
                                                file, n, p, stats.c_str(), g));
            } else {
                // c.file stays empty here, which tells select_best_individuals to read from the
                // loaded file.
                c.slot = slots - 1;
                c.entry = g;
                c.best = true;
            }
        } else if (g < slots) {
            // Slot g exists but holds no loaded best individual, so best stays false and the
            // problem is a note that lets the test go on.
            c.slot = g;
            problems.push_back(best_problem(false, "", "",
                                            "no best-individual file of population %d is loaded: test-best plays "
                                            "individual %d of its genome store, which is not the best of "
                                            "generation %d (load %s first)",
                                            p, g, g, wanted.c_str()));
        } else {
            problems.push_back(best_problem(true, "current_ind", "",
                                            "the best generation of population %d in %s is %d, beyond the %d "
                                            "individuals of the genome store, and no best-individual file is "
                                            "loaded to read its best from (load %s first)",
                                            p, stats.c_str(), g, slots, wanted.c_str()));
        }
    }
    return problems;
}

void select_best_individuals(experiment& ex, best_choice* chosen)
{
    best_choice choice[max_pops];
    // The returned problems are ignored, so the refusals must have been checked before this call.
    // Populations that were refused have slot -1 and keep their current_ind.
    choose_best_individuals(ex, choice);
    const int slots = ex.par.popsize + ex.par.oppgens;
    for (int p = 0; p < ex.par.npops && p < max_pops; ++p) {
        best_choice& c = choice[p];
        if (c.entry >= 0) {
            // The last slot no longer holds its own generation's best.
            const char* file = c.file.empty() ? ex.loaded.best_file[p] : c.file.c_str();
            if (!load_genome_entry(ex, file, p, c.entry, c.slot)) {
                // After a failed read, current_ind stays as it was and the choice no longer claims
                // to be the best.
                c.slot = -1;
                c.best = false;
            } else if (ex.loaded.best_slots[p] > slots - 1) {
                // With 25 slots and a count of 25, slot 24 now holds another generation. Lowering
                // the count to 24 makes a later choice of generation 24 read the file again
                // instead of playing the wrong genome.
                ex.loaded.best_slots[p] = slots - 1;
            }
        }
        if (c.slot >= 0)
            ex.ar.pind[p].current_ind = c.slot;
    }
    if (chosen)
        for (int p = 0; p < max_pops; ++p)
            chosen[p] = choice[p];
}
