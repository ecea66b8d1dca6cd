/*
 * Turns the text results of evolution runs into CSV tables. One path reads the statS files of each
 * seed through read_number_lines, groups them by generation and population, and condenses each
 * group with summarize, whose confidence interval rests on the Student t functions here. The other
 * path collects the result files of the working directory, and any traces named, into in-memory
 * tables. Both read and check their input before they open a CSV, so a malformed file is reported
 * with nothing written. The fitness_csv hooks instead write rows while a run is going on, between
 * open_fitness_csv and close_fitness_csv.
 */
#include "run/result_tables.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <utility>

#include "core/input_files.h"
#include "core/messages.h"
#include "core/params.h"
#include "core/result_files.h"
#include "evo/experiment.h"
#include "net/individual.h"
#include "run/config.h"
#include "run/param_set.h"

namespace {

// The regularized incomplete beta function I_x(a, b), by its continued
// fraction, evaluated where it converges fast.
double beta_fraction(double a, double b, double x)
{
    // Stands in for a denominator that comes out as good as zero, so the recurrence below goes on
    // instead of dividing by zero.
    const double tiny = 1e-300;
    double c = 1.0;
    double d = 1.0 - (a + b) * x / (a + 1.0);
    if (std::fabs(d) < tiny)
        d = tiny;
    d = 1.0 / d;
    double h = d;
    // Each pass applies two terms of the fraction, first the even one and then the odd one. If 500
    // passes do not settle it, the value reached so far is returned.
    for (int m = 1; m <= 500; ++m) {
        const double m2 = 2.0 * m;
        double aa = m * (b - m) * x / ((a - 1.0 + m2) * (a + m2));
        d = 1.0 + aa * d;
        d = std::fabs(d) < tiny ? 1.0 / tiny : 1.0 / d;
        c = 1.0 + aa / c;
        if (std::fabs(c) < tiny)
            c = tiny;
        h *= d * c;
        aa = -(a + m) * (a + b + m) * x / ((a + m2) * (a + 1.0 + m2));
        d = 1.0 + aa * d;
        d = std::fabs(d) < tiny ? 1.0 / tiny : 1.0 / d;
        c = 1.0 + aa / c;
        if (std::fabs(c) < tiny)
            c = tiny;
        const double step = d * c;
        h *= step;
        // The doubles next to 1 are more than 1e-16 away from it, so this holds when the last
        // factor was exactly 1 and h has stopped changing.
        if (std::fabs(step - 1.0) < 1e-16)
            break;
    }
    return h;
}

double incomplete_beta(double a, double b, double x)
{
    // The two ends are answered here because the logarithms below need x strictly between 0 and 1.
    if (x <= 0.0)
        return 0.0;
    if (x >= 1.0)
        return 1.0;
    // Computed through logarithms, since the gamma functions themselves overflow for large a and
    // b.
    const double front =
        std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log(1.0 - x));
    // The fraction converges fast below this bound. Above it the symmetry I_x(a, b) = 1 -
    // I_(1-x)(b, a) swaps the arguments to get back to the fast side.
    if (x < (a + 1.0) / (a + b + 2.0))
        return front * beta_fraction(a, b, x) / a;
    return 1.0 - front * beta_fraction(b, a, 1.0 - x) / b;
}

// The probability that a t variable with df degrees of freedom is at most t; df must be at least
// 1.
double student_t_cdf(double t, int df)
{
    const double v = df;
    // The area beyond |t| on one side; t enters squared, so its sign matters only in the return.
    // For t = 0 the beta argument is 1, the tail 0.5 and the result 0.5.
    const double tail = 0.5 * incomplete_beta(v / 2.0, 0.5, v / (v + t * t));
    return t >= 0.0 ? 1.0 - tail : tail;
}

// The value at rank (n - 1) q of sorted values, interpolated linearly.
double quantile_of(const std::vector<double>& sorted, double q)
{
    // For the values 1, 2, 4, 8 and q = 0.25 the rank is 0.75, which lies between the first two
    // values and gives 1 + 0.75 * (2 - 1) = 1.75. The list must not be empty; summarize returns
    // before calling with none.
    const double rank = (static_cast<double>(sorted.size()) - 1.0) * q;
    const size_t lo = static_cast<size_t>(std::floor(rank));
    // Held at the last index for q = 1 or a single value, where lo + 1 would be past the end.
    const size_t hi = std::min(lo + 1, sorted.size() - 1);
    return sorted[lo] + (rank - static_cast<double>(lo)) * (sorted[hi] - sorted[lo]);
}

// True when strtod consumes the whole word: "1.5x" and an empty word fail, while the other forms
// strtod knows, such as "1e-3", "inf" and "nan", pass.
bool is_number(const std::string& word)
{
    char* end = nullptr;
    std::strtod(word.c_str(), &end);
    return end != word.c_str() && *end == '\0';
}

// A CSV field: quoted when it holds a comma, a quote or a line break.
std::string csv_field(const std::string& text)
{
    if (text.find_first_of(",\"\n\r") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        // A quote inside a quoted field is doubled: a"b becomes "a""b".
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// For the working directory the bare name is returned, so messages show "robot.cf" and not
// "./robot.cf". A trailing slash on dir is not doubled.
std::string in_dir(const std::string& dir, const std::string& name)
{
    if (dir.empty() || dir == ".")
        return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// A CSV file being written whole under a temporary name: nothing is left
// under its name until every table was written.
struct csv_out {
    std::unique_ptr<replacing_file> file = std::make_unique<replacing_file>();
    std::string name;
    // Counted by whoever writes the rows and used just for the message of finish_csv; the header
    // is not included.
    long rows = 0;
};

// Opens the temporary file and writes the header line. After true the caller writes rows to
// c.file->f and ends with finish_csv.
bool begin_csv(csv_out& c, const std::string& name, const std::string& header)
{
    c.name = name;
    std::FILE* f = begin_replacing(*c.file, name.c_str());
    if (!f) {
        show_warningf_detail(system_detail(name.c_str(), errno).text, "cannot write the CSV file %s", name.c_str());
        return false;
    }
    std::fprintf(f, "%s\n", header.c_str());
    return true;
}

// Puts the finished file under its real name. The message on standard output comes after that
// succeeded, so it never announces a file that failed.
bool finish_csv(csv_out& c)
{
    if (!finish_replacing(*c.file)) {
        show_warningf_detail(system_detail(c.name.c_str(), errno).text, "cannot write the CSV file %s", c.name.c_str());
        return false;
    }
    std::printf("wrote %s (%ld row%s)\n", c.name.c_str(), c.rows, c.rows == 1 ? "" : "s");
    return true;
}

// ---- stats ----

// What one directory gives: its per-seed statistics, line by line.
struct seed_stats {
    int seed = 0;
    // The index is the generation: lines[g] belongs to generation g, which is why blank lines are
    // kept as entries without words.
    std::vector<number_line> lines;
};

// One directory's seeds in ascending order. A seed without a statistics file has no entry, so an
// index into seeds is not a replication number.
struct experiment_stats {
    std::string dir;
    int npops = 1;
    std::vector<seed_stats> seeds;
};

// Reads robot.cf of dir for the seeds and populations; a missing file is a
// warning. The real robot is left off: reading it opens no serial line.
bool read_experiment_config(const std::string& dir, const std::vector<param_override>& overrides, int& seed,
                            int& nreplications, int& npops)
{
    const std::string cf = in_dir(dir, "robot.cf");
    int errnum = 0;
    // Opened just to learn whether it can be read, so the warning can carry the system's reason;
    // load_parameters then opens it by name.
    std::FILE* probe = std::fopen(cf.c_str(), "r");
    if (!probe) {
        errnum = errno;
        show_warningf_detail(system_detail(cf.c_str(), errnum).text, "cannot read the configuration file %s",
                             cf.c_str());
        return false;
    }
    std::fclose(probe);
    // A copy, so the override added below does not reach the caller's list, which
    // write_replication_stats uses again for the next directory.
    std::vector<param_override> ovs = overrides;
    param_override no_robot;
    if (parse_override("real_robot=0", no_robot).empty())
        ovs.push_back(no_robot);
    // A scratch record that lives for this call; three values are taken from it and the rest is
    // dropped.
    auto ex = std::make_unique<experiment>();
    alloc_individuals(ex->ar.pind);
    init_population_parameters(*ex);
    if (load_parameters(*ex, cf.c_str(), &ovs) != 1) {
        show_warningf("cannot read the configuration file %s", cf.c_str());
        return false;
    }
    seed = ex->par.seed;
    nreplications = ex->par.nreplications;
    // Kept within 1 .. max_pops, because this number sets how many words a statistics line must
    // have and how far summarize_stats indexes into it.
    npops = std::max(1, std::min(ex->par.npops, max_pops));
    return true;
}

// Fills es from the statS files of one directory. An absent seed is tolerated with a warning, but
// an unreadable or malformed file, or no seed at all, makes the whole load fail.
bool load_experiment_stats(const std::string& dir, const std::vector<param_override>& overrides, experiment_stats& es)
{
    int seed = 0, nreplications = 0;
    es.dir = dir;
    if (!read_experiment_config(dir, overrides, seed, nreplications, es.npops))
        return false;
    std::string missing;
    int nmissing = 0;
    for (int r = 0; r < nreplications; ++r) {
        char name[64];
        std::snprintf(name, sizeof name, "statS%d.fit", seed + r);
        const std::string path = in_dir(dir, name);
        struct stat st = {};
        // Only a file that does not exist counts as a missing replication. After any other stat
        // failure the file goes on to read_number_lines, which warns and fails the load if it
        // cannot be read.
        if (stat(path.c_str(), &st) != 0 && errno == ENOENT) {
            missing += (missing.empty() ? "" : ", ") + path;
            ++nmissing;
            continue;
        }
        seed_stats s;
        s.seed = seed + r;
        if (!read_number_lines(path, s.lines))
            return false;
        // Two numbers per population, or none: a stopped generation.
        for (const number_line& l : s.lines) {
            // With two populations a line has four words or none. summarize_stats relies on this
            // when it takes words 2p and 2p + 1 without checking the length again.
            const size_t want = 2 * static_cast<size_t>(es.npops);
            if (!l.words.empty() && l.words.size() != want) {
                show_warningf_detail(line_detail(path.c_str(), l.line).text,
                                     "a statistics line of %zu numbers: %zu expected, the best and mean fitness of "
                                     "%d population%s",
                                     l.words.size(), want, es.npops, es.npops == 1 ? "" : "s");
                return false;
            }
        }
        es.seeds.push_back(std::move(s));
    }
    if (es.seeds.empty()) {
        show_warningf("no statistics of seeds %d to %d in %s: run evolve first", seed, seed + nreplications - 1,
                      dir.c_str());
        return false;
    }
    if (nmissing > 0)
        show_warningf("%d of %d replications missing, the statistics are of the others: %s", nmissing, nreplications,
                      missing.c_str());
    return true;
}

// Appends eight fields, each led by its comma, in the order of the header made in
// write_replication_stats; change the two together. With one value sd and ci95 are undefined and
// stay empty, so a lone 5 begins ",5.000000,,,5.000000" and the columns keep their places.
void print_summary(std::FILE* f, const summary& s)
{
    if (s.n >= 2)
        std::fprintf(f, ",%.6f,%.6f,%.6f", s.mean, s.sd, s.ci95);
    else
        std::fprintf(f, ",%.6f,,", s.mean);
    std::fprintf(f, ",%.6f,%.6f,%.6f,%.6f,%.6f", s.median, s.q1, s.q3, s.min, s.max);
}

// The figures of each generation and population over the seeds that have
// the generation (a stopped one is an empty line, left out).
std::vector<generation_summary> summarize_stats(const experiment_stats& es)
{
    std::vector<generation_summary> rows;
    // The longest file sets the range. Seeds with fewer lines drop out of the later generations,
    // so the number of replications can differ from row to row.
    size_t generations = 0;
    for (const seed_stats& s : es.seeds)
        generations = std::max(generations, s.lines.size());
    std::vector<double> best, mean;
    for (size_t g = 0; g < generations; ++g) {
        for (int p = 0; p < es.npops; ++p) {
            best.clear();
            mean.clear();
            for (const seed_stats& s : es.seeds) {
                if (g >= s.lines.size() || s.lines[g].words.empty())
                    continue;
                // For population 1 these are words 2 and 3 of the line. read_number_lines has
                // accepted each word as a number, so strtod needs no check here.
                best.push_back(std::strtod(s.lines[g].words[2 * p].c_str(), nullptr));
                mean.push_back(std::strtod(s.lines[g].words[2 * p + 1].c_str(), nullptr));
            }
            // A generation that no seed has gives no row, and the generation numbers in the table
            // then skip it.
            if (best.empty())
                continue;
            generation_summary row;
            row.generation = static_cast<int>(g);
            row.population = p;
            row.best = summarize(best);
            row.mean = summarize(mean);
            rows.push_back(row);
        }
    }
    return rows;
}

void write_stats_rows(csv_out& c, const experiment_stats& es, bool named)
{
    std::FILE* f = c.file->f;
    for (const generation_summary& row : summarize_stats(es)) {
        if (named)
            std::fprintf(f, "%s,", csv_field(es.dir).c_str());
        // best.n serves as the replication count for both measures, because summarize_stats adds
        // to the two lists in pairs.
        std::fprintf(f, "%d,%d,%d", row.generation, row.population, row.best.n);
        print_summary(f, row.best);
        print_summary(f, row.mean);
        std::fputc('\n', f);
        ++c.rows;
    }
}

// ---- export ----

// A result file found in the directory, with the numbers of its name.
struct found_file {
    std::string name;
    // For names with one number b stays 0, so the sort in find_results falls through to a.
    int a = 0, b = 0; // FitP<a>S<b>, masterP<a>S<b>; statS<a>, MasterS<a>
};

// The entries of the working directory named as pattern ("%d" once or
// twice), spelt exactly so (no leading zeros), sorted by their numbers.
std::vector<found_file> find_results(const std::vector<std::string>& names, const char* pattern, int numbers)
{
    std::vector<found_file> found;
    for (const std::string& n : names) {
        found_file ff;
        ff.name = n;
        char again[300];
        if (numbers == 2) {
            if (std::sscanf(n.c_str(), pattern, &ff.a, &ff.b) != 2)
                continue;
            std::snprintf(again, sizeof again, pattern, ff.a, ff.b);
        } else {
            if (std::sscanf(n.c_str(), pattern, &ff.a) != 1)
                continue;
            // sscanf is content once the number is read and ignores what follows, so the name is
            // built again and compared. "statS7.fit.bak" and "statS07.fit" both scan as 7, but
            // neither equals "statS7.fit".
            std::snprintf(again, sizeof again, pattern, ff.a);
        }
        if (n == again)
            found.push_back(ff);
    }
    // By the second number first, which puts the files of one seed together: FitP0S1, FitP1S1,
    // FitP0S2. Directory entries come in no set order, so without this the row order could vary.
    std::sort(found.begin(), found.end(),
              [](const found_file& x, const found_file& y) { return x.b != y.b ? x.b < y.b : x.a < y.a; });
    return found;
}

// pairs_table reads words two at a time, so an odd count would send it past the end of a line.
// Blank lines pass, as zero is even.
bool even_pairs(const std::string& path, const std::vector<number_line>& lines)
{
    for (const number_line& l : lines) {
        if (l.words.size() % 2 != 0) {
            show_warningf_detail(line_detail(path.c_str(), l.line).text,
                                 "a line of %zu numbers: two per population expected", l.words.size());
            return false;
        }
    }
    return true;
}

// A planned CSV: its name, header and the rows made from the files.
struct table {
    std::string name, header;
    std::string rows;
    long count = 0;
    // Set even if that file yields no rows; export_results then still writes the CSV, with its
    // header alone.
    bool source = false; // a result file of its kind was found

    table(std::string n, std::string h) : name(std::move(n)), header(std::move(h)) {}

    void add(const std::string& row)
    {
        rows += row;
        rows += '\n';
        ++count;
    }
};

// Joins with commas and without quoting, which suits numbers. The comma depends on the row being
// non-empty, so the first field must not be empty; the callers here start with a number.
std::string join(std::initializer_list<std::string> fields)
{
    std::string row;
    for (const std::string& f : fields) {
        if (!row.empty())
            row += ',';
        row += f;
    }
    return row;
}

// "statS<s>.fit", "stat.fit", "MasterS<s>.fit", "master.fit": a row per
// line and population, of the line's first (and second) number.
bool pairs_table(table& t, const std::string& path, const std::string& seed, bool with_second)
{
    t.source = true;
    std::vector<number_line> lines;
    if (!read_number_lines(path, lines) || !even_pairs(path, lines))
        return false;
    for (size_t g = 0; g < lines.size(); ++g) {
        const std::vector<std::string>& w = lines[g].words;
        // With seed "4", a third line "0.5 0.2 0.7 0.3" gives "4,2,0,0.5,0.2" and "4,2,1,0.7,0.3".
        // The words are copied as text, so no digit is lost, and a blank line adds no row but
        // still counts as a generation.
        for (size_t p = 0; 2 * p < w.size(); ++p) {
            std::string row = seed.empty() ? "" : seed + ",";
            row += join({std::to_string(g), std::to_string(p), w[2 * p]});
            if (with_second)
                row += "," + w[2 * p + 1];
            t.add(row);
        }
    }
    return true;
}

// One row per number in a FitP file: the line index is the generation and the place in the line
// the individual. The file name supplies population (a) and seed (b).
bool fitness_table(table& t, const found_file& ff)
{
    t.source = true;
    std::vector<number_line> lines;
    if (!read_number_lines(ff.name, lines))
        return false;
    for (size_t g = 0; g < lines.size(); ++g)
        for (size_t i = 0; i < lines[g].words.size(); ++i)
            t.add(join(
                {std::to_string(ff.b), std::to_string(g), std::to_string(ff.a), std::to_string(i), lines[g].words[i]}));
    return true;
}

// One row per cell of a masterP map. The line of sizes is required but not exported, and the rows
// after it are taken at the length they have.
bool map_table(table& t, const found_file& ff)
{
    t.source = true;
    std::vector<number_line> lines;
    if (!read_number_lines(ff.name, lines))
        return false;
    if (lines.empty() || lines[0].words.size() != 2) {
        show_warningf_detail(line_detail(ff.name.c_str(), 1).text,
                             "a map file starts with its two sizes on a line of their own");
        return false;
    }
    // Starts past the line of sizes, hence r - 1: the third number on the file's second line is
    // generation 0, opponent 2.
    for (size_t r = 1; r < lines.size(); ++r)
        for (size_t e = 0; e < lines[r].words.size(); ++e)
            t.add(join({std::to_string(ff.b), std::to_string(ff.a), std::to_string(r - 1), std::to_string(e),
                        lines[r].words[e]}));
    return true;
}

// Splits at each comma and knows no quoting. Empty fields are kept, so "1,,2" gives three, and
// even an empty line gives one, which lets trace_table call back() on the result.
std::vector<std::string> split_csv_line(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            return fields;
        start = comma + 1;
    }
}

// A trace of test --trace, copied as it is once its header and the number
// of fields of every row were checked (an output a population lacks is an
// empty field).
bool trace_table(table& t, const std::string& path)
{
    std::ifstream in(path);
    if (!in) {
        show_warningf_detail(system_detail(path.c_str(), errno).text, "cannot read the trace file %s", path.c_str());
        return false;
    }
    std::string line;
    int number = 0;
    size_t fields = 0;
    while (std::getline(in, line)) {
        ++number;
        std::vector<std::string> f = split_csv_line(line);
        if (number == 1) {
            if (line.rfind("epoch,cycle,pop,", 0) != 0 || f.back() != "fitness") {
                show_warningf_detail(line_detail(path.c_str(), 1).text,
                                     "not a trace of test --trace: its header is not epoch,cycle,pop,...,fitness");
                return false;
            }
            // The header fixes the field count for the rows below, and it becomes the header of
            // the exported CSV, which export_results leaves empty at first.
            fields = f.size();
            t.header = line;
            continue;
        }
        bool numbers = f.size() == fields;
        // An empty field is allowed from the fourth on, but not as the last, which is the fitness.
        // Under a header of six fields "0,5,1,0.2,,3.5" passes and "0,,1,0.2,0.1,3.5" is refused.
        for (size_t k = 0; numbers && k < f.size(); ++k)
            numbers = (f[k].empty() && k >= 3 && k + 1 < f.size()) || is_number(f[k]);
        if (!numbers) {
            show_warningf_detail(line_detail(path.c_str(), number).text,
                                 "a trace row of %zu fields, %zu numbers expected as its header names", f.size(),
                                 fields);
            return false;
        }
        t.add(line);
    }
    if (number == 0) {
        show_warningf_detail(line_detail(path.c_str(), 1).text, "an empty trace file");
        return false;
    }
    return true;
}

// Drops the directory and the last extension: "out/run.3.csv" becomes "run.3". A dot in first
// place starts no extension, so ".trace" stays whole.
std::string base_name(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = base.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

} // namespace

// Takes the values by copy because it sorts them. With no values n is 0 and the other figures keep
// their defaults.
summary summarize(std::vector<double> values)
{
    summary s;
    s.n = static_cast<int>(values.size());
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    double sum = 0;
    for (double v : values)
        sum += v;
    s.mean = sum / s.n;
    // The spread divides by n - 1, so it needs two values. ci95 is the half-width of the interval
    // around the mean: 2, 4, 6 have mean 4 and sd 2, and with the t quantile 4.303 for 2 degrees
    // of freedom ci95 is 4.303 * 2 / sqrt(3), about 4.97.
    if (s.n >= 2) {
        double squares = 0;
        for (double v : values)
            squares += (v - s.mean) * (v - s.mean);
        s.sd = std::sqrt(squares / (s.n - 1));
        s.ci95 = student_t_quantile(0.975, s.n - 1) * s.sd / std::sqrt(static_cast<double>(s.n));
    }
    s.min = values.front();
    s.max = values.back();
    s.median = quantile_of(values, 0.5);
    s.q1 = quantile_of(values, 0.25);
    s.q3 = quantile_of(values, 0.75);
    return s;
}

// Inverts student_t_cdf numerically, by bracketing and then bisection; p must lie strictly between
// 0 and 1.
double student_t_quantile(double p, int df)
{
    if (p == 0.5)
        return 0.0;
    // The distribution is symmetric about 0, so the lower half is mirrored and the search below
    // can start at 0.
    if (p < 0.5)
        return -student_t_quantile(1.0 - p, df);
    double lo = 0.0, hi = 1.0;
    // Doubles hi until the answer lies between lo and hi. For p = 0.975 and 2 degrees of freedom
    // hi goes 1, 2, 4, 8, and the bisection then closes in on about 4.303.
    while (student_t_cdf(hi, df) < p && hi < 1e300)
        hi *= 2.0;
    for (int k = 0; k < 200 && hi - lo > 1e-15 * hi; ++k) {
        // The conditional picks which end moves to mid: lo while the probability there is still
        // below p, otherwise hi.
        const double mid = 0.5 * (lo + hi);
        (student_t_cdf(mid, df) < p ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

// Splits a file into lines of words, each checked to be a number but kept as text so that it can
// be exported digit for digit. On false, lines may hold what was read before the fault.
bool read_number_lines(const std::string& path, std::vector<number_line>& lines)
{
    lines.clear();
    // Only a regular file: a FIFO would block the reader.
    int errnum = 0;
    std::ifstream in;
    if (input_file_readable(path.c_str(), &errnum))
        in.open(path);
    if (!in.is_open()) {
        // A reason left by the readability check takes precedence; without one, errno of the
        // failed open is reported.
        if (errnum == 0)
            errnum = errno;
        show_warningf_detail(system_detail(path.c_str(), errnum).text, "cannot read the result file %s", path.c_str());
        return false;
    }
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        number_line l;
        l.line = ++number;
        size_t at = 0;
        for (;;) {
            // The carriage return counts as a blank, so files with CRLF line ends read the same.
            at = text.find_first_not_of(" \t\r", at);
            if (at == std::string::npos)
                break;
            size_t end = text.find_first_of(" \t\r", at);
            std::string word = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (!is_number(word)) {
                show_warningf_detail(line_detail(path.c_str(), number).text, "'%s' is not a number", word.c_str());
                return false;
            }
            l.words.push_back(word);
            // After the last word end is npos; the next search from there finds nothing and ends
            // the loop.
            at = end;
        }
        // Blank lines are stored too. Leaving them out would shift the generation number of each
        // line after them.
        lines.push_back(std::move(l));
    }
    return true;
}

// The figures of write_replication_stats for one directory, handed back instead of written. On
// false rows and npops are left as they were.
bool summarize_replications(const std::string& dir, const std::vector<param_override>& overrides,
                            std::vector<generation_summary>& rows, int& npops)
{
    experiment_stats es;
    if (!load_experiment_stats(dir, overrides, es))
        return false;
    rows = summarize_stats(es);
    npops = es.npops;
    return true;
}

bool write_replication_stats(const std::vector<std::string>& dirs, bool named, const std::string& out,
                             const std::vector<param_override>& overrides)
{
    // Every directory is loaded before the output is opened, so a fault in the last one leaves an
    // existing CSV alone.
    std::vector<experiment_stats> all;
    for (const std::string& dir : dirs) {
        experiment_stats es;
        if (!load_experiment_stats(dir, overrides, es))
            return false;
        all.push_back(std::move(es));
    }
    std::string header = named ? "experiment," : "";
    header += "generation,population,replications";
    // Yields best_mean, best_sd and so on to mean_max. The order must stay that of print_summary,
    // called for best and then for mean.
    for (const char* measure : {"best", "mean"})
        for (const char* figure : {"mean", "sd", "ci95", "median", "q1", "q3", "min", "max"})
            header += std::string(",") + measure + "_" + figure;
    csv_out c;
    if (!begin_csv(c, out, header))
        return false;
    for (const experiment_stats& es : all)
        write_stats_rows(c, es, named);
    return finish_csv(c);
}

bool export_results(const std::string& out, const std::vector<std::string>& traces)
{
    std::vector<std::string> names;
    // If the directory cannot be opened names stays empty, and the export then rests on the traces
    // alone.
    if (DIR* d = opendir(".")) {
        while (dirent* e = readdir(d))
            names.push_back(e->d_name);
        closedir(d);
    }

    table fitness{"fitness.csv", "seed,generation,population,individual,fitness"};
    for (const found_file& ff : find_results(names, "FitP%dS%d.txt", 2))
        if (!fitness_table(fitness, ff))
            return false;
    table stats{"statistics.csv", "seed,generation,population,best,mean"};
    for (found_file ff : find_results(names, "statS%d.fit", 1))
        if (!pairs_table(stats, ff.name, std::to_string(ff.a), true))
            return false;
    table averages{"stat.csv", "generation,population,best,mean"};
    if (std::find(names.begin(), names.end(), "stat.fit") != names.end() &&
        !pairs_table(averages, "stat.fit", "", true))
        return false;
    table master{"master.csv", "seed,generation,population,score"};
    for (found_file ff : find_results(names, "MasterS%d.fit", 1))
        if (!pairs_table(master, ff.name, std::to_string(ff.a), false))
            return false;
    table master_avg{"master-average.csv", "generation,population,score"};
    if (std::find(names.begin(), names.end(), "master.fit") != names.end() &&
        !pairs_table(master_avg, "master.fit", "", false))
        return false;
    table maps{"master-maps.csv", "seed,population,generation,opponent,fitness"};
    for (const found_file& ff : find_results(names, "masterP%dS%d.map", 2))
        if (!map_table(maps, ff))
            return false;
    std::vector<table> written;
    // Kinds with no file get no CSV. The chosen tables are moved from, so the named ones above
    // must not be used after this loop.
    for (table* t : {&fitness, &stats, &averages, &master, &master_avg, &maps})
        if (t->source)
            written.push_back(std::move(*t));
    for (const std::string& trace : traces) {
        table t{"trace-" + base_name(trace) + ".csv", ""};
        if (!trace_table(t, trace))
            return false;
        // Traces join the list directly, without the source flag, since the caller named them.
        written.push_back(std::move(t));
    }
    if (written.empty()) {
        show_warning("no result files to export here: run evolve or master first");
        return false;
    }
    // A directory that is already there is fine. mkdir makes one level, so the parents of out must
    // exist.
    if (mkdir(out.c_str(), 0777) != 0 && errno != EEXIST) {
        show_warningf_detail(system_detail(out.c_str(), errno).text, "cannot make the directory %s", out.c_str());
        return false;
    }
    // Each CSV is finished before the next begins; if a later one fails, those already finished
    // stay.
    for (const table& t : written) {
        csv_out c;
        if (!begin_csv(c, in_dir(out, t.name), t.header))
            return false;
        std::fputs(t.rows.c_str(), c.file->f);
        c.rows = t.count;
        if (!finish_csv(c))
            return false;
    }
    return true;
}

// Writes the fitness with 17 significant digits, enough to read back the same double, then passes
// the call down the chain. In a threaded run that calls it through serialized_hooks the calls come
// one at a time, but the rows of several seeds can interleave; the seed column tells them apart.
void fitness_csv::individual_done(const experiment& ex, int g, int p, int i)
{
    std::fprintf(file, "%d,%d,%d,%d,%.17g\n", ex.now.seed, g, p, i, ex.gs.popfit[p][i]);
    chained_hooks::individual_done(ex, g, p, i);
}

void fitness_csv::generation_done(const experiment& ex, int g)
{
    // Hands the buffered rows to the system at each generation's end, so a kill of the process
    // later on does not lose them.
    std::fflush(file);
    chained_hooks::generation_done(ex, g);
}

// Unlike the tables above this file does not go through replacing_file, so its rows can be read
// while the run is still going on.
bool open_fitness_csv(fitness_csv& fc, const std::string& name)
{
    fc.name = name;
    fc.file = open_result_file(name.c_str(), "w");
    if (!fc.file) {
        show_warningf_detail(system_detail(name.c_str(), errno).text, "cannot write the fitness file %s", name.c_str());
        return false;
    }
    std::fputs("seed,generation,population,individual,fitness\n", fc.file);
    return true;
}

void close_fitness_csv(fitness_csv& fc)
{
    if (!fc.file)
        return;
    std::FILE* f = fc.file;
    // Cleared before closing, so a second call returns at once instead of closing the same stream
    // again.
    fc.file = nullptr;
    // Buffered rows may fail to reach the disk as late as this, so a failed close is reported as
    // an error and not passed over.
    if (!close_result_file(f))
        show_errorf_detail(system_detail(fc.name.c_str(), errno).text, "cannot write the fitness file %s",
                           fc.name.c_str());
}
