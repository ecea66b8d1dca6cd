#include "world/tables.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/messages.h"
#include "core/input_files.h"
#include "core/result_files.h"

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

// The reason a table cannot be opened; one that is not there says how the
// tables are made.
message_detail open_detail(const char* path, int errnum)
{
    message_detail d = system_detail(path, errnum);
    if (errnum == ENOENT) {
        const size_t n = std::strlen(d.text);
        std::snprintf(d.text + n, sizeof d.text - n,
                      "; make the tables with tarsimel-tables DIR or start from tarsimel-run new");
    }
    return d;
}

// With the line where reading stopped.
[[noreturn]] void inconsistent(FILE* f, const char* path)
{
    show_errorf_detail(read_detail(f, path).text, "loading file %s: file might be inconsistent", path);
}

// Reads a sample file a character at a time, accepting exactly what the
// formatted-input directives "%d", " ", "TURN" and "%15s" accept, so a file
// reads as it always has; it is several times faster than a formatted read
// per number, which made the tables most of the start-up.
struct table_scanner {
    FILE* f;
    int c = -2; // the character looked at, EOF at the end; -2 before the first

    int peek()
    {
        if (c == -2)
            c = getc_unlocked(f);
        return c;
    }
    void next() { c = getc_unlocked(f); }

    static bool is_space(int ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }
    static bool is_digit(int ch) { return ch >= '0' && ch <= '9'; }

    void skip_space()
    {
        while (is_space(peek()))
            next();
    }

    // "%d": blanks, a sign, at least one digit. A number beyond a long
    // saturates and is then cut to an int, as the formatted read does.
    bool number(int& v)
    {
        skip_space();
        bool negative = false;
        if (peek() == '-' || peek() == '+') {
            negative = peek() == '-';
            next();
        }
        if (!is_digit(peek()))
            return false;
        const unsigned long long limit = negative ? 9223372036854775808ull : 9223372036854775807ull;
        unsigned long long m = 0;
        bool saturated = false;
        while (is_digit(peek())) {
            unsigned d = static_cast<unsigned>(peek() - '0');
            if (!saturated && m <= (limit - d) / 10)
                m = m * 10 + d;
            else
                saturated = true;
            next();
        }
        if (saturated)
            m = limit;
        long long l = negative ? static_cast<long long>(0ull - m) : static_cast<long long>(m);
        v = static_cast<int>(l);
        return true;
    }

    // Characters that must follow as they are.
    bool literal(const char* text)
    {
        for (; *text; ++text) {
            if (peek() != static_cast<unsigned char>(*text))
                return false;
            next();
        }
        return true;
    }

    // "%15s" compared with "END": a word of at most 15 characters read as a
    // C string, so a NUL right after END still ends it.
    bool end_word()
    {
        skip_space();
        char word[16];
        int n = 0;
        while (n < 15 && peek() != EOF && !is_space(peek())) {
            word[n++] = static_cast<char>(peek());
            next();
        }
        if (n == 0)
            return false;
        word[n] = '\0';
        return std::strcmp(word, "END") == 0;
    }
};

// The character looked at goes back, so the line is that of the word that
// stopped reading.
[[noreturn]] void inconsistent(table_scanner& sc, const char* path)
{
    if (sc.c >= 0)
        std::ungetc(sc.c, sc.f);
    inconsistent(sc.f, path);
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
    file_closer in{open_input_file("motor.sam")};
    if (!in.f)
        show_error("cannot open file motor.cam", open_detail("motor.sam", errno).text);
    // 25 lines of rotations, then 25 lines of distances / 10.
    for (int e = 0; e < 2; ++e)
        for (int i = 0; i < motor_steps; ++i)
            for (int j = 0; j < motor_steps; ++j)
                if (std::fscanf(in.f, "%f\t", &motor.entry[i][j][e]) != 1)
                    inconsistent(in.f, "motor.sam");
}

void load_sample_table(const char* path, sample_table& table)
{
    file_closer in{open_input_file(path)};
    if (!in.f)
        show_errorf_detail(open_detail(path, errno).text, "I cannot open file %s", path);
    table_scanner sc{in.f};

    // Header "%d %d %d %d %d \n".
    int h[5];
    for (int& v : h)
        if (!sc.number(v))
            inconsistent(sc, path);
    sc.skip_space();
    // A header that does not fit the arrays, or a step that would divide by
    // zero in the lookups, is refused before anything is stored.
    long long cells = static_cast<long long>(h[0]) * h[1];
    if (h[0] < 0 || h[1] < 0 || cells > table_cells || h[2] < 0 || h[2] > table_distances || h[3] < 0 || h[4] <= 0)
        show_errorf_detail(line_detail(path, 1).text, "loading file %s: file might be inconsistent", path);
    std::memcpy(table.header, h, sizeof h);
    if (table.rows.size() < static_cast<size_t>(table_distances) * table_cells)
        table.rows.resize(static_cast<size_t>(table_distances) * table_cells, 0);

    for (int t = 0; t < h[2]; ++t) {
        // " TURN %d\n": the number itself is not used
        int turn;
        sc.skip_space();
        if (!sc.literal("TURN") || !sc.number(turn))
            inconsistent(sc, path);
        sc.skip_space();
        // "%d " for every value
        int* row = table.row(t);
        for (long long c = 0; c < cells; ++c) {
            if (!sc.number(row[c]))
                inconsistent(sc, path);
            sc.skip_space();
        }
    }

    // "%15s\n" must give "END"
    if (!sc.end_word())
        inconsistent(sc, path);
}

void save_sample_table(const char* path, const sample_table& table)
{
    // Written aside and renamed when whole: a full disk keeps the old table.
    replacing_file out;
    if (!begin_replacing(out, path))
        show_errorf_detail(system_detail(path, errno).text, "I cannot open file %s", path);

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
    if (!finish_replacing(out))
        show_errorf_detail(system_detail(path, errno).text, "I cannot write file %s", path);
}
