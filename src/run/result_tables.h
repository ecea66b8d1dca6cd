// The result files as tables for analysis: statistics over the replications
// of one or more experiments (stats), every result file as CSV with a header
// (export), and each individual's fitness with every digit as an evolution
// evaluates it (evolve --fitness-csv). Columns: docs/results-csv.md.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "evo/hooks.h"

struct param_override;

// The figures of one sample. sd and ci95 need two values or more.
struct summary {
    int n = 0;
    double mean = 0, sd = 0, ci95 = 0; // ci95: half-width of the Student t interval of the mean
    double median = 0, q1 = 0, q3 = 0, min = 0, max = 0;
};

// Quartiles by linear interpolation between the sorted values (the value at
// rank (n - 1) q, counting from 0: numpy's default, R's type 7).
summary summarize(std::vector<double> values);

// The quantile p (0 < p < 1) of Student's t with df degrees of freedom.
double student_t_quantile(double p, int df);

// A result file's lines, each a list of its numbers as written. A file
// that cannot be read or holds a word that is not a number is a warning
// naming it (and the line), and false.
struct number_line {
    int line = 0; // from 1
    std::vector<std::string> words;
};
bool read_number_lines(const std::string& path, std::vector<number_line>& lines);

// The figures of the best and the mean fitness of one generation of a
// population over the replications that reached it (best.n of them).
struct generation_summary {
    int generation = 0, population = 0;
    summary best, mean;
};

// What stats writes of the experiment in dir, row by row in the order of
// its CSV; npops: the experiment's populations. False, with a warning, as
// write_replication_stats.
bool summarize_replications(const std::string& dir, const std::vector<param_override>& overrides,
                            std::vector<generation_summary>& rows, int& npops);

// stats: the CSV out from the per-seed statistics of each directory (its
// robot.cf gives seed, nreplications and npops, with the overrides of
// --set). With named directories every row starts with the directory.
// False, writing nothing, when a directory has no statistics to give or a
// file is faulty (a warning says which).
bool write_replication_stats(const std::vector<std::string>& dirs, bool named, const std::string& out,
                             const std::vector<param_override>& overrides);

// export: every result file of the working directory as CSV into the
// directory out (made when missing), and each trace file given copied
// there after its header and rows are checked. False, writing nothing,
// when there is nothing to export or a file is faulty.
bool export_results(const std::string& out, const std::vector<std::string>& traces);

// evolve --fitness-csv: a row per individual as it is evaluated, before the
// front end's own hooks see it; the file is flushed after each generation.
struct fitness_csv : chained_hooks {
    std::FILE* file = nullptr;
    std::string name;

    void individual_done(const experiment& ex, int g, int p, int i) override;
    void generation_done(const experiment& ex, int g) override;
    // Rows are written per individual: only the hooks after it may follow
    // the lifetimes.
    bool follows_lifetimes(const experiment& ex) const override { return next && next->follows_lifetimes(ex); }
};

// Opens name and writes the header; false with a warning when it cannot.
bool open_fitness_csv(fitness_csv& fc, const std::string& name);
// Closes the file; a lost write ends the program with the file's message.
void close_fitness_csv(fitness_csv& fc);
