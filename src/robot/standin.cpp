/*
 * Answers a serial text protocol for a simulated robot that lives in the first world of an
 * environment file. standin_load reads the world and the tables and then places the robot; after
 * that standin_serve collects bytes into lines, lets simulated time pass, and has standin_answer
 * build each reply. All of these share one standin struct holding pose, wheel speeds, gripper
 * state and options. Sensor replies are worked out on request from the pose and the world, so time
 * must be advanced before a command is answered. In sampling mode the pose stays fixed, and
 * infrared and light readings come from model functions instead of the tables.
 */
#include "robot/standin.h"

#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "core/messages.h"
#include "core/version.h"
#include "robot/link.h"
#include "sim/geometry.h"
#include "sim/sensors.h"
#include "world/table_model.h"

namespace {

// Used both to find an object to grip and to set down the one held, so an object is released at
// this distance ahead along the current heading, wherever between the fingers it was taken.
constexpr double reach = 72.5;        // gripper reach point ahead of the centre
constexpr double grip_range = 50.0;   // object centre to reach point
constexpr double camera_field = 36.0; // degrees
constexpr int camera_pixels = 32;
// The high ground value is read inside a food zone, the low one elsewhere. The barrier pair below
// works alike: high with an object held or within the raised-enough arm's reach, low otherwise.
constexpr int ground_high = 1000, ground_low = 100;
constexpr int barrier_high = 200, barrier_low = 30;
// Idle time beyond this is not turned into movement steps.
constexpr double max_advance_ms = 600000.0;

// The defaults quoted for --distance and --interval are not set from this text: they come at run
// time from elements 3 and 4 of the model header arrays, so a change there has to be repeated
// here.
const char usage[] =
    "Usage: tarsimel-robot [OPTION]...\n"
    "A stand-in for the real robot: answers the robot's serial protocol on a\n"
    "pseudo-terminal, moving a simulated robot in world 1 of an experiment.\n"
    "Prints the device path on stdout; point TARSIMEL_COM1 or TARSIMEL_COM2 at it.\n"
    "\n"
    "  --env FILE          environment file (default world1.env); world 1 of\n"
    "                      its series is used, as the program reads it\n"
    "  --tables DIR        directory of wall.sam, round.sam, small.sam,\n"
    "                      light.sam and motor.sam (default .)\n"
    "  --pose X,Y,DIR      starting pose (default: the first starting position,\n"
    "                      else the middle of the arena, heading 0)\n"
    "  --link PATH         also make a symbolic link PATH to the device\n"
    "  --step-ms N         let N ms pass per command instead of real time\n"
    "  --barrier N         the gripper's light barrier always reads N\n"
    "  --log FILE          write every command received to FILE, one per line\n"
    "  --sample KIND       be sampled: stand before one wall, round, small or\n"
    "                      light, turn 2 degrees per turning command and move\n"
    "                      back after each turn (see --distance, --interval)\n"
    "  --distance D        first distance of --sample (default 5, light 0)\n"
    "  --interval I        distance added after each turn (default 2, light 20)\n"
    "  --no-camera         answer camera requests with \"z\"\n"
    "  --no-gripper        answer gripper requests with \"z\"\n"
    "  --silent-after N    answer only the first N commands\n"
    "  --no-linefeed       send replies without their line feed\n"
    "  --garbage           answer every command but A with a garbage line\n"
    "  --answer-open TEXT  answer A with TEXT (default a)\n"
    "  -h, --help          show this text\n"
    "  --version           show the version of the program\n";

// Refuses a text that does not fit instead of cutting it, because a shortened path would name
// another file. The terminator counts: a 256-byte field takes at most 255 characters. On failure
// dest keeps its old content.
bool copy_text(char* dest, size_t size, const char* text)
{
    if (std::strlen(text) >= size)
        return false;
    std::strcpy(dest, text);
    return true;
}

bool parse_long(const char* text, long low, long high, long& out)
{
    char* end = nullptr;
    // strtol reports overflow only through errno and never clears it, so an old value would make a
    // good number look bad. The check on end rejects both empty text and trailing characters such
    // as "12x"; out is written only on success.
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < low || v > high)
        return false;
    out = v;
    return true;
}

// Takes exactly three finite numbers split by commas, as in "100,200,90". The options are written
// only after the whole text has been accepted, so a bad pose leaves them unchanged. The heading is
// stored as given; standin_place wraps it.
bool parse_pose(const char* text, standin_options& opt)
{
    char* end = nullptr;
    double v[3];
    const char* p = text;
    for (int k = 0; k < 3; ++k) {
        errno = 0;
        v[k] = std::strtod(p, &end);
        if (errno != 0 || end == p || !std::isfinite(v[k]))
            return false;
        // Only the first two numbers must be followed by a comma. After the third, end stays where
        // the number stopped, and the check below the loop demands that this is the end of the
        // text.
        if (k < 2) {
            if (*end != ',')
                return false;
            p = end + 1;
        }
    }
    if (*end != '\0')
        return false;
    opt.has_pose = 1;
    opt.x = static_cast<float>(v[0]);
    opt.y = static_cast<float>(v[1]);
    opt.dir = v[2];
    return true;
}

// Orientation row of a relative bearing, 0..179 whatever the heading.
int table_row(double b, double dir)
{
    // Each row covers 2 degrees: a wrapped difference of 91 degrees gives floor(45.5) = row 45.
    // The clamp below keeps the index inside the table should rounding ever yield 360, which would
    // be row 180.
    int r = static_cast<int>(std::floor(wrap_angle(angle_diff(b, dir)) / 2.0));
    return r < 0 ? 0 : (r > 179 ? 179 : r);
}

// Picks the point of a wall that stands for it in distance checks. For a wall from (0, 0) to (0,
// 1000) and a robot at (300, 400), x falls outside 0..0 and gives 0, y lies within 0..1000 and is
// kept, so the point is (0, 400), 300 away.
void wall_reference(const wall_segment& s, float x, float y, float& px, float& py)
{
    px = (s.x1 <= x && x <= s.x2) ? x : s.x1;
    py = (s.y1 <= y && y <= s.y2) ? y : s.y1;
}

// Nearest distance from (x, y) to anything the robot can bump into, less
// the obstacles' radii.
double clearance(const standin& s, float x, float y)
{
    // Acts as "nothing near" in a world without obstacles. The result is measured from the robot's
    // centre, so the caller compares it with robot_radius; an object being carried is left out, or
    // the robot would stall against its own load.
    double f = 9999.0;
    const world& w = s.w;
    for (int i = 0; i < w.nwalls; ++i) {
        float px, py;
        wall_reference(w.walls[i], x, y, px, py);
        f = std::fmin(f, dist(x, y, px, py));
    }
    for (int i = 0; i < w.nrounds; ++i)
        f = std::fmin(f, dist(x, y, w.rounds[i].x, w.rounds[i].y) - w.round_radius);
    for (int i = 0; i < w.nsrounds; ++i)
        if (w.srounds[i].carried == 0.0f)
            f = std::fmin(f, dist(x, y, w.srounds[i].x, w.srounds[i].y) - w.sround_radius);
    return f;
}

// Sums are wide: a table may hold any int, and the sum is clamped after.
void add_lookup(const sample_table& t, double d, int row, long long sum[8])
{
    // An empty table adds nothing, and a zero interval must be caught here because it divides
    // below.
    if (t.nturns() <= 0 || t.interdist() <= 0 || t.rows.empty())
        return;
    // The tables count distance from the robot's edge, while d runs from its centre. Anything
    // nearer than the first sampled distance reads as that distance.
    double dd = d - robot_radius;
    if (dd < t.initdist())
        dd = t.initdist();
    // With a first distance of 5 and an interval of 2, an edge distance of 10.5 leaves 5.5, cut to
    // 5, and 5 / 2 selects turn 2. Distances between two samples thus use the nearer sample.
    int turn = static_cast<int>(dd - t.initdist()) / t.interdist();
    if (turn < 0 || turn >= t.nturns() || turn >= table_distances)
        return;
    // A turn holds one group of eight sensor values per orientation, so row 45 starts 360 values
    // into it.
    const int* values = t.row(turn) + row * 8;
    for (int k = 0; k < 8; ++k)
        sum[k] += values[k];
}

// The centre distance at which a table ends, in the same terms as the d given to add_lookup. With
// a first distance of 5, 10 turns and an interval of 2 it is 25 plus the robot's radius.
double ir_range(const sample_table& t) { return t.initdist() + t.nturns() * t.interdist() + robot_radius; }

// Limits each sensor to 0..1023 after all sources have been added. Clamping earlier would change
// the result: -50 and 300 must give 250, not 300, while 700 and 700 give 1023.
void clamp_readings(const long long sum[8], int out[8])
{
    for (int k = 0; k < 8; ++k)
        out[k] = static_cast<int>(sum[k] < 0 ? 0 : (sum[k] > 1023 ? 1023 : sum[k]));
}

// The positions are cut to whole units before the bearing is taken, so 312.7 counts as 312. The
// distance d is the one between centres; callers that work with a surface distance add the radius
// back first.
int object_bearing(const standin& s, float ox, float oy, double d)
{
    return table_row(
        bearing(static_cast<int>(s.x), static_cast<int>(s.y), static_cast<int>(ox), static_cast<int>(oy), d), s.dir);
}

void reach_point(const standin& s, float& tx, float& ty)
{
    tx = xproj(s.x, static_cast<float>(reach), s.dir);
    ty = yproj(s.y, static_cast<float>(reach), s.dir);
}

// The small round obstacle between the fingers, -1 none.
int object_in_reach(const standin& s)
{
    float tx, ty;
    reach_point(s, tx, ty);
    // The first match in list order wins, even if a later object is nearer to the reach point.
    // Carried objects are skipped, so one already held is not found again.
    for (int i = 0; i < s.w.nsrounds; ++i)
        if (s.w.srounds[i].carried == 0.0f && dist(tx, ty, s.w.srounds[i].x, s.w.srounds[i].y) < grip_range)
            return i;
    return -1;
}

// Adds text at the current end of reply, which must therefore already be a terminated string. Text
// that does not fit is cut, and the result stays terminated.
void append(char* reply, int size, const char* text)
{
    size_t used = std::strlen(reply);
    if (used + 1 < static_cast<size_t>(size))
        std::snprintf(reply + used, static_cast<size_t>(size) - used, "%s", text);
}

void appendf(char* reply, int size, const char* format, int v)
{
    // Room for one short piece with a single number; longer replies are built by repeated calls.
    char part[32];
    std::snprintf(part, sizeof part, format, v);
    append(reply, size, part);
}

void gripper_reply(standin& s, const char* cmd, char* reply, int size)
{
    int v;
    if (std::strcmp(cmd, "T,1,G") == 0) {
        appendf(reply, size, "t,1,g,%d", standin_barrier(s));
    } else if (parse_reply(cmd, "T,1,D,%d", &v, 1) == 1) {
        // An object is taken only at the moment the open gripper closes, and only with the arm at
        // 200 or more. Lowering the arm after closing therefore picks up nothing: the gripper has
        // to be opened and closed again.
        if (v != 0 && !s.closed) {
            int held = s.arm >= 200 ? object_in_reach(s) : -1;
            if (held >= 0) {
                s.w.srounds[held].carried = 1.0f;
                s.holding = held;
            }
        } else if (v == 0 && s.holding >= 0) {
            // Opening puts the object down at the present reach point, not where it was picked up.
            // Clearing carried makes it visible again to the infrared sensors, the stall check and
            // the next grip; the arm position plays no part.
            float tx, ty;
            reach_point(s, tx, ty);
            small_obstacle& o = s.w.srounds[s.holding];
            o.x = tx;
            o.y = ty;
            o.carried = 0.0f;
            s.holding = -1;
        }
        // Set last, since the tests above need to know whether the gripper was open before this
        // command. Closing on nothing also counts as closed.
        s.closed = v != 0;
        append(reply, size, "t,1,d");
    } else if (parse_reply(cmd, "T,1,E,%d", &v, 1) == 1) {
        s.arm = v;
        append(reply, size, "t,1,e");
    } else {
        append(reply, size, "t,1");
    }
}

void camera_reply(standin& s, const char* cmd, char* reply, int size)
{
    int pixels[camera_pixels];
    // The image is computed once for both requests, so the position reported by "T,2,P" belongs to
    // the same view that "T,2,S" would list.
    standin_camera(s, pixels);
    if (std::strcmp(cmd, "T,2,S") == 0) {
        append(reply, size, "t,2,s");
        for (int k = 0; k < camera_pixels; ++k)
            appendf(reply, size, ",%d", pixels[k]);
    } else if (std::strcmp(cmd, "T,2,P") == 0) {
        // Finds the brightest pixel; on a tie the lowest index stays, so a wholly dark view
        // answers 0. The index is doubled in the reply: pixel 10 is reported as 20, and the
        // largest answer is 62.
        int best = 0;
        for (int k = 1; k < camera_pixels; ++k)
            if (pixels[k] > pixels[best])
                best = k;
        appendf(reply, size, "t,2,p,%d", 2 * best);
    } else {
        append(reply, size, "t,2");
    }
}

// Writes all n bytes, going on after partial writes. A client that does not read leaves this
// waiting in rounds of at most 200 ms, so that the stop flag is noticed. False means either an
// error or a stop; the caller tells them apart by the flag.
bool write_all(int fd, const char* data, size_t n, const volatile std::sig_atomic_t* stop)
{
    size_t done = 0;
    while (done < n) {
        ssize_t w = ::write(fd, data + done, n - done);
        if (w > 0) {
            done += static_cast<size_t>(w);
            continue;
        }
        if (w < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        if (*stop)
            return false;
        pollfd p = {fd, POLLOUT, 0};
        ::poll(&p, 1, 200);
    }
    return true;
}

// A turning command turns the sampled robot by 2 degrees; the stop that
// ends a turn moves it back for the next one.
void sample_turn(standin& s)
{
    // Equal and opposite speeds, such as 2 and -2, count as one turning step. The step count is
    // reset by the stop, so further stops in a row do not move the robot back again; other speeds
    // change nothing here.
    if (s.left != 0 && s.left == -s.right) {
        s.sample_steps += 1;
    } else if (s.left == 0 && s.right == 0 && s.sample_steps > 0) {
        const bool light = s.opt.sample_kind == 4;
        // A negative interval means that the option was not given, which leaves 0 usable as a real
        // value.
        s.sample_d +=
            s.opt.sample_interval >= 0 ? s.opt.sample_interval : (light ? model_light_header : model_ir_header)[4];
        s.sample_steps = 0;
    }
}

void sampled_readings(const standin& s, bool ambient, int out[8])
{
    // The count is reduced to one full circle: step 200 becomes 20 and gives 40 degrees.
    const double bearing = 2.0 * (s.sample_steps % 180);
    const bool light = s.opt.sample_kind == 4;
    for (int k = 0; k < 8; ++k)
        out[k] = 0;
    // Only the sensor that matches the sampled kind sees anything. Infrared requests before a
    // light, and light requests before an obstacle, answer eight zeros.
    if (ambient && light)
        light_readings(s.sample_d + model_light_body, bearing, out);
    else if (!ambient && !light)
        ir_readings(s.opt.sample_kind == 1 ? ir_wall : (s.opt.sample_kind == 2 ? ir_round : ir_small), s.sample_d,
                    bearing, out);
}

} // namespace

// Returns 0 to go on, 1 when help or version text was printed and the program has nothing more to
// do, and -1 with the reason in message. Options are stored as they are met, so a failure can
// leave opt partly filled, and a repeated option overrides the earlier one.
int parse_standin_options(int argc, char** argv, standin_options& opt, FILE* out, char* message, int message_size)
{
    auto fail = [&](const char* format, const char* what) {
        std::snprintf(message, message_size, format, what);
        return -1;
    };
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // Steps i past the value it returns, so it must be called at most once per option. The
        // next argument is taken whatever it looks like, even when it starts with dashes; null
        // means that the arguments have run out.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        long n;
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            std::fputs(usage, out);
            return 1;
        } else if (std::strcmp(a, "--version") == 0) {
            print_version(out, "tarsimel-robot");
            return 1;
        } else if (std::strcmp(a, "--no-camera") == 0) {
            opt.no_camera = 1;
        } else if (std::strcmp(a, "--no-gripper") == 0) {
            opt.no_gripper = 1;
        } else if (std::strcmp(a, "--no-linefeed") == 0) {
            opt.no_linefeed = 1;
        } else if (std::strcmp(a, "--garbage") == 0) {
            opt.garbage = 1;
        } else if (std::strcmp(a, "--env") == 0 || std::strcmp(a, "--tables") == 0 || std::strcmp(a, "--log") == 0 ||
                   std::strcmp(a, "--link") == 0 || std::strcmp(a, "--answer-open") == 0) {
            const char* v = value();
            if (!v)
                return fail("%s needs a value", a);
            // The environment file is the case left over when no test below matches. The
            // single-letter tests rely on the names admitted to this branch: a new option starting
            // with t or a would need a full comparison.
            char* dest = opt.env;
            size_t size = sizeof opt.env;
            if (a[2] == 't') {
                dest = opt.tables;
                size = sizeof opt.tables;
            } else if (std::strcmp(a, "--log") == 0) {
                dest = opt.log;
                size = sizeof opt.log;
            } else if (std::strcmp(a, "--link") == 0) {
                dest = opt.link;
                size = sizeof opt.link;
            } else if (a[2] == 'a') {
                dest = opt.answer_open;
                size = sizeof opt.answer_open;
            }
            if (!copy_text(dest, size, v))
                return fail("the value of %s is too long", a);
        } else if (std::strcmp(a, "--pose") == 0) {
            const char* v = value();
            if (!v || !parse_pose(v, opt))
                return fail("%s needs X,Y,DIR", a);
        } else if (std::strcmp(a, "--step-ms") == 0) {
            const char* v = value();
            if (!v || !parse_long(v, 0, 3600000, n))
                return fail("%s needs a number of milliseconds", a);
            opt.step_ms = static_cast<int>(n);
        } else if (std::strcmp(a, "--silent-after") == 0) {
            const char* v = value();
            if (!v || !parse_long(v, 0, LONG_MAX, n))
                return fail("%s needs a number of commands", a);
            opt.silent_after = n;
        } else if (std::strcmp(a, "--sample") == 0) {
            const char* v = value();
            const char* kinds[] = {"wall", "round", "small", "light"};
            // Cleared first so that a missing or unknown kind is caught below, even when an
            // earlier --sample had set one. The stored kind is the position in the list plus one,
            // which the tests for kinds 1, 2 and 4 elsewhere depend on.
            opt.sample_kind = 0;
            for (int k = 0; v && k < 4; ++k)
                if (std::strcmp(v, kinds[k]) == 0)
                    opt.sample_kind = k + 1;
            if (opt.sample_kind == 0)
                return fail("%s needs wall, round, small or light", a);
        } else if (std::strcmp(a, "--distance") == 0 || std::strcmp(a, "--interval") == 0) {
            const char* v = value();
            if (!v || !parse_long(v, 0, 100000, n))
                return fail("%s needs a whole number of millimetres", a);
            (a[2] == 'd' ? opt.sample_distance : opt.sample_interval) = static_cast<double>(n);
        } else if (std::strcmp(a, "--barrier") == 0) {
            const char* v = value();
            if (!v || !parse_long(v, 0, 255, n))
                return fail("%s needs a reading 0..255", a);
            opt.barrier = static_cast<int>(n);
        } else {
            return fail("unknown option %s (try --help)", a);
        }
    }
    return 0;
}

void standin_load(standin& s)
{
    world worlds[max_worlds];
    init_worlds(worlds);
    int nworlds = 1;
    if (load_worlds(worlds, nworlds, s.opt.env) != 1) {
        // Opened again only to tell two failures apart: a file that opens but did not load has no
        // system reason to show, while one that does not open leaves its reason in errno.
        std::FILE* f = std::fopen(s.opt.env, "r");
        if (f) {
            std::fclose(f);
            show_errorf("unable to open environmental files %s", s.opt.env);
        }
        show_errorf_detail(system_detail(s.opt.env, errno).text, "unable to open environmental files %s", s.opt.env);
    }
    s.w = worlds[0];

    alloc_sample_tables(s.tables);
    const char* names[4] = {"wall.sam", "round.sam", "small.sam", "light.sam"};
    sample_table* tables[4] = {&s.tables.wall, &s.tables.obst, &s.tables.sobst, &s.tables.light};
    for (int k = 0; k < 4; ++k) {
        std::string path = std::string(s.opt.tables) + "/" + names[k];
        load_sample_table(path.c_str(), *tables[k]);
    }
    // The motor table is read from the working directory.
    char cwd[4096];
    // The directory is remembered and entered again after the motor table, so that relative paths
    // used later still mean what they meant at the start. The sample tables above are loaded
    // before the change for the same reason: their paths may be relative too.
    if (!getcwd(cwd, sizeof cwd))
        show_error("cannot find the working directory");
    if (chdir(s.opt.tables) != 0)
        show_errorf_detail(system_detail(s.opt.tables, errno).text, "cannot enter the table directory %s",
                           s.opt.tables);
    load_motor_table(s.tables.motor);
    if (chdir(cwd) != 0)
        show_errorf("cannot return to %s", cwd);
    // Comes last because the pose may depend on the starting positions or size of the world just
    // loaded.
    standin_place(s);
}

void standin_place(standin& s)
{
    // Puts the sampling run back to its first distance with no steps counted. As with the
    // interval, a negative distance stands for an option not given.
    if (s.opt.sample_kind) {
        const bool light = s.opt.sample_kind == 4;
        s.sample_d =
            s.opt.sample_distance >= 0 ? s.opt.sample_distance : (light ? model_light_header : model_ir_header)[3];
        s.sample_steps = 0;
    }
    // A pose from the command line wins over the world's first starting position; without either,
    // an arena of 1000 by 600 puts the robot at (500, 300). The heading is wrapped in both of the
    // first two cases.
    if (s.opt.has_pose) {
        s.x = s.opt.x;
        s.y = s.opt.y;
        s.dir = wrap_angle(s.opt.dir);
    } else if (s.w.nstarts > 0) {
        s.x = s.w.starts[0].x;
        s.y = s.w.starts[0].y;
        s.dir = wrap_angle(s.w.starts[0].dir);
    } else {
        s.x = s.w.dimx * 0.5f;
        s.y = s.w.dimy * 0.5f;
        s.dir = 0.0;
    }
}

void standin_advance(standin& s, double ms)
{
    // A robot being sampled is turned in place by its commands alone.
    if (!(ms > 0.0) || s.opt.sample_kind)
        return;
    // Time shorter than a step is kept for the next call rather than lost, so many quick commands
    // move the robot as far as a few slow ones.
    s.pending_ms += ms < max_advance_ms ? ms : max_advance_ms;
    auto clamp_speed = [](int v) { return v < -12 ? -12 : (v > 12 ? 12 : v); };
    while (s.pending_ms >= standin_step_ms) {
        s.pending_ms -= standin_step_ms;
        // Speeds from -12 to 12 map to indices 0 to 24, so -3 reads entry 9. Only the lookup is
        // clamped: an "E" request still reports the speeds as they were commanded.
        const float* e = s.tables.motor.entry[clamp_speed(s.left) + 12][clamp_speed(s.right) + 12];
        float nx = xproj(s.x, e[1] * 10.0f, s.dir);
        float ny = yproj(s.y, e[1] * 10.0f, s.dir);
        // Compares the free distance before and after the step. A blocked step loses its turn as
        // well as its movement, and its time is still used up. Turning on the spot leaves both
        // distances equal, so it works even when touching an obstacle.
        double before = clearance(s, s.x, s.y);
        double after = clearance(s, nx, ny);
        // Stall against an obstacle, but let the robot back away from it.
        if (after < robot_radius && after < before)
            continue;
        s.x = nx;
        s.y = ny;
        s.dir = wrap_angle(s.dir + e[0]);
    }
}

void standin_infrared(const standin& s, int out[8])
{
    long long sum[8] = {};
    const world& w = s.w;
    for (int i = 0; i < w.nwalls; ++i) {
        float px, py;
        wall_reference(w.walls[i], s.x, s.y, px, py);
        double d = dist(s.x, s.y, px, py);
        if (d >= ir_range(s.tables.wall))
            continue;
        // Only the side the reference point lies on matters: a point to either side in x gives 0
        // or 180, and y decides only when both x values are equal. The last case includes a robot
        // exactly on the wall, which reads 90.
        double b;
        if (px > s.x)
            b = 0.0;
        else if (px < s.x)
            b = 180.0;
        else
            b = s.y <= py ? 90.0 : 270.0;
        add_lookup(s.tables.wall, d, table_row(b, s.dir), sum);
    }
    for (int i = 0; i < w.nrounds; ++i) {
        // Measured to the obstacle's surface, which is what the table is looked up with; the
        // radius is added back for the bearing, which needs the distance between centres.
        double d = dist(s.x, s.y, w.rounds[i].x, w.rounds[i].y) - w.round_radius;
        if (d < ir_range(s.tables.obst))
            add_lookup(s.tables.obst, d, object_bearing(s, w.rounds[i].x, w.rounds[i].y, d + w.round_radius), sum);
    }
    for (int i = 0; i < w.nsrounds; ++i) {
        if (w.srounds[i].carried != 0.0f)
            continue;
        double d = dist(s.x, s.y, w.srounds[i].x, w.srounds[i].y) - w.sround_radius;
        if (d < ir_range(s.tables.sobst))
            add_lookup(s.tables.sobst, d, object_bearing(s, w.srounds[i].x, w.srounds[i].y, d + w.sround_radius), sum);
    }
    clamp_readings(sum, out);
}

void standin_light(const standin& s, int out[8])
{
    long long sum[8] = {};
    const sample_table& t = s.tables.light;
    if (t.nturns() > 0 && t.interdist() > 0 && !t.rows.empty()) {
        for (int i = 0; i < s.w.nlights; ++i) {
            const light_source& l = s.w.lights[i];
            double c = dist(s.x, s.y, l.x, l.y);
            if (c > t.initdist() + t.nturns() * t.interdist() + 27)
                continue;
            double dd = c - 27.0;
            if (dd < t.initdist())
                dd = t.initdist();
            int turn = static_cast<int>(dd / t.interdist());
            // Past the sampled distances there is nothing to read.
            if (turn < 0 || turn >= t.nturns() || turn >= table_distances)
                continue;
            const int* values = t.row(turn) + object_bearing(s, l.x, l.y, c) * 8;
            for (int k = 0; k < 8; ++k)
                sum[k] += values[k];
        }
    }
    clamp_readings(sum, out);
}

void standin_camera(const standin& s, int pixels[32])
{
    double start[max_objects], span[max_objects], range[max_objects];
    bool seen[max_objects] = {};
    const int count = s.w.nlandmarks < max_objects ? s.w.nlandmarks : max_objects;
    for (int i = 0; i < count; ++i) {
        const landmark& m = s.w.landmarks[i];
        // Arcs and distances are worked out once per landmark, before the pixel loop. start and
        // span are read only where seen is true.
        seen[i] = landmark_arc(s.x, s.y, m, start[i], span[i]);
        range[i] = dist(s.x, s.y, m.x, m.y);
    }
    for (int k = 0; k < camera_pixels; ++k) {
        // Pixels run from the left edge of the view to the right, each aimed at its middle. A
        // pixel covers 36 / 32 = 1.125 degrees, so pixel 0 looks 17.4375 degrees above the heading
        // and pixel 31 as much below it.
        double q = wrap_angle(s.dir + camera_field / 2.0 - (k + 0.5) * camera_field / camera_pixels);
        int best = -1;
        // Wrapping the difference lets an arc cross 0 degrees: with start 350 and span 20, a view
        // at 5 gives 15 and is inside. The nearest landmark hides the others, and at equal
        // distance the later one in the list wins.
        for (int i = 0; i < count; ++i)
            if (seen[i] && wrap_angle(q - start[i]) <= span[i] && (best < 0 || range[i] <= range[best]))
                best = i;
        int v = 0;
        if (best >= 0) {
            float c = s.w.landmarks[best].colour;
            // Keeps the grey value within 0..255; a colour of 0.5 becomes 128. A pixel that meets
            // no landmark stays 0, the same as a black one.
            c = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
            v = static_cast<int>(std::lround(255.0 * c));
        }
        pixels[k] = v;
    }
}

int standin_ground(const standin& s)
{
    for (int i = 0; i < s.w.nfoodzones; ++i)
        if (dist(s.x, s.y, s.w.foodzones[i].x, s.w.foodzones[i].y) < s.w.foodzones[i].radius)
            return ground_high;
    return ground_low;
}

int standin_barrier(const standin& s)
{
    // A fixed reading from the options overrides the simulation, and 0 is a valid one, hence the
    // test for negative.
    if (s.opt.barrier >= 0)
        return s.opt.barrier;
    if (s.holding >= 0 || (s.arm >= 200 && object_in_reach(s) >= 0))
        return barrier_high;
    return barrier_low;
}

int standin_answer(standin& s, const char* command, char* reply, int reply_size)
{
    // Counted before any other check, so commands that get no answer count too. With a limit of 3
    // the fourth command is the first to be ignored, and it changes neither speeds nor gripper.
    s.commands += 1;
    if (reply_size <= 0)
        return -1;
    // append looks for the end of the text already there, so the reply has to start out as an
    // empty string.
    reply[0] = '\0';
    if (s.opt.silent_after >= 0 && s.commands > s.opt.silent_after)
        return -1;

    // Commands are matched in upper case.
    char cmd[256];
    size_t n = 0;
    for (; command[n] && n + 1 < sizeof cmd; ++n)
        cmd[n] = static_cast<char>(std::toupper(static_cast<unsigned char>(command[n])));
    cmd[n] = '\0';

    int v[8];
    // Tested ahead of the garbage option so that a client can still open the connection. Any
    // command starting with A is accepted. In garbage mode the later commands have no effect
    // either: a D command leaves the speeds as they were.
    if (cmd[0] == 'A') {
        append(reply, reply_size, s.opt.answer_open);
    } else if (s.opt.garbage) {
        append(reply, reply_size, "#?,garbage,-");
    } else if (parse_reply(cmd, "D,%d,%d", v, 2) == 2 && cmd[1] == ',') {
        s.left = v[0];
        s.right = v[1];
        if (s.opt.sample_kind)
            sample_turn(s);
        append(reply, reply_size, "d");
    } else if (std::strcmp(cmd, "E") == 0) {
        char text[64];
        std::snprintf(text, sizeof text, "e,%d,%d", s.left, s.right);
        append(reply, reply_size, text);
    } else if (std::strcmp(cmd, "N") == 0 || std::strcmp(cmd, "O") == 0) {
        int r[8];
        if (s.opt.sample_kind)
            sampled_readings(s, cmd[0] == 'O', r);
        else if (cmd[0] == 'N')
            standin_infrared(s, r);
        else
            standin_light(s, r);
        append(reply, reply_size, cmd[0] == 'N' ? "n" : "o");
        for (int k = 0; k < 8; ++k)
            appendf(reply, reply_size, ",%d", r[k]);
    } else if (parse_reply(cmd, "I,%d", v, 1) == 1) {
        // Only input 5 is simulated; the others answer 0.
        appendf(reply, reply_size, "i,%d", v[0] == 5 ? standin_ground(s) : 0);
    } else if (std::strncmp(cmd, "T,1", 3) == 0 && (cmd[3] == ',' || cmd[3] == '\0')) {
        if (s.opt.no_gripper)
            append(reply, reply_size, "z");
        else
            gripper_reply(s, cmd, reply, reply_size);
    } else if (std::strncmp(cmd, "T,2", 3) == 0 && (cmd[3] == ',' || cmd[3] == '\0')) {
        if (s.opt.no_camera)
            append(reply, reply_size, "z");
        else
            camera_reply(s, cmd, reply, reply_size);
    } else {
        append(reply, reply_size, "z");
    }
    if (!s.opt.no_linefeed)
        append(reply, reply_size, "\n");
    return static_cast<int>(std::strlen(reply));
}

int standin_serve(standin& s, int fd, FILE* log, const volatile std::sig_atomic_t* stop)
{
    using clock = std::chrono::steady_clock;
    // Holds an unfinished command between reads, since one read may bring half a line or several
    // lines. buf holds only the bytes of the latest read.
    char line[256];
    size_t n = 0;
    char buf[512];
    char reply[1024];
    clock::time_point last = clock::now();
    while (!*stop) {
        pollfd p = {fd, POLLIN, 0};
        // The timeout bounds how long a stop request can go unnoticed when no data comes.
        int ready = ::poll(&p, 1, 200);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (ready == 0)
            continue;
        if (p.revents & (POLLERR | POLLNVAL))
            return -1;
        ssize_t got = ::read(fd, buf, sizeof buf);
        if (got <= 0) {
            // A pseudo-terminal can report EIO while no client has it open, so this is waited out
            // rather than treated as the end. The short sleep keeps the loop from spinning,
            // because poll may return at once in that state.
            if (got < 0 && errno != EINTR && errno != EAGAIN && errno != EIO)
                return -1;
            // No client on the other side yet, or it has just gone.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        for (ssize_t i = 0; i < got; ++i) {
            char c = buf[i];
            if (c != '\r' && c != '\n') {
                // Characters beyond 255 are dropped up to the end of the line, and the shortened
                // command is then answered as usual.
                if (n + 1 < sizeof line)
                    line[n++] = c;
                continue;
            }
            // Either character ends a command, so the line feed of a CR LF pair arrives with
            // nothing collected and is skipped instead of being answered as an empty command.
            if (n == 0)
                continue;
            line[n] = '\0';
            n = 0;
            if (log) {
                std::fprintf(log, "%s\n", line);
                std::fflush(log);
            }
            clock::time_point now = clock::now();
            double elapsed = std::chrono::duration<double, std::milli>(now - last).count();
            last = now;
            // Time passes before the command is carried out: the robot first moves at the old
            // speeds for the interval since the last command, and only then takes new ones. Sensor
            // requests therefore see the pose at the moment they arrive. A step of 0 means real
            // time.
            standin_advance(s, s.opt.step_ms > 0 ? s.opt.step_ms : elapsed);
            // A length of -1 stands for a command left unanswered, and nothing is written for it.
            int len = standin_answer(s, line, reply, sizeof reply);
            if (len > 0 && !write_all(fd, reply, static_cast<size_t>(len), stop))
                return *stop ? 0 : -1;
        }
    }
    return 0;
}
