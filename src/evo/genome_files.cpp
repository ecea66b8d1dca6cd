#include "evo/genome_files.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "evo/experiment.h"
#include "core/input_files.h"
#include "core/messages.h"
#include "core/result_files.h"
#include "evo/genome_store.h"

namespace {

const char network_not_found[] = "loading weight's file: network not found";
const char inconsistent[] = "loading weight file: neural architecture may be inconsistent";

// A fault in a genome file, with the line where reading stopped.
[[noreturn]] void read_fault(std::FILE* f, const char* path, const char* text)
{
    show_error(text, read_detail(f, path).text);
}

int configured_pops(const params& par) { return par.npops < max_pops ? par.npops : max_pops; }

// One network's genes under their layer lines; returns the gene after them.
const int* write_net(std::FILE* f, const individual& ind, const int* genes)
{
    std::fprintf(f, "NETWORK CONFIGURED BY RULE\n");
    std::fprintf(f, "# weights after %d (fit = %f) runs\n", 0, 0.0);
    std::fprintf(f, "# WEIGHTS\n");
    for (int l = 0; l + 1 < ind.nlayers; ++l) {
        std::fprintf(f, "# from layer %d\n", l);
        const int n = ind.layer_descp[l] * ind.layer_descp[l + 1];
        for (int i = 0; i < n; ++i)
            std::fprintf(f, "%d\n", *genes++);
    }
    std::fprintf(f, "# BIASES\n");
    for (int l = 0; l < ind.nlayers; ++l) {
        std::fprintf(f, "# from layer %d\n", l);
        for (int i = 0; i < ind.layer_descp[l]; ++i)
            std::fprintf(f, "%d\n", *genes++);
    }
    return genes;
}

void skip_space(std::FILE* f)
{
    int c;
    do
        c = std::getc(f);
    while (c != EOF && std::isspace(c));
    if (c != EOF)
        std::ungetc(c, f);
}

// A block may not end before its last gene.
void require_more(std::FILE* f, const char* path)
{
    int c = std::getc(f);
    if (c == EOF)
        read_fault(f, path, inconsistent);
    std::ungetc(c, f);
}

// "%d\n" of formatted input, refusing what is not a number or does not fit
// an int: a gene is never left as a silent zero.
int read_gene(std::FILE* f, const char* path)
{
    skip_space(f);
    int c = std::getc(f);
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = std::getc(f);
    }
    if (c == EOF || !std::isdigit(c))
        read_fault(f, path, inconsistent);
    long long value = 0;
    while (c != EOF && std::isdigit(c)) {
        value = value * 10 + (c - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            read_fault(f, path, inconsistent);
        c = std::getc(f);
    }
    if (c != EOF)
        std::ungetc(c, f);
    if (negative)
        value = -value;
    if (value > INT_MAX)
        read_fault(f, path, inconsistent);
    skip_space(f);
    return static_cast<int>(value);
}

// Literal lines follow formatted-input rules: a mismatch is not itself an
// error, the genes after it are what is checked.
void read_line_pattern(std::FILE* f, const char* pattern, const char* path)
{
    require_more(f, path);
    // The patterns store nothing; the unused argument only tells the
    // compiler that the pattern is not text from the file.
    int unused = 0;
    if (std::fscanf(f, pattern, &unused) == EOF)
        read_fault(f, path, inconsistent);
}

int* read_net(std::FILE* f, const individual& ind, int* genes, const char* path)
{
    read_line_pattern(f, "# weights after %*d (fit = %*f) runs\n", path);
    read_line_pattern(f, "# WEIGHTS\n", path);
    for (int l = 0; l + 1 < ind.nlayers; ++l) {
        read_line_pattern(f, "# from layer %*d\n", path);
        const int n = ind.layer_descp[l] * ind.layer_descp[l + 1];
        for (int i = 0; i < n; ++i)
            *genes++ = read_gene(f, path);
    }
    read_line_pattern(f, "# BIASES\n", path);
    for (int l = 0; l < ind.nlayers; ++l) {
        read_line_pattern(f, "# from layer %*d\n", path);
        for (int i = 0; i < ind.layer_descp[l]; ++i)
            *genes++ = read_gene(f, path);
    }
    return genes;
}

// The population number after the last "P" of a file name, searched from
// the third-last character backwards; false when there is none.
bool pop_from_name(const char* path, int& pop)
{
    const long n = static_cast<long>(std::strlen(path));
    for (long i = n - 3; i >= 0; --i) {
        if (path[i] != 'P')
            continue;
        // "P%d" without the undefined behaviour of %d on a huge number
        const char* digits = path + i + 1;
        char* end = nullptr;
        errno = 0;
        long v = std::strtol(digits, &end, 10);
        if (end == digits || std::isspace(static_cast<unsigned char>(*digits)))
            return false;
        pop = errno == ERANGE || v > INT_MAX || v < INT_MIN ? INT_MAX : static_cast<int>(v);
        return true;
    }
    return false;
}

// A header "%s : %s\n" of formatted input: its first word and the start of
// its second (the entry's name), as much as fits.
bool read_header(std::FILE* f, char (&word)[256], char (&entry)[64])
{
    word[0] = entry[0] = '\0';
    int after_colon = -1;
    if (std::fscanf(f, "%255s : %n", word, &after_colon) < 1)
        return false;
    if (after_colon >= 0) {
        size_t n = 0;
        int c;
        while ((c = std::getc(f)) != EOF && !std::isspace(c))
            if (n + 1 < sizeof entry)
                entry[n++] = static_cast<char>(c);
        entry[n] = '\0';
        if (c != EOF)
            std::ungetc(c, f);
        skip_space(f);
    }
    return true;
}

// What loading a file gave: the entries read into slots 0, 1, ..., and how
// many of the first ones are, by their headers, the best individuals of
// generations 0, 1, ... in order (a "B" file).
struct genomes_loaded {
    int entries = 0;
    int best = 0;
};

// Up to count entries of an open file into population p; entries beyond
// popsize go to the earlier-generation slots.
genomes_loaded load_entries(std::FILE* f, experiment& ex, int p, int count, const char* name)
{
    const int popsize = ex.par.popsize;
    genomes_loaded got;
    bool in_order = true;
    for (int k = 0; k < count; ++k) {
        char word[256], entry[64];
        if (!read_header(f, word, entry) || std::strcmp(word, "**NET") != 0)
            break;
        if (k < popsize)
            read_genome_block(f, ex, k, p, 0, name);
        else
            read_genome_block(f, ex, k - popsize, p, 1, name);
        ex.ar.pind[p].current_ind = k;
        show_statusf("loading pop: %d ind: %d", p, k);
        got.entries = k + 1;
        // A best-individual file names each entry by its generation.
        int generation = -1, index = -1;
        char end = 0;
        in_order = in_order && std::sscanf(entry, "s%d_%d.wts%c", &generation, &index, &end) == 2 && generation == k;
        if (in_order)
            got.best = k + 1;
    }
    return got;
}

// Leaves f after the header line of entry k (0 the first); false when the
// file holds fewer entries. Counts the header lines without reading blocks.
bool skip_entries(std::FILE* f, int k)
{
    int seen = -1;
    bool line_start = true;
    int matched = 0; // of "**NET" at the start of this line, -1 when not
    for (int c; (c = std::getc(f)) != EOF;) {
        if (line_start) {
            matched = 0;
            line_start = false;
        }
        if (matched >= 0 && matched < 5) {
            matched = c == "**NET"[matched] ? matched + 1 : -1;
            if (matched == 5 && ++seen == k) {
                while ((c = std::getc(f)) != EOF && c != '\n') {
                }
                return true;
            }
        }
        if (c == '\n')
            line_start = true;
    }
    return false;
}

} // namespace

void write_genome_block(std::FILE* f, const experiment& ex, int k, int p)
{
    const individual& ind = ex.ar.pind[p];
    const int* genes = write_net(f, ind, ex.gs.slot(p, k));
    if (has_net2(ind))
        write_net(f, ind, genes);
    std::fprintf(f, "END\n");
}

void read_genome_block(std::FILE* f, experiment& ex, int k, int p, int source, const char* path)
{
    const params& par = ex.par;
    const int slots = source == 0 ? par.popsize : par.oppgens;
    if (p < 0 || p >= configured_pops(par) || k < 0 || k >= slots)
        show_errorf("%s: no genome slot %d of population %d to load", path, k, p);
    const individual& ind = ex.ar.pind[p];
    int* genes = ex.gs.slot(p, source == 0 ? k : par.popsize + k);

    char word[256] = "";
    if (std::fscanf(f, "NETWORK CONFIGURED BY %255s\n", word) < 1 || std::strcmp(word, "RULE") != 0)
        read_fault(f, path, network_not_found);
    genes = read_net(f, ind, genes, path);
    if (has_net2(ind)) {
        read_line_pattern(f, "NETWORK CONFIGURED BY RULE\n", path);
        read_net(f, ind, genes, path);
    }

    // The END line catches a block written for another architecture.
    if (!par.noendcheck) {
        word[0] = '\0';
        if (std::fscanf(f, "%255s\n", word) < 1 || std::strcmp(word, "END") != 0)
            read_fault(f, path, inconsistent);
    }
}

void save_generation(experiment& ex, int g)
{
    const params& par = ex.par;
    for (int p = 0; p < configured_pops(par); ++p) {
        char name[64];
        std::snprintf(name, sizeof name, "G%dP%dS%d.gen", g, p, ex.now.seed);
        // Written aside and renamed into place, so that a killed run leaves
        // either the whole generation or the file as it was.
        replacing_file out;
        std::FILE* f = begin_replacing(out, name);
        if (!f)
            show_errorf_detail(system_detail(name, errno).text, "cannot open %s file", name);
        for (int k = 0; k < par.popsize; ++k) {
            std::fprintf(f, "**NET : %d_%d_%d.wts\n", g, p, k);
            write_genome_block(f, ex, k, p);
        }
        if (!finish_replacing(out))
            show_errorf_detail(system_detail(name, errno).text, "cannot open %s file", name);
    }
}

void load_generation(experiment& ex, int g, const char* path)
{
    const params& par = ex.par;
    const int npops = configured_pops(par);

    // A single file names its population; it must be one that exists.
    int named = -1;
    bool named_known = false;
    for (int p = 0; p < npops; ++p) {
        const individual& ind = ex.ar.pind[p];
        if (ind.fixed || ind.randomw)
            continue;
        char gname[64];
        const char* name = gname;
        int count = par.popsize;
        if (g >= 0) {
            std::snprintf(gname, sizeof gname, "G%dP%dS%d.gen", g, p, ex.now.seed);
        } else {
            if (!named_known) {
                if (!pop_from_name(path, named))
                    show_errorf("unable to extract pop. number from %s filename", path);
                if (named < 0 || named >= npops)
                    show_errorf("pop. number %d from %s filename is not a population of this experiment", named, path);
                named_known = true;
            }
            if (p != named)
                continue;
            name = path;
            count = par.popsize + par.oppgens;
        }
        std::FILE* f = open_input_file(name);
        if (!f)
            show_errorf_detail(system_detail(name, errno).text, "cannot open file %s\n", name);
        // Closed however the loading ends: show_error may throw.
        struct closer {
            std::FILE* f;
            ~closer() { std::fclose(f); }
        } closing{f};
        const genomes_loaded got = load_entries(f, ex, p, count, name);
        // What the best-individual test may play from now on.
        loaded_sources& src = ex.loaded;
        std::snprintf(src.best_file[p], sizeof src.best_file[p], "%s", g < 0 ? name : "");
        src.best_slots[p] = g < 0 ? got.best : 0;
    }
}

int genome_file_entries(const char* path)
{
    std::FILE* f = open_input_file(path);
    if (!f)
        return -1;
    int n = 0;
    while (skip_entries(f, 0))
        ++n;
    std::fclose(f);
    return n;
}

bool load_genome_entry(experiment& ex, const char* path, int p, int entry, int slot)
{
    std::FILE* f = open_input_file(path);
    if (!f)
        show_errorf_detail(system_detail(path, errno).text, "cannot open file %s\n", path);
    struct closer {
        std::FILE* f;
        ~closer() { std::fclose(f); }
    } closing{f};
    if (!skip_entries(f, entry))
        return false;
    const int popsize = ex.par.popsize;
    if (slot < popsize)
        read_genome_block(f, ex, slot, p, 0, path);
    else
        read_genome_block(f, ex, slot - popsize, p, 1, path);
    return true;
}
