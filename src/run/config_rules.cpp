/*
 * Checks the values read from a configuration file against the fixed limits and each other, then
 * derives what follows from them. load_parameters first calls settle_general, whose popsize the
 * later store check needs, and then settle_population for each population once all pop lines are
 * read. Within a population the raw sizes are bounded, the architecture is computed from them, and
 * the resulting gene count is measured against the store limit. Each fault is reported with the
 * place fault_at finds for it: the overrides involved, or else the line of the file.
 */
#include "run/config_rules.h"

#include <cstdio>

#include "core/params.h"
#include "evo/experiment.h"
#include "evo/genomes.h"
#include "net/individual.h"
#include "run/param_set.h"

// An override is stored after the line's own tokens and so wins over them, which is why it is
// named first as the source of a fault. The line of the file is given only when no override of
// these names was used for population p.
message_detail fault_at(const std::vector<param_override>& ovs, const std::vector<std::string>& names, int p,
                        const char* path, int line_number)
{
    const std::string given = overrides_of(ovs, names, p);
    if (given.empty())
        return line_detail(path, line_number);
    message_detail d;
    // The text of the overrides can be longer than the detail's buffer; snprintf cuts it there and
    // still terminates it.
    std::snprintf(d.text, sizeof d.text, "%s", given.c_str());
    return d;
}

namespace {

void check_general(const params& par, const std::vector<param_override>& ovs, const char* path, int line_number)
{
    auto at = [&](std::vector<std::string> names) { return fault_at(ovs, names, 0, path, line_number); };
    // load_parameters indexes the individual records by population up to npops, so the count must
    // be bounded before the pop lines are read. Zero is accepted and means no pop lines.
    if (par.npops > max_pops)
        show_errorf_detail(at({"npops"}).text, "general:too many populations <%d> in %s\n", par.npops, path);
    if (par.npops < 0)
        show_errorf_detail(at({"npops"}).text, "general:negative number of populations <%d> in %s\n", par.npops, path);
    // The range is that of the array of records, 0 to max_pops - 1, and does not depend on npops.
    if (par.curpop < 0 || par.curpop > max_pops - 1)
        show_errorf_detail(at({"curpop"}).text, "general:current population <%d> out of range in %s\n", par.curpop,
                           path);
    // Pairs each value with the letter shown in the message and the name under which an override
    // of it is looked up.
    const struct {
        char flag;
        int value;
        const char* name;
    } counts[] = {{'B', par.nreprod, "nreprod"}, {'C', par.noffspring, "noffspring"}, {'O', par.oppgens, "oppgens"}};
    for (const auto& c : counts)
        if (c.value < 0)
            show_errorf_detail(at({c.name}).text, "general:negative value <%d> in flag <%c> in %s\n", c.value, c.flag,
                               path);
    // Each factor too: nreprod alone sizes the store of the best genomes.
    for (const auto& c : counts)
        if (c.flag != 'O' && c.value > max_popsize)
            show_errorf_detail(at({c.name}).text, "general:value <%d> in flag <%c> above %d in %s\n", c.value, c.flag,
                               max_popsize, path);
    // Widened before multiplying, because two factors that fit an int may have a product that does
    // not: 50000 * 50000 is 2500000000, above 2147483647.
    long long popsize = static_cast<long long>(par.nreprod) * par.noffspring;
    if (popsize > max_popsize)
        show_errorf_detail(at({"nreprod", "noffspring"}).text, "general:population size <%lld> above %d in %s\n",
                           popsize, max_popsize, path);
}

// Bounds that keep the arithmetic of compute_architecture within an int and
// the genome stores and networks within memory.
constexpr int max_hiddens = 5000;
constexpr int max_genes = 1000000;       // genes of one genome
// 1 << 24 is 16777216, so with genomes of 1000000 genes a store of 16 passes and one of 17 is
// refused.
constexpr int max_store_genes = 1 << 24; // genes of one population's store

// The sizes compute_architecture adds and multiplies, refused before they
// can overflow there.
void check_pop(const individual& ind, int p, const std::vector<param_override>& ovs, const char* path, int line_number)
{
    // Looks up the override for population p, so that a value given for one population is not
    // blamed for a fault in the other's line.
    auto at = [&](const char* name) { return fault_at(ovs, {name}, p, path, line_number); };
    if (ind.nhiddens > max_hiddens)
        show_errorf_detail(at("nhiddens").text, "pop:too many hiddens <%d>, at most %d in population %d in %s\n",
                           ind.nhiddens, max_hiddens, p, path);
    if (ind.ninout > max_inputs)
        show_errorf_detail(at("ninout").text,
                           "pop:too many input-output units <%d>, at most %d in population %d in %s\n", ind.ninout,
                           max_inputs, p, path);
    if (ind.ncamera > camera_receptors)
        show_errorf_detail(at("ncamera").text,
                           "pop:too many camera receptors <%d>, at most %d in population %d in %s\n", ind.ncamera,
                           camera_receptors, p, path);
}

// The genomes of a population, its store of popsize + oppgens and its store
// of nreprod best ones, must fit in memory.
void check_genome_store(const params& par, const individual& ind, int p, const std::vector<param_override>& ovs,
                        const char* path, int line_number)
{
    // Genes of a single genome first: this also keeps the product below far inside a long long.
    if (ind.ngenes > max_genes)
        show_errorf_detail(fault_at(ovs, {"pop"}, p, path, line_number).text,
                           "pop:too many genes <%d>, at most %d in population %d in %s\n", ind.ngenes, max_genes, p,
                           path);
    // oppgens has no upper limit in check_general, so the sum is taken in long long as well.
    long long genomes = static_cast<long long>(par.popsize) + par.oppgens;
    // The larger of the two stores is the one measured. nreprod exceeds the sum only when
    // noffspring is 0: with nreprod 50, noffspring 0 and oppgens 0 the sum is 0, but 50 best
    // genomes are still stored.
    if (genomes < par.nreprod)
        genomes = par.nreprod;
    // For example nreprod 20, noffspring 100 and oppgens 10 give 2010 genomes; at 10000 genes each
    // that is 20100000, above the limit, though neither number is large alone.
    long long genes = genomes * ind.ngenes;
    if (genes > max_store_genes)
        show_errorf_detail(fault_at(ovs, {"pop", "nreprod", "noffspring", "oppgens"}, p, path, line_number).text,
                           "general:genome store of <%lld> genes above %d for population %d in %s\n", genes,
                           max_store_genes, p, path);
}

} // namespace

// load_parameters asks twice: before the overrides of the general line for the file's own count,
// and after them for the count of lines it will read.
int pop_lines(const params& par) { return par.npops; }

int worlds_in_use(const params& par) { return par.nworlds; }

int architecture_layers(const individual& ind) { return ind.nlayers; }

message_detail later_line_at(const params& par, int file_pops, const std::vector<param_override>& ovs, const char* path,
                             int line_number)
{
    // If the file says one population and an override says two, the file's ev line is read as the
    // second pop line. Its letters then look faulty, though the cause is npops.
    if (par.npops != file_pops)
        return fault_at(ovs, {"npops"}, 0, path, line_number);
    return line_detail(path, line_number);
}

// The product fits an int only because check_general has already refused a larger one, so the
// check must stay ahead of it.
void settle_general(params& par, const std::vector<param_override>& ovs, const char* path, int line_number)
{
    check_general(par, ovs, path, line_number);
    par.popsize = par.nreprod * par.noffspring;
}

// The order matters: check_pop bounds what compute_architecture adds and multiplies, and
// check_genome_store needs the gene count that follows from the architecture.
void settle_population(experiment& ex, int p, const std::vector<param_override>& ovs, const char* path, int line_number)
{
    char reason[200];
    check_pop(ex.ar.pind[p], p, ovs, path, line_number);
    // A result other than 0 is a failure, with reason holding the text for the message. Any value
    // of the section can be the cause, so all pop overrides are named.
    if (compute_architecture(ex.ar.pind[p], reason, sizeof reason) != 0)
        show_errorf_detail(fault_at(ovs, {"pop"}, p, path, line_number).text, "pop:%s in population %d in %s\n", reason,
                           p, path);
    check_genome_store(ex.par, ex.ar.pind[p], p, ovs, path, line_number);
}
