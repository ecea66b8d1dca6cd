/*
 * Saves the state of an evolution between two generations as a text file and brings a later run
 * back to that point. A single visitor, visit_state, walks the arena and the genome store for both
 * directions: with a writer it prints each field, with a reader it fills the same field, so the
 * order of the visits is the file format. read_checkpoint checks the file against the run and
 * fills a separate checkpoint without touching the experiment. After that check_checkpoint_files
 * compares the result files, restore_checkpoint copies the state into the experiment and
 * cut_to_checkpoint brings the files on disk back to the same moment.
 */
#include "evo/checkpoint.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "core/messages.h"
#include "core/result_files.h"
#include "evo/experiment.h"

namespace {

const char magic[] = "tarsimel-checkpoint";
// Values carry no names of their own within a record, so a change to the fields visited or to
// their order needs a new number here; read_checkpoint refuses a file with another one.
constexpr int format_version = 1;

// Held at max_pops because the result indexes arrays of that size.
int npops_of(const params& par) { return par.npops < max_pops ? par.npops : max_pops; }

// Rows of statcurve a run has filled before generation g: those of the
// generations before it and the row holding the end mark.
int curve_rows(int g) { return g + 1 < stat_rows ? g + 1 : stat_rows; }
// One row fewer than the curve, which also holds the end mark: before generation 10 that is 10
// rows of sums and 11 of the curve, as long as stat_rows allows. At generation 0 there are no
// sums, but still one curve row.
int sum_rows(int g) { return g < stat_rows ? g : stat_rows; }

// The result files of the seed a resumed run cuts back: those it appends to.
std::vector<std::string> appended_files(const experiment& ex)
{
    // A name is listed whether or not the file exists yet. save_checkpoint records a length of -1
    // for an absent one, which tells cut_to_checkpoint to remove it if it has appeared since.
    const params& par = ex.par;
    std::vector<std::string> names;
    char name[64];
    std::snprintf(name, sizeof name, "statS%d.fit", ex.now.seed);
    names.push_back(name);
    for (int p = 0; p < npops_of(par); ++p) {
        std::snprintf(name, sizeof name, "FitP%dS%d.txt", p, ex.now.seed);
        names.push_back(name);
        // A population marked fixed has its fitness file listed but no files of best individuals.
        if (ex.ar.pind[p].fixed == 1)
            continue;
        for (int r = 1; r <= par.savebest && r <= par.nreprod; ++r) {
            std::snprintf(name, sizeof name, "B%dP%dS%d.gen", r, p, ex.now.seed);
            names.push_back(name);
        }
    }
    for (int p = 0; p < npops_of(par); ++p) {
        if (par.saveerror > 0 && ex.ar.pind[p].autoteach == 1) {
            std::snprintf(name, sizeof name, "%d.err", ex.ar.pind[p].popn);
            names.push_back(name);
        }
    }
    return names;
}

// ---- the state, visited field by field in one order for both ways ----

// Worlds hold only ints and floats: they go as 32-bit words.
static_assert(std::is_trivially_copyable_v<world> && sizeof(world) % 4 == 0, "a world is a record of 4-byte fields");
// The assertion above is what allows a world to be copied to and from an array of words. A field
// of another size, or a member that cannot be copied bytewise, has to be visited field by field
// instead.
constexpr int world_words = static_cast<int>(sizeof(world) / 4);

// Takes the record by non-const reference because the reader fills it through the same calls. A
// new field that must survive a resume has to be added here, together with a new format_version.
// Floats travel as their bit patterns, so they come back exactly as they were.
template <class V> void visit_individual(V& v, individual& r)
{
    v.f32(r.x);
    v.f32(r.y);
    v.f64(r.dir);
    v.f32(r.oldx);
    v.f32(r.oldy);
    v.f64(r.olddir);
    v.f32(r.speed_left);
    v.f32(r.speed_right);
    v.i32(r.carrying);
    v.f32(r.old_pickup);
    v.f32(r.barrier);
    v.f64(r.fitness);
    v.f64(r.epoch_fitness);
    v.f64(r.cycle_fitness);
    v.f32(r.energy);
    v.f32(r.error);
    v.f64(r.error_sum);
    v.i32(r.error_count);
    v.f64(r.error_mean);
    v.i32(r.cycle);
    v.i32(r.lifecycles);
    v.i32(r.current_ind);
    v.i32(r.camera_peak);
    v.f64(r.camera_contrast);
    v.f32(r.ground_act);
    for (float& x : r.teach)
        v.f32(x);
    for (float& x : r.view)
        v.f32(x);
    for (float& x : r.camera_act)
        v.f32(x);
    for (float& x : r.ir)
        v.f32(x);
    for (float& x : r.light_act)
        v.f32(x);
    // Each vector is preceded by its length, which the reader compares with the vector already in
    // the record; layers the network does not use can stay empty and take a single 0.
    for (int k = 0; k < max_layers; ++k) {
        v.fvec(r.layerp[k]);
        v.fvec(r.deltap[k]);
        v.fvec(r.biasp[k]);
        v.ivec(r.brules[k]);
        v.fvec(r.brates[k]);
        v.fvec(r.layerp2[k]);
        v.fvec(r.biasp2[k]);
    }
    // There is one slot fewer for weights than for layers, hence the separate loop with its
    // shorter bound.
    for (int k = 0; k < max_layers - 1; ++k) {
        v.fvec(r.weightp[k]);
        v.ivec(r.wrules[k]);
        v.fvec(r.wrates[k]);
        v.fvec(r.weightp2[k]);
    }
}

// Each begin and end pair makes one line that opens with a label and an index. The reader checks
// both, so a record that has slipped by a value is noticed at the next label at the latest.
template <class V> void visit_state(V& v, arena& a, genome_store& gs)
{
    v.begin("rand", 0);
    v.u32(a.rand_state);
    v.end();
    v.begin("arena", 0);
    v.i32(a.cworld);
    v.i32(a.epoch);
    v.i32(a.sweep);
    v.i32(a.fitnorm);
    v.i32(a.touched);
    v.i32(a.selmodule);
    v.f64(a.opp_angle);
    v.i32(a.near_walls);
    v.i32(a.near_rounds);
    v.i32(a.near_srounds);
    v.i32(a.near_robots);
    v.i32(a.last_kind);
    v.i32(a.last_row);
    v.i32(a.last_turn);
    v.i32(a.last_carrying);
    v.i32(a.sround_margin);
    v.i32(a.sround_sep);
    for (int q = 0; q < 2; ++q) {
        v.f64(a.trig[q].dir);
        v.f64(a.trig[q].c);
        v.f64(a.trig[q].s);
        // The visitors take an int by reference, so the flag goes through a local one. When
        // writing, the same value is put back; when reading, v.i32 has replaced it by the one from
        // the file.
        int valid = a.steps[q].valid ? 1 : 0;
        v.i32(valid);
        a.steps[q].valid = valid != 0;
        v.i32(a.steps[q].scale);
        v.u32(a.steps[q].left);
        v.u32(a.steps[q].right);
        v.i32(a.steps[q].l);
        v.i32(a.steps[q].r);
    }
    for (float& x : a.inputs)
        v.f32(x);
    v.end();
    for (int k = 0; k < max_worlds; ++k) {
        v.begin("world", k);
        // The copy back at the end matters for reading; when writing, it returns the words
        // unchanged.
        uint32_t words[world_words];
        std::memcpy(words, &a.worlds[k], sizeof words);
        for (uint32_t& w : words)
            v.u32(w);
        std::memcpy(&a.worlds[k], words, sizeof words);
        v.end();
    }
    for (int q = 0; q < 2; ++q) {
        v.begin("record", q);
        visit_individual(v, a.pind[q]);
        v.end();
    }
    for (int p = 0; p < max_pops; ++p) {
        v.begin("genomes", p);
        v.ivec(gs.genome[p]);
        v.end();
        v.begin("parents", p);
        v.ivec(gs.bestgenome[p]);
        v.end();
        v.begin("popfit", p);
        v.dvec(gs.popfit[p]);
        v.end();
    }
}

// Each line formatted here and written whole: fprintf for every number
// cost a whole generation's evaluation on many threads.
struct writer {
    std::FILE* f;
    std::string line;

    template <class T> void decimal(T x)
    {
        // 24 characters hold the longest 64-bit decimal, 20 with its sign, so the result of
        // to_chars needs no check.
        char b[24];
        const auto r = std::to_chars(b, b + sizeof b, x);
        line += ' ';
        line.append(b, r.ptr);
    }
    void hex(uint64_t bits, int digits)
    {
        static const char digit[] = "0123456789abcdef";
        char b[16];
        // Filled from the last digit backwards with leading zeros kept, which gives a fixed width:
        // the float 1.0 is written as 3f800000 and the double 1.0 as 3ff0000000000000.
        for (int k = digits - 1; k >= 0; --k, bits >>= 4)
            b[k] = digit[bits & 15];
        line += ' ';
        line.append(b, static_cast<size_t>(digits));
    }
    void begin(const char* label, int k)
    {
        line = label;
        decimal(k);
    }
    void end()
    {
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), f);
        // Leaves the line empty for the next record. The rows of statistics depend on this, as
        // they are written without a begin.
        line.clear();
    }
    void i32(int& x) { decimal(x); }
    void u32(uint32_t& x) { decimal(x); }
    void f32(float& x)
    {
        // Copied bytewise to get at the bits; a decimal form could lose digits or the payload of a
        // NaN.
        uint32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        hex(bits, 8);
    }
    void f64(double& x)
    {
        uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        hex(bits, 16);
    }
    void ivec(std::vector<int>& v)
    {
        decimal(v.size());
        for (int& x : v)
            i32(x);
    }
    void fvec(std::vector<float>& v)
    {
        decimal(v.size());
        for (float& x : v)
            f32(x);
    }
    void dvec(std::vector<double>& v)
    {
        decimal(v.size());
        for (double& x : v)
            f64(x);
    }
};

// Reads the words of a whole file in order; the first fault is kept and
// every later read gives zeros.
struct reader {
    // Points into text owned by the caller, which has to end in a zero byte and outlive the
    // reader.
    const char* at = nullptr;
    std::string fault;
    std::string word_seen;

    bool next(std::string& w)
    {
        // Line ends count as plain blanks, so the layout in lines is for people and the labels
        // alone mark the records. At the end of the text the word comes back empty and the
        // position stays on the zero byte.
        while (*at == ' ' || *at == '\n' || *at == '\t' || *at == '\r')
            ++at;
        const char* start = at;
        while (*at && *at != ' ' && *at != '\n' && *at != '\t' && *at != '\r')
            ++at;
        w.assign(start, at);
        return !w.empty();
    }
    void fail(const std::string& text)
    {
        if (fault.empty())
            fault = text;
    }
    // A signed number comes back in value, an unsigned one as the result, and the other of the two
    // is 0. After a fault nothing more is consumed. The word that causes the fault may still yield
    // its leading digits, so the caller has to look at fault before relying on what was read.
    unsigned long long number(int base, bool is_signed, long long& value)
    {
        std::string w;
        value = 0;
        if (!fault.empty())
            return 0;
        if (!next(w)) {
            fail("cut short");
            return 0;
        }
        char* stop = nullptr;
        // strtoll and strtoull report overflow through errno and do not reset it, so it has to be
        // cleared first.
        errno = 0;
        unsigned long long u = 0;
        if (is_signed)
            value = std::strtoll(w.c_str(), &stop, base);
        else
            u = std::strtoull(w.c_str(), &stop, base);
        // The whole word must be used up: '12x' is a fault although 12 could be read from it.
        if (stop == w.c_str() || *stop != '\0' || errno != 0)
            fail("'" + w + "' is not a number where one belongs");
        return u;
    }
    void begin(const char* label, int k)
    {
        std::string w;
        if (!fault.empty())
            return;
        long long n = 0;
        // The index is read inside the condition, and only once the label has matched. If reading
        // it fails, that earlier message stands, because fail keeps the first.
        if (!next(w) || w != label || (number(10, true, n), n != k))
            fail(std::string("no '") + label + " " + std::to_string(k) + "' line where one belongs" +
                 (w.empty() ? " (cut short)" : ""));
    }
    void end() {}
    void i32(int& x)
    {
        long long v = 0;
        number(10, true, v);
        x = static_cast<int>(v);
    }
    void u32(uint32_t& x)
    {
        long long v;
        x = static_cast<uint32_t>(number(10, false, v));
    }
    void f32(float& x)
    {
        long long v;
        uint32_t bits = static_cast<uint32_t>(number(16, false, v));
        std::memcpy(&x, &bits, sizeof bits);
    }
    void f64(double& x)
    {
        long long v;
        uint64_t bits = number(16, false, v);
        std::memcpy(&x, &bits, sizeof bits);
    }
    // The vectors are sized as the run's: another size is another network
    // or population.
    bool size_of(size_t want)
    {
        // The vector is not resized to what the file claims, so a damaged length cannot cause a
        // huge allocation. On a mismatch the elements are skipped, and the fault stops the reads
        // that follow.
        long long n = 0;
        number(10, true, n);
        if (fault.empty() && n != static_cast<long long>(want)) {
            fail("holds an array of " + std::to_string(n) + " values where this run has " + std::to_string(want) +
                 " (another network or population size)");
            return false;
        }
        return fault.empty();
    }
    void ivec(std::vector<int>& v)
    {
        if (size_of(v.size()))
            for (int& x : v)
                i32(x);
    }
    void fvec(std::vector<float>& v)
    {
        if (size_of(v.size()))
            for (float& x : v)
                f32(x);
    }
    void dvec(std::vector<double>& v)
    {
        if (size_of(v.size()))
            for (double& x : v)
                f64(x);
    }
};

// Whether name is the temporary of a file of the seed written whole (its
// genomes, its checkpoint, its exact statistics): ".NAME.XXXXXX".
bool seed_temporary(const std::string& name, int seed)
{
    // Nine characters are the shortest case: the leading dot, one letter of the name, a dot and
    // six letters. In '.ckptS3.txt.a1B2c3', 18 long, the second dot is at index 11 and the target
    // is the 10 characters 'ckptS3.txt'.
    if (name.size() < 9 || name[0] != '.' || name[name.size() - 7] != '.')
        return false;
    const std::string target = name.substr(1, name.size() - 8);
    char again[96];
    int g = 0, p = 0, s = 0;
    // sscanf counts three numbers before it gets to '.gen' and also accepts leading zeros, so the
    // name is printed again and compared: 'G01P0S3.gen' gives 'G1P0S3.gen' and is refused.
    if (std::sscanf(target.c_str(), "G%dP%dS%d.gen", &g, &p, &s) == 3) {
        std::snprintf(again, sizeof again, "G%dP%dS%d.gen", g, p, s);
        return target == again && s == seed;
    }
    for (const char* pattern : {"ckptS%d.txt", "statS%d.exact"}) {
        std::snprintf(again, sizeof again, pattern, seed);
        if (target == again)
            return true;
    }
    return false;
}

} // namespace

void remove_seed_temporaries(int seed)
{
    // An abandoned temporary looks the same as one still being written, so this must not run while
    // a file of this seed is being replaced. A directory that cannot be opened leaves everything
    // as it is.
    if (DIR* d = opendir(".")) {
        std::vector<std::string> left;
        while (const dirent* e = readdir(d))
            if (seed_temporary(e->d_name, seed))
                left.push_back(e->d_name);
        closedir(d);
        // Deleting waits until the directory has been read to its end, because what readdir
        // returns for a directory changed meanwhile is not defined. lstat does not follow links,
        // so a link with a matching name stays.
        for (const std::string& name : left) {
            struct stat st;
            if (lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                unlink(name.c_str());
        }
    }
}

namespace {

// The -1 for a missing or irregular file is also what the checkpoint stores, and it differs from
// 0, the length of an existing empty file.
long long length_of(const char* name)
{
    struct stat st;
    if (stat(name, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return static_cast<long long>(st.st_size);
}

} // namespace

void checkpoint_name(char* name, int size, int seed)
{
    std::snprintf(name, static_cast<size_t>(size), "ckptS%d.txt", seed);
}

// next is the generation a resumed run starts with, so the state has to be the one left after
// generation next - 1. The header lines are in the order in which read_checkpoint asks for them.
void save_checkpoint(experiment& ex, int next)
{
    const params& par = ex.par;
    char name[64];
    checkpoint_name(name, sizeof name, ex.now.seed);
    replacing_file out;
    std::FILE* f = begin_replacing(out, name);
    if (!f)
        show_errorf_detail(system_detail(name, errno).text, "cannot write the checkpoint %s", name);
    std::fprintf(f, "%s %d\n", magic, format_version);
    std::fprintf(f, "seed %d\n", ex.now.seed);
    std::fprintf(f, "params %016llx\n", static_cast<unsigned long long>(ex.ckpt.params));
    std::fprintf(f, "generation %d of %d\n", next, par.ngenerations);
    std::fprintf(f, "finished %d\n", next >= par.ngenerations ? 1 : 0);
    std::fprintf(f, "popsize %d\n", par.popsize);
    std::fprintf(f, "npops %d\n", par.npops);
    // Written for all max_pops slots, used or not, because the reader expects that many lines.
    for (int p = 0; p < max_pops; ++p)
        std::fprintf(f, "ngenes %d %d\n", p, ex.gs.ngenes[p]);
    // The lengths come from the file system, which does not see bytes still held in a stdio
    // buffer. What has been appended must be flushed before this point, or a resume would cut it
    // off.
    for (const std::string& file : appended_files(ex))
        std::fprintf(f, "file %s %lld\n", file.c_str(), length_of(file.c_str()));
    writer w{f, {}};
    visit_state(w, ex.ar, ex.gs);
    const int crows = curve_rows(next);
    std::fprintf(f, "statcurve %d\n", crows);
    for (int g = 0; g < crows; ++g) {
        for (int c = 0; c < 4; ++c)
            w.f64(ex.stats.statcurve[g][c]);
        w.end();
    }
    const int srows = sum_rows(next);
    std::fprintf(f, "statsum %d\n", srows);
    for (int g = 0; g < srows; ++g) {
        for (int c = 0; c < 4; ++c)
            w.f64(ex.stats.statsum[g][c]);
        w.end();
    }
    std::fprintf(f, "end\n");
    if (!finish_replacing(out))
        show_errorf_detail(system_detail(name, errno).text, "cannot write the checkpoint %s", name);
}

// Returns an empty string when the checkpoint fits this run, otherwise the file's name and the
// reason. After a reason, ck may be partly filled and must not be restored.
std::string read_checkpoint(const experiment& ex, const char* name, int seed, uint64_t fingerprint, checkpoint& ck)
{
    const params& par = ex.par;
    std::FILE* f = std::fopen(name, "r");
    if (!f)
        return std::string(name) + ": " + std::strerror(errno);
    std::string text;
    char buffer[1 << 16];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        text.append(buffer, got);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        return std::string(name) + ": cannot be read";

    reader r;
    r.at = text.c_str();
    // Expects one fixed word; once a fault is set it neither reads nor reports.
    auto word = [&r](const char* want) {
        std::string w;
        if (r.fault.empty() && (!r.next(w) || w != want))
            r.fail(std::string("no '") + want + "' where one belongs" + (w.empty() ? " (cut short)" : ""));
    };
    auto fault = [&](const std::string& why) { return std::string(name) + ": " + why; };

    long long version = 0;
    word(magic);
    r.number(10, true, version);
    // A fault this early means that the first word or the version is wrong, so a general message
    // replaces the reader's own.
    if (!r.fault.empty())
        return fault("not a checkpoint");
    if (version != format_version)
        return fault("a checkpoint of format " + std::to_string(version) + ", this program reads format " +
                     std::to_string(format_version));
    long long v = 0, total = 0;
    word("seed");
    r.number(10, true, v);
    ck.seed = static_cast<int>(v);
    word("params");
    long long unused;
    ck.params = r.number(16, false, unused);
    word("generation");
    r.number(10, true, v);
    ck.generation = static_cast<int>(v);
    word("of");
    r.number(10, true, total);
    word("finished");
    r.number(10, true, v);
    ck.finished = v != 0;
    long long popsize = 0, npops = 0, ngenes[max_pops] = {};
    word("popsize");
    r.number(10, true, popsize);
    word("npops");
    r.number(10, true, npops);
    for (int p = 0; p < max_pops; ++p) {
        long long k = 0;
        word("ngenes");
        r.number(10, true, k);
        r.number(10, true, ngenes[p]);
    }
    // Has to come before the comparisons: after a fault the remaining numbers are 0 and would be
    // reported as a difference in seed or population.
    if (!r.fault.empty())
        return fault(r.fault);

    char text_diff[256];
    if (ck.seed != seed) {
        std::snprintf(text_diff, sizeof text_diff, "the checkpoint of seed %d, not of seed %d", ck.seed, seed);
        return fault(text_diff);
    }
    if (popsize != par.popsize) {
        std::snprintf(text_diff, sizeof text_diff, "made with a population of %lld, this run's is %d", popsize,
                      par.popsize);
        return fault(text_diff);
    }
    if (npops != par.npops) {
        std::snprintf(text_diff, sizeof text_diff, "made with %lld populations, this run has %d", npops, par.npops);
        return fault(text_diff);
    }
    for (int p = 0; p < max_pops; ++p) {
        if (ngenes[p] != ex.gs.ngenes[p]) {
            std::snprintf(text_diff, sizeof text_diff,
                          "made with a network of %lld genes for population %d, this run's has %d", ngenes[p], p,
                          ex.gs.ngenes[p]);
            return fault(text_diff);
        }
    }
    if (total != par.ngenerations) {
        std::snprintf(text_diff, sizeof text_diff, "made for %lld generations, this run has %d", total,
                      par.ngenerations);
        return fault(text_diff);
    }
    // Compared after the individual settings, so that a changed population size or network gets
    // its own message before the general one about parameters.
    if (ck.params != fingerprint) {
        std::snprintf(text_diff, sizeof text_diff,
                      "made with other parameters than this run's (fingerprint %016llx, here %016llx): robot.cf "
                      "or a --set changed",
                      static_cast<unsigned long long>(ck.params), static_cast<unsigned long long>(fingerprint));
        return fault(text_diff);
    }
    // A generation equal to ngenerations is accepted: it is the checkpoint of a finished run. The
    // check also keeps the row counts taken from the generation below from going negative.
    if (ck.generation < 0 || ck.generation > par.ngenerations || ck.generation < par.startgen)
        return fault("its generation " + std::to_string(ck.generation) + " is outside this run's");

    ck.files.clear();
    for (;;) {
        // The number of file lines is not stored, so the loop reads one word ahead. A word other
        // than 'file' is the label of the first record and is handed back by resetting the
        // position.
        const char* mark = r.at;
        std::string w;
        if (!r.next(w) || w != "file") {
            r.at = mark;
            break;
        }
        checkpoint_file cf;
        if (!r.next(cf.name)) {
            r.fail("cut short");
            break;
        }
        r.number(10, true, cf.length);
        ck.files.push_back(cf);
    }
    // Starting from copies of the run's own state gives the vectors the sizes that size_of
    // compares with, and leaves the experiment as it was if the file turns out to be bad.
    ck.ar = ex.ar;
    ck.gs = ex.gs;
    visit_state(r, ck.ar, ck.gs);
    const int crows = curve_rows(ck.generation);
    const int srows = sum_rows(ck.generation);
    word("statcurve");
    r.number(10, true, v);
    if (r.fault.empty() && v != crows)
        r.fail("holds " + std::to_string(v) + " rows of statistics, its generation needs " + std::to_string(crows));
    // Stored flat, four values to a row: row g, column c is at 4 * g + c, so row 2, column 1 is at
    // 9. restore_checkpoint uses the same formula.
    ck.statcurve.assign(static_cast<size_t>(crows) * 4, 0.0);
    for (double& x : ck.statcurve)
        r.f64(x);
    word("statsum");
    r.number(10, true, v);
    if (r.fault.empty() && v != srows)
        r.fail("holds " + std::to_string(v) + " rows of sums, its generation needs " + std::to_string(srows));
    ck.statsum.assign(static_cast<size_t>(srows) * 4, 0.0);
    for (double& x : ck.statsum)
        r.f64(x);
    // A file cut off inside its last number could still pass, since fewer hex digits are a number
    // too; the closing word shows that nothing is lacking.
    word("end");
    if (!r.fault.empty())
        return fault(r.fault);
    return std::string();
}

// Compares lengths and not contents, and returns an empty string when the run can resume. It
// belongs before cut_to_checkpoint, which passes over a missing or too short file without a word.
std::string check_checkpoint_files(const checkpoint& ck)
{
    for (const checkpoint_file& cf : ck.files) {
        // The file did not exist at the checkpoint. Whether it does now makes no difference, as
        // cut_to_checkpoint removes it.
        if (cf.length < 0)
            continue;
        const long long now = length_of(cf.name.c_str());
        if (now < 0)
            return cf.name + ": missing, the checkpoint knows it with " + std::to_string(cf.length) + " bytes";
        // A longer file is accepted, since it can be cut back; bytes lost from a shorter one
        // cannot be recovered.
        if (now < cf.length)
            return cf.name + ": " + std::to_string(now) + " bytes, shorter than the " + std::to_string(cf.length) +
                   " the checkpoint knows";
    }
    return std::string();
}

// Changes the state in memory alone; the files are the business of cut_to_checkpoint.
void restore_checkpoint(experiment& ex, const checkpoint& ck)
{
    ex.ar = ck.ar;
    ex.gs = ck.gs;
    for (int g = 0; g < stat_rows; ++g) {
        for (int c = 0; c < 4; ++c) {
            const size_t at = static_cast<size_t>(g) * 4 + static_cast<size_t>(c);
            // Curve rows beyond the saved ones keep what the experiment holds, while rows of sums
            // beyond them are set to 0.
            if (at < ck.statcurve.size())
                ex.stats.statcurve[g][c] = ck.statcurve[at];
            ex.stats.statsum[g][c] = at < ck.statsum.size() ? ck.statsum[at] : 0.0;
        }
    }
}

// Deletes data for good, so it should run only after the checkpoint has been read and its files
// checked without a complaint.
void cut_to_checkpoint(const experiment& ex, const checkpoint& ck)
{
    const params& par = ex.par;
    for (const checkpoint_file& cf : ck.files) {
        const char* name = cf.name.c_str();
        const long long now = length_of(name);
        if (now < 0)
            continue;
        if (cf.length < 0) {
            // A file that has vanished since its length was taken is as good as removed, hence the
            // exception for ENOENT.
            if (unlink(name) != 0 && errno != ENOENT)
                show_errorf_detail(system_detail(name, errno).text, "cannot remove %s, written after the checkpoint",
                                   name);
        } else if (now > cf.length && truncate(name, static_cast<off_t>(cf.length)) != 0) {
            // A file of 1200 bytes at the checkpoint that has grown to 1500 is truncated to 1200,
            // so the generations run again do not appear in it twice.
            show_errorf_detail(system_detail(name, errno).text, "cannot cut %s back to its length at the checkpoint",
                               name);
        }
    }
    remove_seed_temporaries(ex.now.seed);
    // The genomes of the generations from the checkpoint on are saved anew;
    // a continued run's start generation is its input.
    for (int g = ck.generation; g < par.ngenerations; ++g) {
        // With startgen at 0 there is no such input, and the genomes of generation 0 are removed
        // like the others. A checkpoint at generation 40 of 100 clears generations 40 to 99.
        if (g == par.startgen && par.startgen > 0)
            continue;
        for (int p = 0; p < npops_of(par); ++p) {
            char name[64];
            std::snprintf(name, sizeof name, "G%dP%dS%d.gen", g, p, ex.now.seed);
            struct stat st;
            // Regular files alone are removed; lstat reports a link as a link, so one under this
            // name is left in place.
            if (lstat(name, &st) == 0 && S_ISREG(st.st_mode) && unlink(name) != 0 && errno != ENOENT)
                show_errorf_detail(system_detail(name, errno).text, "cannot remove %s, written after the checkpoint",
                                   name);
        }
    }
}
