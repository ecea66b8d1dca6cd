#include "world/tables.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/messages.h"

namespace {

// Closes the file however the operation ends (show_error may throw).
struct file_closer {
    FILE* f;
    ~file_closer()
    {
        if (f)
            std::fclose(f);
    }
};

void alloc_rows(sample_table& t, const char* message)
{
    t.header[0] = t.header[1] = t.header[2] = t.header[3] = t.header[4] = 0;
    try {
        t.rows.assign(static_cast<size_t>(table_distances) * table_cells, 0);
    } catch (const std::bad_alloc&) {
        show_error(message);
    }
}

[[noreturn]] void inconsistent(const char* path)
{
    show_errorf("loading file %s: file might be inconsistent", path);
}

} // namespace

void alloc_sample_tables(sample_tables& tables)
{
    // Only the row arrays are allocated; headers and the motor table are
    // fixed parts of the record.
    alloc_rows(tables.wall, "system error: wa malloc");
    alloc_rows(tables.obst, "system error: ob malloc");
    alloc_rows(tables.sobst, "system error: ob malloc");
    alloc_rows(tables.light, "system error: light malloc");
    std::memset(&tables.motor, 0, sizeof tables.motor);
}

void load_motor_table(motor_table& motor)
{
    file_closer in{std::fopen("motor.sam", "r")};
    if (!in.f)
        show_error("cannot open file motor.cam");
    // 25 lines of rotations, then 25 lines of distances / 10.
    for (int e = 0; e < 2; ++e)
        for (int i = 0; i < motor_steps; ++i)
            for (int j = 0; j < motor_steps; ++j)
                if (std::fscanf(in.f, "%f\t", &motor.entry[i][j][e]) != 1)
                    inconsistent("motor.sam");
}

void load_sample_table(const char* path, sample_table& table)
{
    file_closer in{std::fopen(path, "r")};
    if (!in.f)
        show_errorf("I cannot open file %s", path);

    int h[5];
    if (std::fscanf(in.f, "%d %d %d %d %d \n", &h[0], &h[1], &h[2], &h[3], &h[4]) != 5)
        inconsistent(path);
    // A header that does not fit the arrays, or a step that would divide by
    // zero in the lookups, is refused before anything is stored.
    long long cells = static_cast<long long>(h[0]) * h[1];
    if (h[0] < 0 || h[1] < 0 || cells > table_cells || h[2] < 0 || h[2] > table_distances ||
        h[3] < 0 || h[4] <= 0)
        inconsistent(path);
    std::memcpy(table.header, h, sizeof h);
    if (table.rows.size() < static_cast<size_t>(table_distances) * table_cells)
        table.rows.resize(static_cast<size_t>(table_distances) * table_cells, 0);

    for (int t = 0; t < h[2]; ++t) {
        int turn;
        if (std::fscanf(in.f, " TURN %d\n", &turn) != 1)
            inconsistent(path);
        int* row = table.row(t);
        for (long long c = 0; c < cells; ++c)
            if (std::fscanf(in.f, "%d ", &row[c]) != 1)
                inconsistent(path);
    }

    char word[16] = "";
    if (std::fscanf(in.f, "%15s\n", word) != 1 || std::strcmp(word, "END") != 0)
        inconsistent(path);
}

void save_sample_table(const char* path, const sample_table& table)
{
    file_closer out{std::fopen(path, "w")};
    if (!out.f)
        show_errorf("I cannot open file %s", path);

    const int* h = table.header;
    std::fprintf(out.f, "%d %d %d %d %d \n", h[0], h[1], h[2], h[3], h[4]);
    // Never read past the arrays, whatever the header holds.
    int stored = static_cast<int>(table.rows.size() / table_cells);
    if (stored > table_distances)
        stored = table_distances;
    int nturns = h[2] < 0 ? 0 : (h[2] > stored ? stored : h[2]);
    int nvalues = h[0] < 0 ? 0 : h[0];
    int nrows = h[1] < 0 ? 0 : h[1];
    if (static_cast<long long>(nvalues) * nrows > table_cells)
        nrows = nvalues > 0 ? table_cells / nvalues : 0;
    for (int t = 0; t < nturns; ++t) {
        std::fprintf(out.f, "TURN %d\n", t);
        const int* row = table.row(t);
        for (int r = 0; r < nrows; ++r) {
            for (int v = 0; v < nvalues; ++v)
                std::fprintf(out.f, "%d ", row[r * nvalues + v]);
            std::fprintf(out.f, "\n");
        }
    }
    std::fprintf(out.f, "END\n");
    std::fflush(out.f);
}
