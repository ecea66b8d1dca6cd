#include "sim/motion.h"

#include <cmath>
#include <cstring>

#include "net/individual.h"
#include "core/random.h"
#include "sim/geometry.h"

namespace {

constexpr float reach_ahead = 72.5f; // gripper's reach point from the centre
constexpr float base_ahead = 42.5f;  // gripper's base line from the centre
constexpr float base_half = 35.0f;   // half width of the base line
constexpr float finger_length = 35.0f;

// Speed step of one wheel output: v x steps rounded half down, less the
// middle step. scale is 10 (fitness function 10, steps -5..5) or 20.
int speed_step(float out, int scale)
{
    double v = out;
    // Bounded (NaN to the lowest) so the truncation is defined; beyond these the step clamps anyway.
    if (!(v >= -2.0))
        v = -2.0;
    if (v > 3.0)
        v = 3.0;
    int l = static_cast<int>(v * scale);
    if (v * (scale * 10) - l * 10 > 5.0)
        l += 1;
    l -= scale / 2;
    // Outputs outside [0, 1] are clamped to the motor table's -12..12.
    if (l < -12)
        l = -12;
    if (l > 12)
        l = 12;
    return l;
}

// The point of a wall nearest in the simple sense the sensors use: the
// coordinate itself when it lies within the wall's span, else the wall's
// first end on that axis; the square of the distance to it.
double wall_gap_square(const wall_segment& w, float x, float y)
{
    float px = (w.x1 <= x && x <= w.x2) ? x : w.x1;
    float py = (w.y1 <= y && y <= w.y2) ? y : w.y1;
    return dist_square(x, y, px, py);
}

bool reach_near_wall(const world& w, float tx, float ty)
{
    const double far = beyond_square(40.0, 0.0);
    for (int k = 0; k < w.nwalls; ++k) {
        const double s = wall_gap_square(w.walls[k], tx, ty);
        if (s <= far && std::sqrt(s) < 40.0)
            return true;
    }
    return false;
}

// The cosine and sine of heading dir for population p, from the arena's
// cache when it holds that heading.
const heading_trig& heading_of(arena& a, int p, double dir)
{
    heading_trig& trig = a.trig[p];
    if (!(trig.dir == dir)) {
        trig.dir = dir;
        trig.c = std::cos(deg2rad(dir));
        trig.s = std::sin(deg2rad(dir));
    }
    return trig;
}

} // namespace

void move_robot(arena& a, int p, float left, float right, const motor_table& motor)
{
    individual& ind = a.pind[p];
    ind.oldx = ind.x;
    ind.oldy = ind.y;
    ind.olddir = ind.dir;

    int scale = ind.ffunction == 10 ? 10 : 20;
    wheel_steps& st = a.steps[p];
    uint32_t lbits, rbits;
    std::memcpy(&lbits, &left, sizeof lbits);
    std::memcpy(&rbits, &right, sizeof rbits);
    if (!st.valid || st.scale != scale || st.left != lbits || st.right != rbits) {
        st.l = speed_step(left, scale);
        st.r = speed_step(right, scale);
        st.scale = scale;
        st.left = lbits;
        st.right = rbits;
        st.valid = true;
    }
    const int l = st.l;
    const int r = st.r;
    ind.speed_left = static_cast<float>(l);
    ind.speed_right = static_cast<float>(r);

    float g = motor.entry[l + 12][r + 12][0];
    float h = motor.entry[l + 12][r + 12][1] * 10.0f;

    // Both coordinates with the heading before the turn, as xproj and
    // yproj give them. A robot that drives straight or was put back keeps
    // its heading, and the same heading has the same cosine and sine.
    double heading = ind.dir;
    const heading_trig& trig = heading_of(a, p, heading);
    ind.x = static_cast<float>(ind.x + h * trig.c + 0.000001);
    ind.y = static_cast<float>(ind.y + h * trig.s + 0.000001);
    ind.dir = heading + g;
    if (ind.dir >= 360.0)
        ind.dir -= 360.0;
    if (ind.dir < 0.0)
        ind.dir += 360.0;
}

void undo_move(individual& ind)
{
    ind.x = ind.oldx;
    ind.y = ind.oldy;
    ind.dir = ind.olddir;
    ind.speed_left = 0.0f;
    ind.speed_right = 0.0f;
}

int collides(arena& a, float x, float y, const params& par)
{
    const world& w = a.current_world();
    // f is the nearest of the objects that may be nearer than the robot's
    // radius; the others are skipped without a root. The result and the
    // contact with the other robot are decided exactly as with the nearest
    // of all: whenever that one is below the radius, it is among these.
    double f = 9999.0;

    const double wall_far = beyond_square(robot_radius, 0.0);
    for (int k = 0; k < w.nwalls; ++k) {
        double s = wall_gap_square(w.walls[k], x, y);
        if (s > wall_far)
            continue;
        double d = std::sqrt(s);
        if (d < f)
            f = d;
    }
    const double round_far = w.nrounds > 0 ? beyond_square(robot_radius, w.round_radius) : 0.0;
    for (int k = 0; k < w.nrounds; ++k) {
        double s = dist_square(x, y, w.rounds[k].x, w.rounds[k].y);
        if (s > round_far)
            continue;
        double d = std::sqrt(s) - w.round_radius;
        if (d < f)
            f = d;
    }
    const double sround_far = w.nsrounds > 0 ? beyond_square(robot_radius, w.sround_radius) : 0.0;
    for (int k = 0; k < w.nsrounds; ++k) {
        if (w.srounds[k].carried != 0.0f)
            continue;
        double s = dist_square(x, y, w.srounds[k].x, w.srounds[k].y);
        if (s > sround_far)
            continue;
        double d = std::sqrt(s) - w.sround_radius;
        if (d < f)
            f = d;
    }
    // The robot's own record is the one at (x, y); the other is an obstacle.
    if (par.npops > 1) {
        int n = par.npops < max_pops ? par.npops : max_pops;
        for (int q = 0; q < n; ++q) {
            const individual& o = a.pind[q];
            if (o.x == x && o.y == y)
                continue;
            double d = dist(x, y, o.x, o.y) - robot_radius;
            if (d < f) {
                f = d;
                if (f < robot_radius)
                    a.touched = 1;
            }
        }
    }
    return f < robot_radius ? 1 : 0;
}

finger_gaps finger_distances(const individual& ind, const small_obstacle& s)
{
    float px = ind.x, py = ind.y;
    double dir = ind.dir;

    // Middle of the base line, and the points beside the robot's centre.
    float t0x = xproj(px, base_ahead, dir);
    float t0y = yproj(py, base_ahead, dir);
    double ldir = dir + 90.0;
    if (ldir > 359.0)
        ldir -= 360.0;
    double rdir = dir - 90.0;
    if (rdir < 0.0)
        rdir += 360.0;
    float lbx = xproj(px, base_half, ldir);
    float lby = yproj(py, base_half, ldir);
    float rbx = xproj(px, base_half, rdir);
    float rby = yproj(py, base_half, rdir);

    // Ends of the base line.
    float ltx = static_cast<float>(lbx + (static_cast<double>(t0x) - px));
    float lty = static_cast<float>(lby + (static_cast<double>(t0y) - py));
    float rtx = static_cast<float>(rbx + (static_cast<double>(t0x) - px));
    float rty = static_cast<float>(rby + (static_cast<double>(t0y) - py));

    // Finger roots, 28 from the axis, and their tips.
    float ox = static_cast<float>((static_cast<double>(ltx) - rtx) * 0.4 * 0.25);
    float oy = static_cast<float>((static_cast<double>(lty) - rty) * 0.4 * 0.25);
    float l2x = static_cast<float>(static_cast<double>(ltx) - ox);
    float l2y = static_cast<float>(static_cast<double>(lty) - oy);
    float r2x = static_cast<float>(static_cast<double>(rtx) + ox);
    float r2y = static_cast<float>(static_cast<double>(rty) + oy);
    float l3x = xproj(l2x, finger_length, dir);
    float l3y = yproj(l2y, finger_length, dir);
    float r3x = xproj(r2x, finger_length, dir);
    float r3y = yproj(r2y, finger_length, dir);

    finger_gaps g;
    g.front = line_dist(s.x, s.y, ltx, lty, rtx, rty);
    g.left = line_dist(s.x, s.y, l2x, l2y, l3x, l3y);
    g.right = line_dist(s.x, s.y, r2x, r2y, r3x, r3y);
    return g;
}

float gripper_step(arena& a, int p, const params& par, const motor_table& motor)
{
    individual& ind = a.pind[p];
    world& w = a.current_world();

    float o2 = effective_output(ind, 2, &a.selmodule);
    float o3 = effective_output(ind, 3, &a.selmodule);
    float e = 0.0f;
    bool picked = false;

    // A rising pick-up command first backs the robot off by two steps.
    if (ind.old_pickup < 0.75f && o2 > 0.75f) {
        move_robot(a, p, 0.0f, 0.0f, motor);
        move_robot(a, p, 0.0f, 0.0f, motor);
    }

    // The reach point as xproj and yproj give it. Its heading is the one
    // the movement steps after this start from: the trigonometry is shared
    // through the cache, and left there only when those steps will use it,
    // so the cache ends the cycle as the steps alone leave it.
    float tx, ty;
    if (par.timelap > 0) {
        const heading_trig& trig = heading_of(a, p, ind.dir);
        tx = static_cast<float>(ind.x + static_cast<double>(reach_ahead) * trig.c + 0.000001);
        ty = static_cast<float>(ind.y + static_cast<double>(reach_ahead) * trig.s + 0.000001);
    } else {
        tx = xproj(ind.x, reach_ahead, ind.dir);
        ty = yproj(ind.y, reach_ahead, ind.dir);
    }
    // Whether the reach is near a wall depends on neither object: asked
    // once, when first needed (-1: not yet).
    int near_wall = -1;

    // The objects' distances matter only to a robot that carries nothing
    // and closes its gripper (above 0.5). Otherwise an object on the ground
    // can only fail by the reach near a wall, with the pick-up at 0.75 or
    // more: the first such object decides it for all.
    const bool grasping = ind.carrying == 0 && o2 > 0.5f;
    const int nsrounds = grasping || o2 >= 0.75f ? w.nsrounds : 0;
    if (!grasping) {
        for (int i = 0; i < nsrounds; ++i)
            if (w.srounds[i].carried == 0.0f) {
                if (reach_near_wall(w, tx, ty))
                    return e - 1.0f;
                break;
            }
    }

    // Every test below on the distance from the reach point asks for less
    // than 50: an object plainly farther (no root needed) can only fail by
    // the reach near a wall.
    const double grasp_far = beyond_square(50.0, 0.0);
    for (int i = 0; grasping && i < nsrounds; ++i) {
        small_obstacle& s = w.srounds[i];
        if (s.carried != 0.0f)
            continue;
        const double sq = dist_square(tx, ty, s.x, s.y);
        if (sq > grasp_far) {
            if (o2 >= 0.75f) {
                if (near_wall < 0)
                    near_wall = reach_near_wall(w, tx, ty) ? 1 : 0;
                if (near_wall == 1)
                    return e - 1.0f;
            }
            continue;
        }
        double dt = std::sqrt(sq);
        int fail = 0;

        if (ind.carrying == 0) {
            // Closing on an object that is not in the grasp zone.
            if (o2 > 0.5f && ind.old_pickup > 0.5f && dt > 20.0 && dt < 50.0)
                fail = 1;
            // The object touches the base line or a finger, or lies outside
            // the fingers.
            if (o2 > 0.75f && ind.old_pickup < 0.75f && dt < 50.0) {
                finger_gaps g = finger_distances(ind, s);
                if (g.front < 12.5 || g.left < 12.5 || g.right < 12.5 || g.left > 40.0 || g.right > 40.0)
                    fail = 1;
            }
        }
        if (o2 >= 0.75f) {
            if (near_wall < 0)
                near_wall = reach_near_wall(w, tx, ty) ? 1 : 0;
            if (near_wall == 1)
                fail = 2;
        }
        if (fail != 0)
            return e - 1.0f;

        if (ind.carrying == 0 && dt < 50.0 && o2 > 0.75f) {
            e += 1.0f;
            ind.carrying = 1;
            picked = true;
            w.grip_x = s.x;
            w.grip_y = s.y;
            if (par.targetreappears == 1) {
                // The target jumps away instead of being taken, until it no
                // longer blocks the robot.
                w.grip_event = 2.0f;
                s.x += static_cast<float>(rand_int(a.rand_state, 100) - 50);
                s.y += static_cast<float>(rand_int(a.rand_state, 100) - 50);
                int moves = 0;
                while (collides(a, ind.x, ind.y, par) == 1 && moves < 100) {
                    s.x += static_cast<float>(rand_int(a.rand_state, 100) - 50);
                    s.y += static_cast<float>(rand_int(a.rand_state, 100) - 50);
                    ++moves;
                }
                w.drop_x = s.x;
                w.drop_y = s.y;
            } else {
                w.grip_event = 1.0f;
                s.carried = 1.0f;
            }
        }
    }

    if (ind.carrying == 1) {
        e += 1.0f;
        bool outside = tx > w.dimx + 20.0f || tx < -20.0f || ty > w.dimy + 20.0f || ty < -20.0f;
        if (o3 > 0.5f && !picked) {
            ind.carrying = 0;
            if (outside) {
                e += 10000.0f;
                w.grip_event = 3.0f;
                w.drop_x = tx;
                w.drop_y = ty;
            } else {
                bool near = false;
                for (int i = 0; i < w.nsrounds; ++i) {
                    const small_obstacle& s = w.srounds[i];
                    if (s.carried == 0.0f && dist(tx, ty, s.x, s.y) < 75.0) {
                        e = -1.0f;
                        near = true;
                    }
                }
                // Dropped onto another object: the carried one goes back to
                // where it was picked up.
                if (near && par.targetreappears == 0) {
                    for (int i = w.nsrounds - 1; i >= 0; --i) {
                        small_obstacle& s = w.srounds[i];
                        if (s.carried == 1.0f) {
                            s.carried = 0.0f;
                            w.grip_event = 3.0f;
                            w.drop_x = s.x;
                            w.drop_y = s.y;
                            break;
                        }
                    }
                }
            }
        }
    }

    ind.old_pickup = o2;
    return e;
}
