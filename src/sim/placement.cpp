#include "sim/placement.h"

#include <cmath>

#include "core/random.h"
#include "sim/geometry.h"
#include "sim/motion.h"

namespace {

constexpr int spread_tries = 1000;
constexpr int round_sep = 150;    // between round obstacles and to small ones
constexpr double far_gap = 150.0; // a far start keeps this from every object

// A coordinate drawn uniformly in [margin, margin + range] (for range >= 0).
float draw_coord(uint32_t& rs, double range, double margin)
{
    return static_cast<float>(std::fabs(rand_sym(rs, range)) + margin);
}

// Smallest centre distance from (x, y) to the first n small round obstacles,
// starting from 9999.9.
double nearest_sround(const world& w, int n, float x, float y, double dmin)
{
    for (int k = 0; k < n; ++k) {
        double d = dist(x, y, w.srounds[k].x, w.srounds[k].y);
        if (d < dmin)
            dmin = d;
    }
    return dmin;
}

void scatter_srounds(arena& a)
{
    world& w = a.current_world();
    int ff = a.pind[0].ffunction;
    if (ff == 1)
        a.sround_margin = 50;
    else if (ff == 6)
        a.sround_margin = 100;

    // Target areas laid on the objects follow them.
    bool paired = w.nsrounds > 0 && w.nsrounds == w.nfoodzones && w.foodzones[0].x == w.srounds[0].x &&
                  w.foodzones[0].y == w.srounds[0].y;

    double m = a.sround_margin;
    for (int i = 0; i < w.nsrounds; ++i) {
        small_obstacle& s = w.srounds[i];
        if (a.sround_sep > 0) {
            // The separation gives way slowly when the arena is crowded.
            int r = a.sround_sep;
            for (int tries = 0; tries < spread_tries;) {
                ++tries;
                if (tries > 199 && tries % 10 == 0)
                    --r;
                s.x = draw_coord(a.rand_state, w.dimx - 2.0 * m, m);
                s.y = draw_coord(a.rand_state, w.dimy - 2.0 * m, m);
                s.carried = 0.0f;
                if (!(r > nearest_sround(w, i, s.x, s.y, 9999.9)))
                    break;
            }
        }
        if (paired) {
            w.foodzones[i].x = s.x;
            w.foodzones[i].y = s.y;
        }
    }
}

void scatter_rounds(arena& a)
{
    world& w = a.current_world();
    for (int i = 0; i < w.nrounds; ++i) {
        round_obstacle& o = w.rounds[i];
        int r = round_sep;
        for (int tries = 0; tries < spread_tries;) {
            ++tries;
            if (tries > 199 && tries % 10 == 0)
                --r;
            o.x = draw_coord(a.rand_state, w.dimx - 275.0, 132.0);
            o.y = draw_coord(a.rand_state, w.dimy - 275.0, 132.0);
            double dmin = 9999.9;
            for (int k = 0; k < i; ++k) {
                double d = dist(o.x, o.y, w.rounds[k].x, w.rounds[k].y);
                if (d < dmin)
                    dmin = d;
            }
            dmin = nearest_sround(w, w.nsrounds, o.x, o.y, dmin);
            if (!(r > dmin))
                break;
        }
    }
}

void scatter_tareas(arena& a)
{
    world& w = a.current_world();
    for (int i = 0; i < w.nfoodzones; ++i) {
        w.foodzones[i].x = draw_coord(a.rand_state, w.dimx - 55.0, 27.5);
        w.foodzones[i].y = draw_coord(a.rand_state, w.dimy - 55.0, 27.5);
    }
}

// A random pose 40 or more inside the arena: x, then y, then the heading.
void draw_pose(arena& a, individual& ind)
{
    const world& w = a.current_world();
    ind.x = draw_coord(a.rand_state, w.dimx - 80.0, 40.0);
    ind.y = draw_coord(a.rand_state, w.dimy - 80.0, 40.0);
    ind.dir = std::fabs(rand_sym(a.rand_state, 360.0));
}

bool near_any_object(const world& w, float x, float y)
{
    for (int k = 0; k < w.nsrounds; ++k)
        if (dist(x, y, w.srounds[k].x, w.srounds[k].y) < far_gap)
            return true;
    for (int k = 0; k < w.nrounds; ++k)
        if (dist(x, y, w.rounds[k].x, w.rounds[k].y) < far_gap)
            return true;
    for (int k = 0; k < w.nfoodzones; ++k)
        if (dist(x, y, w.foodzones[k].x, w.foodzones[k].y) < far_gap)
            return true;
    return false;
}

// A rectangle of random height for the fitness functions that need an
// arena of changing size.
void random_arena(arena& a, const params& par)
{
    world& w = a.current_world();
    int h = 150 + rand_int(a.rand_state, 300);
    // Function 4 gets an arena exactly twice as wide as high; any other
    // (that is 5) a width of 1.1 to 2.0 heights, which takes one more draw.
    int width;
    if (a.pind[0].ffunction == 4)
        width = 2 * h;
    else
        width = static_cast<int>((std::fabs(rand_sym(a.rand_state, 0.9)) + 1.1) * h);
    w.dimx = width;
    w.dimy = h;
    float fw = static_cast<float>(width), fh = static_cast<float>(h);
    w.walls[0] = {0.0f, 0.0f, fw, 0.0f};
    w.walls[1] = {fw, 0.0f, fw, fh};
    w.walls[2] = {0.0f, 0.0f, 0.0f, fh};
    w.walls[3] = {0.0f, fh, fw, fh};
    w.foodzones[1].x = fw - 30.0f;
    w.foodzones[1].y = fh - 15.0f;
    place_robot(a, 0, par);
}

} // namespace

void prepare_epoch(arena& a, const params& par)
{
    if (par.randsround == 1 && par.fixedstart == 0)
        scatter_srounds(a);
    if (par.randround == 1 && par.fixedstart == 0)
        scatter_rounds(a);
    if (par.randtareas == 1 && par.fixedstart == 0)
        scatter_tareas(a);

    int n = par.npops < max_pops ? par.npops : max_pops;
    for (int p = 0; p < n; ++p)
        place_robot(a, p, par);

    int ff = a.pind[0].ffunction;
    if ((ff == 4 || ff == 5) && par.npops == 1)
        random_arena(a, par);
}

void place_robot(arena& a, int p, const params& par)
{
    individual& ind = a.pind[p];
    const world& w = a.current_world();

    // Stored starting positions in turn, one per epoch.
    if (w.nstarts > 0) {
        int k = a.epoch % w.nstarts;
        if (k < 0)
            k += w.nstarts;
        const start_position& s = w.starts[k];
        ind.x = s.x;
        ind.y = s.y;
        ind.dir = s.dir;
        // Not wrapped: a stored 355 may become up to 365.
        if (par.fixedstart == 0)
            ind.dir = s.dir + rand_sym(a.rand_state, 10.0);
        return;
    }

    if (par.startonfood == 1) {
        ind.x = w.foodzones[0].x;
        ind.y = w.foodzones[0].y;
        ind.dir = rand_int(a.rand_state, 360);
        return;
    }

    // Face to face across the middle, population 1 on the left.
    if (par.startfrontal == 1) {
        if (ind.popn == 1) {
            ind.x = static_cast<float>(w.dimx * 0.25);
            ind.dir = 0.0;
        } else {
            ind.x = static_cast<float>(w.dimx * 0.25 * 3);
            ind.dir = 180.0;
        }
        ind.y = static_cast<float>(w.dimy * 0.5);
        if (par.fixedstart == 0)
            ind.dir += rand_int(a.rand_state, 10);
        return;
    }

    if (par.startfar == 1) {
        // The first pose is drawn and thrown away.
        draw_pose(a, ind);
        for (int tries = 1;; ++tries) {
            draw_pose(a, ind);
            if (tries >= 500)
                return;
            if (collides(a, ind.x, ind.y, par) == 0 && !near_any_object(w, ind.x, ind.y))
                return;
        }
    }

    for (int tries = 1;; ++tries) {
        draw_pose(a, ind);
        if (tries >= spread_tries || collides(a, ind.x, ind.y, par) == 0)
            return;
    }
}
