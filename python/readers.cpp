// The result readers: the program's own where it has one (statistics,
// genome files), and for the files only written by it (FitP, MasterS, the
// tournament maps, the trace) readers in the same manner, refusing what is
// not a number with the file and line.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bindings.h"
#include "evo/evolve.h"
#include "evo/genome_files.h"
#include "evo/stats.h"
#include "run/embedding.h"
#include "run/result_tables.h"

namespace {

// The warning a reader gave instead of its result, raised.
[[noreturn]] void raise_warning(const char* fallback)
{
    std::string text, detail;
    // Call this straight after the failed read, since it takes the newest pending warning as the
    // reason. The fallback text serves only when none is pending, and the detail is then empty.
    if (!take_last_warning(text, detail))
        text = fallback;
    throw tarsimel_fault(text, detail);
}

// Closes the file on every way out of a reader, exceptions included. If the constructor throws,
// the destructor does not run, so fclose is not given a null pointer.
struct open_file {
    std::FILE* f = nullptr;
    explicit open_file(const std::string& path, const char* what)
    {
        f = std::fopen(path.c_str(), "r");
        // The readers use f without checking it, so they rely on this call not returning. The word
        // passed as what completes the text: "map file" gives "cannot open the map file".
        if (!f)
            show_errorf_detail(system_detail(path.c_str(), errno).text, "cannot open the %s", what);
    }
    ~open_file() { std::fclose(f); }
};

// Lines of numbers separated by blanks, read as the result tables read
// them, every line as long as the first.
std::vector<std::vector<double>> number_lines(const std::string& path, const char* what)
{
    std::vector<number_line> lines;
    // On false the reader's reason is expected among the pending warnings, where raise_warning
    // picks it up.
    if (!read_number_lines(path, lines))
        raise_warning("cannot read the result file");
    std::vector<std::vector<double>> rows;
    rows.reserve(lines.size());
    for (const number_line& l : lines) {
        std::vector<double> row;
        row.reserve(l.words.size());
        // No end pointer is taken, so refusing words that are not numbers is left to
        // read_number_lines.
        for (const std::string& word : l.words)
            row.push_back(std::strtod(word.c_str(), nullptr));
        // The first row sets the width. With 3 values there, a later row of 2 is refused, and the
        // message gives its line in the file. as_array depends on this check.
        if (!rows.empty() && row.size() != rows[0].size())
            show_errorf_detail(line_detail(path.c_str(), l.line).text,
                               "the %s has %zu values on this line and %zu on its first", what, row.size(),
                               rows[0].size());
        rows.push_back(std::move(row));
    }
    return rows;
}

py::array_t<double> as_array(const std::vector<std::vector<double>>& rows)
{
    // Rows must all be as long as rows[0], because the values are written one after another into a
    // block sized from it. Five rows of 3 give shape (5, 3), with row 1 starting at offset 3; no
    // rows give (0, 0).
    const py::ssize_t n = static_cast<py::ssize_t>(rows.size());
    const py::ssize_t m = rows.empty() ? 0 : static_cast<py::ssize_t>(rows[0].size());
    py::array_t<double> out({n, m});
    double* d = out.mutable_data();
    for (const auto& r : rows)
        for (double v : r)
            *d++ = v;
    return out;
}

py::array_t<double> read_stats(const std::string& path, py::object npops_arg)
{
    auto ex = std::make_unique<experiment>();
    int npops = 1;
    if (!npops_arg.is_none()) {
        npops = npops_arg.cast<int>();
        if (npops != 1 && npops != 2)
            throw py::value_error("npops: 1 or 2");
    } else if (std::FILE* f = std::fopen(path.c_str(), "r")) {
        // Two populations write four values a line.
        char line[128] = "";
        double v[4];
        // "0.5 0.3 0.4 0.2" converts four values and gives 2 populations, while "0.5 0.3" gives 1.
        // An empty file, or one that cannot be opened, leaves 1, and load_stats then decides what
        // becomes of it.
        if (std::fgets(line, sizeof line, f))
            npops = std::sscanf(line, "%lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3]) == 4 ? 2 : 1;
        std::fclose(f);
    }
    ex->par.npops = npops;
    if (!load_stats(*ex, path.c_str()))
        raise_warning("error loading statistics file");
    std::vector<std::vector<double>> rows;
    // The curve ends at the first row whose first value is stat_end, or after stat_rows rows when
    // there is no such mark. Each row keeps 2 * npops values: 2 for one population, 4 for two.
    for (int g = 0; g < stat_rows && ex->stats.statcurve[g][0] != stat_end; ++g)
        rows.emplace_back(ex->stats.statcurve[g], ex->stats.statcurve[g] + 2 * npops);
    return as_array(rows);
}

py::array_t<int> read_genomes(const std::string& path, const py_experiment& e)
{
    // The genomes are loaded into a copy, so the caller's experiment keeps its own.
    auto ex = e.copy();
    // Set to -1 beforehand so that a population with current_ind of 0 or more afterwards is known
    // to have been filled by the load.
    for (int p = 0; p < max_pops; ++p)
        ex->ar.pind[p].current_ind = -1;
    load_generation(*ex, -1, path.c_str());
    int pop = -1;
    // There is no break, so if both populations were filled the higher numbered one is returned.
    for (int p = 0; p < ex->par.npops; ++p)
        if (ex->ar.pind[p].current_ind >= 0)
            pop = p;
    // current_ind is the index of the last genome, hence the + 1: 99 means 100 genomes. If nothing
    // was loaded the array is 0 by 0.
    const int count = pop < 0 ? 0 : ex->ar.pind[pop].current_ind + 1;
    const int ngenes = pop < 0 ? 0 : ex->gs.ngenes[pop];
    py::array_t<int> out({static_cast<py::ssize_t>(count), static_cast<py::ssize_t>(ngenes)});
    int* d = out.mutable_data();
    for (int k = 0; k < count; ++k) {
        // Entries past popsize went to the earlier generations' slots.
        const int* genes = ex->gs.slot(pop, k);
        // Row k starts k * ngenes ints in: with 17 genes, row 2 starts at 34. The cast makes the
        // product a size_t, not an int.
        std::memcpy(d + static_cast<size_t>(k) * ngenes, genes, sizeof(int) * ngenes);
    }
    return out;
}

py::array_t<double> read_map(const std::string& path)
{
    const int most = 100000;
    open_file in(path, "map file");
    int nx = 0, ny = 0;
    // A side of 0 is accepted and gives an empty array.
    if (std::fscanf(in.f, "%d %d\n", &nx, &ny) != 2 || nx < 0 || ny < 0 || nx > most || ny > most)
        show_errorf_detail(read_detail(in.f, path.c_str()).text,
                           "the map file does not start with its size: nx ny, each 0 to %d", most);
    // The file gives nx first but the array has y as its first index: a file starting "4 3"
    // becomes 3 rows of 4, read as [j][i].
    py::array_t<double> out({static_cast<py::ssize_t>(ny), static_cast<py::ssize_t>(nx)});
    double* d = out.mutable_data();
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            float value;
            // %f skips blanks and newlines alike, so the values are taken in order however the
            // file breaks its lines.
            if (std::fscanf(in.f, "%f ", &value) != 1)
                show_errorf_detail(read_detail(in.f, path.c_str()).text,
                                   "the map file ends before its %d x %d values or holds a word that is not a number",
                                   nx, ny);
            *d++ = value;
        }
        (void)!std::fscanf(in.f, "\n");
    }
    return out;
}

bool ends_with(const std::string& s, const char* tail)
{
    const size_t n = std::strlen(tail);
    // The length is compared first because s.size() - n would wrap around for a string shorter
    // than the tail.
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The header's names and the values; an empty field (an output the
// population has not) reads NaN.
py::tuple read_trace(const std::string& path)
{
    open_file in(path, "trace file");
    std::vector<std::string> lines;
    std::string line;
    // An int, since EOF has to stay distinct from every character value.
    int c;
    for (;;) {
        line.clear();
        while ((c = std::fgetc(in.f)) != EOF && c != '\n')
            line.push_back(static_cast<char>(c));
        // A last line without a newline is still kept: "a\nb" and "a\nb\n" both give two lines.
        if (c == EOF && line.empty())
            break;
        lines.push_back(line);
    }
    // 15 is the length of "epoch,cycle,pop"; further column names may follow and are not checked.
    if (lines.empty() || lines[0].compare(0, 15, "epoch,cycle,pop") != 0)
        show_error("the trace file does not start with its header line (epoch,cycle,pop,...)",
                   line_detail(path.c_str(), 1).text);
    std::vector<std::string> names;
    {
        size_t start = 0;
        for (;;) {
            size_t comma = lines[0].find(',', start);
            names.push_back(lines[0].substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
    std::vector<std::vector<double>> rows;
    for (size_t l = 1; l < lines.size(); ++l) {
        std::vector<double> row;
        const char* s = lines[l].c_str();
        for (;;) {
            // At the start of a field, a separator or the line's end means the field is empty.
            // "1,,3" gives 1, NaN, 3, and "1," gives 1, NaN.
            if (*s == ',' || *s == '\0') {
                row.push_back(std::nan(""));
            } else {
                char* end = nullptr;
                double v = std::strtod(s, &end);
                // The number must fill its whole field: "1.5x" stops at the x and is refused. This
                // also guarantees that s stands on a comma or the end below.
                if (end == s || (*end != ',' && *end != '\0'))
                    show_error("the trace file holds a field that is not a number",
                               line_detail(path.c_str(), static_cast<int>(l + 1)).text);
                row.push_back(v);
                s = end;
            }
            if (*s == '\0')
                break;
            ++s;
        }
        if (row.size() != names.size())
            show_errorf_detail(line_detail(path.c_str(), static_cast<int>(l + 1)).text,
                               "the trace file has %zu fields on this line and %zu in its header", row.size(),
                               names.size());
        rows.push_back(std::move(row));
    }
    // as_array would give 0 by 0 here; this keeps one column for each name in the header even
    // without rows.
    if (rows.empty())
        return py::make_tuple(names,
                              py::array_t<double>(std::vector<py::ssize_t>{0, static_cast<py::ssize_t>(names.size())}));
    return py::make_tuple(names, as_array(rows));
}

} // namespace

void bind_readers(py::module_& m)
{
    m.def(
        "_read_stats",
        [](const std::string& path, py::object npops) {
            return with_messages([&] { return read_stats(path, npops); });
        },
        py::arg("path"), py::arg("npops") = py::none());
    m.def(
        "_read_fitness",
        [](const std::string& path) {
            return with_messages([&] { return as_array(number_lines(path, "fitness file")); });
        },
        py::arg("path"));
    m.def(
        "_read_genomes",
        [](const std::string& path, const py_experiment& e) {
            return with_messages([&] { return read_genomes(path, e); });
        },
        py::arg("path"), py::arg("experiment"));
    m.def(
        "_read_master",
        [](const std::string& path) {
            return with_messages([&] {
                // The suffix alone chooses the reader: a .map file starts with its size, other
                // files are plain lines of numbers.
                return ends_with(path, ".map") ? read_map(path) : as_array(number_lines(path, "tournament file"));
            });
        },
        py::arg("path"));
    m.def(
        "_read_trace", [](const std::string& path) { return with_messages([&] { return read_trace(path); }); },
        py::arg("path"));
}
