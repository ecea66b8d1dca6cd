#include "sim/sensors.h"

#include <cmath>

#include "core/random.h"
#include "sim/geometry.h"
#include "sim/inputs.h"

namespace {

constexpr int light_radius = 27;             // the light lookups use the whole-number radius
constexpr double table_scale = 0.0009765625; // raw readings are 0..1023
constexpr int view_pixels = 320;
constexpr double view_factor = 0.888; // degrees to pixels, as the camera was calibrated

// A count from a record is used as an index bound; never past the list.
inline int clamp_count(int n, int capacity) { return n < 0 ? 0 : (n > capacity ? capacity : n); }

inline float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Pixel of the camera view for a degree. Degrees in their usual range map
// below 320 directly; anything else (an odd heading or field of view) is
// wrapped first so the view is never indexed outside.
inline int view_pixel(double deg)
{
    int px = static_cast<int>(deg * view_factor);
    if (px < 0 || px >= view_pixels) {
        px = static_cast<int>(wrap_angle(deg) * view_factor);
        if (px < 0 || px >= view_pixels)
            px = 0;
    }
    return px;
}

// The row arrays a lookup may read: all 30 of an allocated table.
inline int usable_distances(const sample_table& t)
{
    int n = static_cast<int>(t.rows.size() / table_cells);
    return n < table_distances ? n : table_distances;
}

// Adds one row of 8 raw readings to the activations. Each sum is the same
// double expression rounded to float as one reading at a time; written over
// local copies so that the compiler does the 8 side by side.
inline void add_readings(float* __restrict act, const int* __restrict v)
{
    float sum[8];
    for (int k = 0; k < 8; ++k)
        sum[k] = static_cast<float>(act[k] + v[k] * table_scale);
    for (int k = 0; k < 8; ++k)
        act[k] = sum[k];
}

// Readings above 1 read 1 (a NaN stays as it is), branch-free.
inline void clamp_above(float* act)
{
    for (int k = 0; k < 8; ++k)
        act[k] = 1.0f < act[k] ? 1.0f : act[k];
}

inline double ir_range(const sample_table& t) { return t.initdist() + t.nturns() * t.interdist() + robot_radius; }

// Adds the readings of an object at edge distance d in orientation row r.
inline void ir_lookup(arena& a, individual& ind, const sample_table& table, int usable, double d, int r, int kind)
{
    double dd = d - robot_radius;
    if (dd < table.initdist())
        dd = table.initdist();
    // A table without a step has only its first distance.
    int t = table.interdist() > 0 ? static_cast<int>(dd - table.initdist()) / table.interdist() : 0;
    if (t >= usable)
        return;
    a.last_kind = kind;
    a.last_row = r;
    a.last_turn = t;
    add_readings(ind.ir, table.row(t) + r * 8);
}

inline void count_near(int& counter) { counter = counter == 0 ? 1 : 2; }

// True when a source at centre distance c can add light at all.
inline bool light_reaches(const sample_table& table, double c)
{
    return c <= table.initdist() + table.nturns() * table.interdist() + light_radius;
}

// Adds the ambient light of a source at centre distance c in orientation
// row row.
inline void light_lookup(individual& ind, const sample_table& table, int usable, double c, int row)
{
    if (!light_reaches(table, c))
        return;
    double dd = c - light_radius;
    if (dd < table.initdist())
        dd = table.initdist();
    int t = table.interdist() > 0 ? static_cast<int>(dd / table.interdist()) : 0;
    // The index does not subtract initdist, so it can pass the last sampled
    // distance; past the row arrays the source adds nothing.
    if (t >= usable)
        return;
    add_readings(ind.light_act, table.row(t) + row * 8);
}

inline void add_noise(float* act, uint32_t& rand_state, float noise)
{
    if (noise > 0.0f)
        for (int k = 0; k < 8; ++k)
            act[k] = clamp01(static_cast<float>(act[k] + rand_sym(rand_state, noise)));
}

// Paints one landmark onto the view along its arc, both ends included.
void paint_landmark(individual& ind, const landmark& lm)
{
    double start, span;
    if (!landmark_arc(ind.x, ind.y, lm, start, span))
        return; // no known outline
    const int from = static_cast<int>(start);
    const int to = static_cast<int>(start + span);
    for (int k = from; k <= to; ++k)
        ind.view[view_pixel(k >= 360 ? k - 360 : k)] = lm.colour;
}

// Five sector inputs: exactly one set when A falls in a sector.
inline void sector_inputs(float* in, float* camera_act, int lit)
{
    for (int i = 0; i < 5; ++i)
        in[i] = 0.0f;
    if (lit >= 0)
        in[lit] = 1.0f;
    for (int i = 0; i < 5; ++i)
        camera_act[i] = in[i];
}

inline int narrow_sector(double A)
{
    if ((A >= 0.0 && A < 3.0) || (A >= 357.0 && A < 360.0))
        return 2;
    if (A >= 3.0 && A < 10.0)
        return 1;
    if (A >= 10.0 && A < 18.0)
        return 0;
    if (A > 342.0 && A < 350.0)
        return 4;
    if (A >= 350.0 && A < 357.0)
        return 3;
    return -1;
}

inline int wide_sector(double A)
{
    if ((A >= 0.0 && A < 24.0) || (A >= 336.0 && A < 360.0))
        return 2;
    if (A >= 24.0 && A < 72.0)
        return 1;
    if (A >= 72.0 && A < 120.0)
        return 0;
    if (A > 240.0 && A < 288.0)
        return 4;
    if (A >= 288.0 && A < 336.0)
        return 3;
    return -1;
}

} // namespace

bool landmark_arc(float x, float y, const landmark& lm, double& start, double& span)
{
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    float p1x, p1y, p2x, p2y;
    if (lm.shape == 0.0f) {
        // the diameter seen across the line of sight
        double c = dist(x, y, lm.x, lm.y);
        double a0 = bearing(ix, iy, static_cast<int>(lm.x), static_cast<int>(lm.y), c);
        p1x = xproj(lm.x, lm.size, a0 + 90.0);
        p1y = yproj(lm.y, lm.size, a0 + 90.0);
        p2x = xproj(lm.x, lm.size, a0 + 270.0);
        p2y = yproj(lm.y, lm.size, a0 + 270.0);
    } else if (lm.shape == 1.0f) {
        p1x = lm.x - lm.size;
        p1y = lm.y;
        p2x = lm.x + lm.size;
        p2y = lm.y;
    } else if (lm.shape == 2.0f) {
        p1x = lm.x;
        p1y = lm.y - lm.size;
        p2x = lm.x;
        p2y = lm.y + lm.size;
    } else {
        return false;
    }
    double a1 = bearing(ix, iy, static_cast<int>(p1x), static_cast<int>(p1y), dist(x, y, p1x, p1y));
    double a2 = bearing(ix, iy, static_cast<int>(p2x), static_cast<int>(p2y), dist(x, y, p2x, p2y));
    double e12 = a2 - a1;
    if (e12 > 360.0)
        e12 -= 360.0;
    if (e12 < 0.0)
        e12 += 360.0;
    double e21 = a1 - a2;
    if (e21 > 360.0)
        e21 -= 360.0;
    if (e21 < 0.0)
        e21 += 360.0;
    if (e21 > e12) {
        start = a1;
        span = e12;
    } else {
        start = a2;
        span = e21;
    }
    return true;
}

void compute_sensors(arena& a, int p, const params& par, const sample_tables& tables)
{
    individual& ind = a.pind[p];
    world& w = a.current_world();
    const float x = ind.x, y = ind.y;
    const double dir = ind.dir;
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    const int npops = clamp_count(par.npops, max_pops);

    // 1. reset
    for (int k = 0; k < 8; ++k) {
        ind.ir[k] = 0.0f;
        ind.light_act[k] = 0.0f;
    }
    a.near_walls = a.near_rounds = a.near_srounds = a.near_robots = 0;
    a.last_kind = 0;
    a.last_carrying = ind.carrying;
    // A flag adds its inputs only when exactly 1, as the input layer was
    // counted, so the vector always matches layer_descp[0].
    input_writer out{a.inputs};

    // 2. walls, from the point of the wall level with the robot, or x1 / y1
    // (objects plainly out of range are passed over without a root)
    // (each kind's table constants only when there is one of the kind)
    const int nwalls = clamp_count(w.nwalls, max_objects);
    const double wall_range = nwalls > 0 ? ir_range(tables.wall) : 0.0;
    const double wall_far = nwalls > 0 ? beyond_square(wall_range, 0.0) : 0.0;
    const int wall_usable = nwalls > 0 ? usable_distances(tables.wall) : 0;
    for (int i = 0; i < nwalls; ++i) {
        const wall_segment& ws = w.walls[i];
        float px = (ws.x1 <= x && x <= ws.x2) ? x : ws.x1;
        float py = (ws.y1 <= y && y <= ws.y2) ? y : ws.y1;
        double s = dist_square(x, y, px, py);
        if (s > wall_far)
            continue;
        double d = std::sqrt(s);
        if (!(d < wall_range))
            continue;
        count_near(a.near_walls);
        double wb;
        if (px > x)
            wb = 0.0;
        else if (px < x)
            wb = 180.0;
        else
            wb = y <= py ? 90.0 : 270.0;
        ir_lookup(a, ind, tables.wall, wall_usable, d, orientation_row(wb, dir), 1);
    }

    // 3. round obstacles
    const int nrounds = clamp_count(w.nrounds, max_objects);
    const bool obst_used = nrounds > 0 || npops > 1;
    const double obst_range = obst_used ? ir_range(tables.obst) : 0.0;
    const double round_far = nrounds > 0 ? beyond_square(obst_range, w.round_radius) : 0.0;
    const int obst_usable = obst_used ? usable_distances(tables.obst) : 0;
    for (int i = 0; i < nrounds; ++i) {
        const round_obstacle& o = w.rounds[i];
        double s = dist_square(x, y, o.x, o.y);
        if (s > round_far)
            continue;
        double d = std::sqrt(s) - w.round_radius;
        if (!(d < obst_range))
            continue;
        count_near(a.near_rounds);
        int r = bearing_row(ix, iy, static_cast<int>(o.x), static_cast<int>(o.y), d + w.round_radius, dir);
        ir_lookup(a, ind, tables.obst, obst_usable, d, r, 2);
    }

    // 4. small round obstacles not in a gripper
    const int nsrounds = clamp_count(w.nsrounds, max_objects);
    const double sobst_range = nsrounds > 0 ? ir_range(tables.sobst) : 0.0;
    const double sround_far = nsrounds > 0 ? beyond_square(sobst_range, w.sround_radius) : 0.0;
    const int sobst_usable = nsrounds > 0 ? usable_distances(tables.sobst) : 0;
    for (int i = 0; i < nsrounds; ++i) {
        const small_obstacle& o = w.srounds[i];
        if (o.carried != 0.0f)
            continue;
        double s = dist_square(x, y, o.x, o.y);
        if (s > sround_far)
            continue;
        double d = std::sqrt(s) - w.sround_radius;
        if (!(d < sobst_range))
            continue;
        count_near(a.near_srounds);
        int r = bearing_row(ix, iy, static_cast<int>(o.x), static_cast<int>(o.y), d + w.sround_radius, dir);
        ir_lookup(a, ind, tables.sobst, sobst_usable, d, r, 3);
    }

    // 5. the other robot, a round obstacle of the robot's radius; the record
    // at this very position is this robot. Its distance and orientation
    // row are kept for the light it carries: nothing moves in between.
    // (a robot alone in its world is the one record: nothing to look at)
    double robot_dist[max_pops] = {};
    int robot_row[max_pops] = {};
    for (int q = npops == 1 && p == 0 ? 1 : 0; q < npops; ++q) {
        const individual& o = a.pind[q];
        if (o.x == x && o.y == y)
            continue;
        double c = dist(x, y, o.x, o.y);
        double d = c - robot_radius;
        const int r = bearing_row(ix, iy, static_cast<int>(o.x), static_cast<int>(o.y), c, dir);
        robot_dist[q] = c;
        robot_row[q] = r;
        a.opp_angle = r * 2;
        if (!(d < obst_range))
            continue;
        count_near(a.near_robots);
        ir_lookup(a, ind, tables.obst, obst_usable, d, r, 2);
    }

    // 6-8. clamp, noise, infrared inputs
    clamp_above(ind.ir);
    add_noise(ind.ir, a.rand_state, par.noise);
    put_infrared(out, ind);

    // 9-11. ambient light: the other robot carries a light, then the lights
    if (ind.lightsens == 1 || ind.lightfb == 1) {
        const int light_usable = usable_distances(tables.light);
        if (npops > 1 && ind.opponent == 1) {
            for (int q = 0; q < npops; ++q) {
                const individual& o = a.pind[q];
                if (o.x == x && o.y == y)
                    continue;
                light_lookup(ind, tables.light, light_usable, robot_dist[q], robot_row[q]);
            }
        }
        const int nlights = clamp_count(w.nlights, max_objects);
        for (int i = 0; i < nlights; ++i) {
            const light_source& l = w.lights[i];
            double c = dist(x, y, l.x, l.y);
            // the bearing only for a light in reach
            if (!light_reaches(tables.light, c))
                continue;
            int r = bearing_row(ix, iy, static_cast<int>(l.x), static_cast<int>(l.y), c, dir);
            light_lookup(ind, tables.light, light_usable, c, r);
        }
        clamp_above(ind.light_act);
        add_noise(ind.light_act, a.rand_state, par.noise);
    }
    put_light(out, ind);

    // 12. linear camera: paint the landmarks farthest first so nearer ones
    // cover them, then read the receptors relative to the heading
    if (ind.ncamera > 0) {
        for (int i = 0; i < view_pixels; ++i)
            ind.view[i] = 0.0f;
        const int nlandmarks = clamp_count(w.nlandmarks, max_objects);
        for (int i = 0; i < nlandmarks; ++i)
            w.landmarks[i].ldist = static_cast<float>(dist(x, y, w.landmarks[i].x, w.landmarks[i].y));
        for (int j = 0; j < nlandmarks; ++j) {
            int best = -1;
            float far = -1.0f;
            for (int i = 0; i < nlandmarks; ++i)
                if (w.landmarks[i].ldist > far) {
                    far = w.landmarks[i].ldist;
                    best = i;
                }
            if (best < 0)
                break;
            paint_landmark(ind, w.landmarks[best]);
            w.landmarks[best].ldist = -1.0f;
        }
        double sdeg = dir - ind.camangle * 0.5;
        if (sdeg < 0.0)
            sdeg += 360.0;
        if (sdeg > 359.0)
            sdeg -= 360.0;
        const int step = ind.camangle / ind.ncamera;
        for (int r = 0; r < ind.ncamera; ++r) {
            float v = ind.view[view_pixel(sdeg)];
            if (r < camera_receptors)
                ind.camera_act[r] = v;
            out.put(clamp01(v));
            sdeg += step;
            if (sdeg < 0.0)
                sdeg += 360.0;
            if (sdeg > 359.0)
                sdeg -= 360.0;
        }
    }

    // 13-14. five-sector cameras on the bearing of the other robot (or, for
    // fitness function 21, of the first target area in odd epochs)
    float sectors[5];
    if (ind.camera5 == 1) {
        sector_inputs(sectors, ind.camera_act, narrow_sector(a.opp_angle));
        for (int i = 0; i < 5; ++i)
            out.put(sectors[i]);
    }
    if (ind.camera5b == 1) {
        if (ind.ffunction == 21) {
            if (a.epoch % 2 == 1) {
                const target_area& f = w.foodzones[0];
                a.opp_angle =
                    bearing_row(ix, iy, static_cast<int>(f.x), static_cast<int>(f.y), dist(x, y, f.x, f.y), dir) * 2;
            } else {
                a.opp_angle = 180.0;
            }
        }
        sector_inputs(sectors, ind.camera_act, wide_sector(a.opp_angle));
        for (int i = 0; i < 5; ++i)
            out.put(sectors[i]);
    }

    // 15-17. gripper barrier, ground, battery
    if (ind.lightbarrier == 1)
        out.put(ind.carrying != 0 ? 1.0f : 0.0f);
    if (ind.ground == 1) {
        float g = in_foodzone(a, p, par) > 0 ? 1.0f : 0.0f;
        ind.ground_act = g;
        out.put(g);
    }
    if (ind.battery == 1)
        out.put(ind.energy);

    // 18-20. what the network did in the previous cycle
    put_recurrent(out, ind, ind.motmemory == 1, &a.selmodule);
    clear_rest(out, ind);
}
