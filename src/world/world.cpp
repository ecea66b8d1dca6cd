#include "world/world.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/input_files.h"
#include "core/messages.h"
#include "core/result_files.h"

namespace {

// Room for a base of up to 255 characters, the world number and ".env".
constexpr size_t name_size = 300;

// World k (1-based) of the series: envfile without its last five characters
// (normally "1.env"), then "%d.env".
void series_name(char* name, const char* envfile, int k)
{
    size_t n = std::strlen(envfile);
    int base = n > 5 ? static_cast<int>(n - 5) : 0;
    std::snprintf(name, name_size, "%.*s%d.env", base, envfile, k);
}

// Truncation toward zero that saturates instead of overflowing on absurd
// coordinates.
int trunc_extent(float v)
{
    if (v >= static_cast<float>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(v);
}

// Raises dimx and dimy by one wall, end by end, as the extent is defined.
void raise_extent(world& w, const wall_segment& s)
{
    if (w.dimx < s.x1)
        w.dimx = trunc_extent(s.x1);
    if (w.dimx < s.x2)
        w.dimx = trunc_extent(s.x2);
    if (w.dimy < s.y1)
        w.dimy = trunc_extent(s.y1);
    if (w.dimy < s.y2)
        w.dimy = trunc_extent(s.y2);
}

// One environment file being read. The first failed read stops the reading:
// later sections are left empty and the missing END is reported. A count
// outside a list's capacity refuses the whole file.
struct env_reader {
    FILE* in;
    const char* name;
    bool ok = true; // every read so far matched
    bool refused = false;
    long stop = -1; // where the first read that did not match stopped
    // The entry an item line cut short was read into: it lies past its
    // list's count, yet may hold numbers from the file, and the first
    // target area is used whatever the count (a start on it).
    const float* cut = nullptr;
    int cut_fields = 0;

    void cut_short(const float* entry, int nfields)
    {
        cut = entry;
        cut_fields = nfields;
    }

    // Reads the fields of one format; false (and reading stops) when fewer
    // than `want` were converted.
    template <typename... T> bool fields(int want, const char* format, T*... out)
    {
        if (!ok)
            return false;
        if (std::fscanf(in, format, out...) != want) {
            ok = false;
            stop = std::ftell(in);
        }
        return ok;
    }

    // A count outside 0..capacity refuses the file.
    bool accept(const char* what, int capacity, int read, int& n)
    {
        n = 0;
        if (read < 0 || read > capacity) {
            const message_detail at = read_detail(in, name);
            if (read < 0)
                show_warningf_detail(at.text, "%s: negative number of %s <%d>", name, what, read);
            else
                show_warningf_detail(at.text, "%s: too many %s <%d>, at most %d", name, what, read, capacity);
            refused = true;
            ok = false;
            return false;
        }
        n = read;
        return true;
    }

    // A count line; the count is 0 when it cannot be read.
    bool count(const char* format, const char* what, int capacity, int& n)
    {
        int read = 0;
        if (!fields(1, format, &read)) {
            n = 0;
            return false;
        }
        return accept(what, capacity, read, n);
    }

    // A count line with a radius after the count.
    bool count_radius(const char* format, const char* what, int& n, float& radius)
    {
        int read = 0;
        if (!fields(2, format, &read, &radius)) {
            n = 0;
            return false;
        }
        return accept(what, max_objects, read, n);
    }
};

// The line of the file that holds offset pos, 1-based, and its text (up to
// 60 characters, anything unprintable as '?'); false when nothing but blanks
// follows pos, with line the number of the last line.
bool line_at(FILE* in, long pos, int& line, char* text, size_t text_size)
{
    std::rewind(in);
    line = 1;
    long line_start = 0;
    int c = 0;
    for (long at = 0; at < pos && (c = std::fgetc(in)) != EOF;) {
        ++at;
        if (c == '\n') {
            ++line;
            line_start = at;
        }
    }
    std::fseek(in, line_start, SEEK_SET);
    size_t n = 0;
    bool any = false;
    while ((c = std::fgetc(in)) != EOF && c != '\n') {
        if (c == '\r')
            continue;
        if (c != ' ' && c != '\t')
            any = true;
        if (n + 1 < text_size && n < 60)
            text[n++] = (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
    }
    text[n] = '\0';
    if (!any && c == EOF) {
        if (line > 1 && n == 0)
            --line;
        return false;
    }
    return true;
}

// The END warning, with where the reading stopped.
void warn_missing_end(FILE* in, const char* name, long stop)
{
    int line = 0;
    char text[64];
    if (stop >= 0 && line_at(in, stop, line, text, sizeof text))
        show_warningf("unable to find END in the world's file\n%s: reading stopped at line %d: \"%s\"", name, line,
                      text);
    else
        show_warningf("unable to find END in the world's file\n%s: the file ends after line %d", name, line);
}

// Coordinates, sizes and headings the simulation can use: finite and within
// a kilometre, so that truncating them to int is always defined.
constexpr float max_coordinate = 1.0e6f;

bool usable(float v) { return std::isfinite(v) && std::fabs(v) <= max_coordinate; }

// The first number of the record that is not usable, or nullptr.
const float* unusable_value(const world& w)
{
    auto check = [](const float* v, int n) -> const float* {
        for (int i = 0; i < n; ++i)
            if (!usable(v[i]))
                return v + i;
        return nullptr;
    };
    const float* bad = nullptr;
    if (!bad)
        bad = check(&w.round_radius, 1);
    if (!bad)
        bad = check(&w.sround_radius, 1);
    for (int i = 0; i < w.nwalls && !bad; ++i)
        bad = check(&w.walls[i].x1, 4);
    for (int i = 0; i < w.nrounds && !bad; ++i)
        bad = check(&w.rounds[i].x, 2);
    for (int i = 0; i < w.nsrounds && !bad; ++i)
        bad = check(&w.srounds[i].x, 2);
    for (int i = 0; i < w.nfoodzones && !bad; ++i)
        bad = check(&w.foodzones[i].x, 3);
    for (int i = 0; i < w.nlights && !bad; ++i)
        bad = check(&w.lights[i].x, 2);
    for (int i = 0; i < w.nstarts && !bad; ++i)
        bad = check(&w.starts[i].x, 3);
    for (int i = 0; i < w.nlandmarks && !bad; ++i)
        bad = check(&w.landmarks[i].x, 5);
    return bad;
}

// Reads one file into w (a scratch copy of the record). Returns false when
// the file is refused; a file that is merely short or lacks END is kept.
bool read_world(FILE* in, const char* name, world& w)
{
    env_reader r{in, name};
    w.dimx = 0;
    w.dimy = 0;

    // Walls, raising the extent wall by wall.
    if (r.count("walls %d\n", "walls", max_objects, w.nwalls)) {
        for (int i = 0; i < w.nwalls; ++i) {
            wall_segment& s = w.walls[i];
            if (!r.fields(4, "%f %f %f %f\n", &s.x1, &s.y1, &s.x2, &s.y2)) {
                r.cut_short(&s.x1, 4);
                w.nwalls = i;
                break;
            }
            raise_extent(w, s);
        }
    }

    if (r.count_radius("rounds %d radius %f\n", "round obstacles", w.nrounds, w.round_radius)) {
        for (int i = 0; i < w.nrounds; ++i) {
            round_obstacle& o = w.rounds[i];
            if (!r.fields(2, "%f %f\n", &o.x, &o.y)) {
                r.cut_short(&o.x, 2);
                w.nrounds = i;
                break;
            }
        }
    }

    if (r.count_radius("srounds %d radius %f\n", "small round obstacles", w.nsrounds, w.sround_radius)) {
        for (int i = 0; i < w.nsrounds; ++i) {
            small_obstacle& o = w.srounds[i];
            if (!r.fields(2, "%f %f\n", &o.x, &o.y)) {
                r.cut_short(&o.x, 2);
                w.nsrounds = i;
                break;
            }
            o.carried = 0.0f;
        }
    }

    if (r.count("foodzones %d\n", "target areas", max_objects, w.nfoodzones)) {
        for (int i = 0; i < w.nfoodzones; ++i) {
            target_area& z = w.foodzones[i];
            if (!r.fields(3, "%f %f %f\n", &z.x, &z.y, &z.radius)) {
                r.cut_short(&z.x, 3);
                w.nfoodzones = i;
                break;
            }
        }
    }

    if (r.count("lights %d\n", "lights", max_objects, w.nlights)) {
        for (int i = 0; i < w.nlights; ++i) {
            light_source& l = w.lights[i];
            if (!r.fields(2, "%f %f\n", &l.x, &l.y)) {
                r.cut_short(&l.x, 2);
                w.nlights = i;
                break;
            }
        }
    }

    if (r.count("starts %d\n", "starting positions", max_starts, w.nstarts)) {
        for (int i = 0; i < w.nstarts; ++i) {
            start_position& s = w.starts[i];
            if (!r.fields(3, "%f%f%f\n", &s.x, &s.y, &s.dir)) {
                r.cut_short(&s.x, 3);
                w.nstarts = i;
                break;
            }
        }
    }

    if (r.count("landmarks %d\n", "landmarks", max_objects, w.nlandmarks)) {
        for (int i = 0; i < w.nlandmarks; ++i) {
            landmark& m = w.landmarks[i];
            if (!r.fields(5, "%f %f %f %f %f\n", &m.x, &m.y, &m.size, &m.shape, &m.colour)) {
                r.cut_short(&m.x, 5);
                w.nlandmarks = i;
                break;
            }
            // The camera knows only discs and the two kinds of bar.
            if (m.shape != 0.0f && m.shape != 1.0f && m.shape != 2.0f) {
                show_warningf_detail(read_detail(r.in, name).text, "%s: landmark %d has shape <%g>, not 0, 1 or 2",
                                     name, i + 1, static_cast<double>(m.shape));
                return false;
            }
        }
    }
    if (r.refused)
        return false;
    const float* bad = unusable_value(w);
    for (int i = 0; i < r.cut_fields && !bad; ++i)
        if (!usable(r.cut[i]))
            bad = r.cut + i;
    if (bad) {
        show_warningf("%s: value <%g> out of range, at most %g in size", name, static_cast<double>(*bad),
                      static_cast<double>(max_coordinate));
        return false;
    }

    // The end mark; a short file ends here too. The word is looked for past
    // any blanks, so that its own line is the one named.
    char word[16] = "";
    if (r.ok) {
        int ignored = std::fscanf(in, " ");
        (void)ignored;
        r.stop = std::ftell(in);
    }
    if (!r.fields(1, "%15s", word) || std::strcmp(word, "END") != 0)
        warn_missing_end(in, name, r.stop);
    return true;
}

} // namespace

void world_file_name(char* name, int size, const char* envfile, int k)
{
    char full[name_size];
    series_name(full, envfile, k);
    std::snprintf(name, static_cast<size_t>(size), "%s", full);
}

void init_worlds(world worlds[max_worlds])
{
    for (int k = 0; k < max_worlds; ++k)
        worlds[k] = world{};
}

int load_worlds(world worlds[max_worlds], int& nworlds, const char* envfile, world_series_status* status)
{
    char name[name_size];
    world_series_status found;
    found.nread = 0;
    // As the Environment dialog does: never more worlds than there are
    // records, so the world cycling stays within them.
    if (nworlds > max_worlds) {
        show_warningf("number of world cannot exceed %d\n%s: too many worlds <%d>, at most %d", max_worlds, envfile,
                      nworlds, max_worlds);
        nworlds = max_worlds;
    }
    int result = 1;
    for (int k = 1; k <= nworlds; ++k) {
        series_name(name, envfile, k);
        FILE* in = open_input_file(name);
        if (!in) {
            std::snprintf(found.failed, sizeof found.failed, "%s", name);
            found.failed_errno = errno;
            result = -1;
            break;
        }
        // A refused file leaves its record as it was.
        world w = worlds[k - 1];
        bool accepted = read_world(in, name, w);
        std::fclose(in);
        if (!accepted) {
            std::snprintf(found.failed, sizeof found.failed, "%s", name);
            found.failed_errno = 0;
            result = -1;
            break;
        }
        worlds[k - 1] = w;
        found.nread = k;
    }
    if (status)
        *status = found;
    return result;
}

void save_worlds(const world worlds[max_worlds], int nworlds, const char* envfile)
{
    char name[name_size];
    if (nworlds > max_worlds) {
        show_warningf("%s: too many worlds <%d>, at most %d", envfile, nworlds, max_worlds);
        return;
    }
    // Counts are bounded by the capacities so that a bad record is never read
    // past its lists.
    auto bounded = [](int n, int capacity) { return n < 0 ? 0 : (n > capacity ? capacity : n); };
    for (int k = 1; k <= nworlds; ++k) {
        series_name(name, envfile, k);
        // Written aside and renamed when whole: a full disk keeps the old file.
        replacing_file file;
        FILE* out = begin_replacing(file, name);
        if (!out) {
            show_warningf_detail(system_detail(name, errno).text, "unable to save the environment %s", name);
            continue;
        }
        const world& w = worlds[k - 1];

        int n = bounded(w.nwalls, max_objects);
        std::fprintf(out, "walls %d\n", n);
        for (int i = 0; i < n; ++i) {
            const wall_segment& s = w.walls[i];
            std::fprintf(out, "%.1f %.1f %.1f %.1f\n", s.x1, s.y1, s.x2, s.y2);
        }

        n = bounded(w.nrounds, max_objects);
        std::fprintf(out, "rounds %d radius %.1f\n", n, w.round_radius);
        for (int i = 0; i < n; ++i)
            std::fprintf(out, "%.1f %.1f\n", w.rounds[i].x, w.rounds[i].y);

        n = bounded(w.nsrounds, max_objects);
        std::fprintf(out, "srounds %d radius %.1f\n", n, w.sround_radius);
        for (int i = 0; i < n; ++i)
            std::fprintf(out, "%.1f %.1f\n", w.srounds[i].x, w.srounds[i].y);

        n = bounded(w.nfoodzones, max_objects);
        std::fprintf(out, "foodzones %d\n", n);
        for (int i = 0; i < n; ++i) {
            const target_area& z = w.foodzones[i];
            std::fprintf(out, "%.1f %.1f %.1f\n", z.x, z.y, z.radius);
        }

        n = bounded(w.nlights, max_objects);
        std::fprintf(out, "lights %d\n", n);
        for (int i = 0; i < n; ++i)
            std::fprintf(out, "%.1f %.1f\n", w.lights[i].x, w.lights[i].y);

        n = bounded(w.nstarts, max_starts);
        std::fprintf(out, "starts %d\n", n);
        for (int i = 0; i < n; ++i) {
            const start_position& s = w.starts[i];
            std::fprintf(out, "%.1f %.1f %.1f \n", s.x, s.y, s.dir);
        }

        n = bounded(w.nlandmarks, max_objects);
        std::fprintf(out, "landmarks %d\n", n);
        for (int i = 0; i < n; ++i) {
            const landmark& m = w.landmarks[i];
            std::fprintf(out, "%.1f %.1f %.1f %.1f %.1f\n", m.x, m.y, m.size, m.shape, m.colour);
        }

        std::fprintf(out, "END");
        if (!finish_replacing(file))
            show_warningf_detail(system_detail(name, errno).text, "unable to save the environment %s", name);
    }
}

void compute_extent(world& w)
{
    w.dimx = 0;
    w.dimy = 0;
    int n = w.nwalls < max_objects ? w.nwalls : max_objects;
    for (int i = 0; i < n; ++i)
        raise_extent(w, w.walls[i]);
}
