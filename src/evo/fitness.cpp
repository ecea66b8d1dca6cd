/*
 * Scores one cycle of a robot's evaluation by adding to its accumulated fitness, and afterwards
 * scales the total. The step functions choose the rule by ffunction and read the current cycle
 * from a.sweep. They also leave the scaling mode in a.fitnorm, which normalize_fitness reads, so a
 * step has to run before it. Crash flags gathered by note_pursuit_crash feed pursuit_step.
 */
#include "evo/fitness.h"

#include <cmath>

#include "sim/sensors.h"

namespace {

// The largest reading above 0, as the readings one by one would give it
// (a NaN never is): each of the 8 lanes keeps its own largest, branch-free,
// and the largest of a set does not depend on the order it is looked at in.
double largest_infrared(const individual& ind)
{
    float m[8];
    for (int k = 0; k < 8; ++k)
        m[k] = ind.ir[k] > 0.0f ? ind.ir[k] : 0.0f;
    // Folds the upper half onto the lower: lane 0 takes the larger of 0 and 4, then of 0 and 2,
    // and the last comparison sets it against lane 1.
    for (int k = 0; k < 4; ++k)
        m[k] = m[k + 4] > m[k] ? m[k + 4] : m[k];
    for (int k = 0; k < 2; ++k)
        m[k] = m[k + 2] > m[k] ? m[k + 2] : m[k];
    return m[1] > m[0] ? m[1] : m[0];
}

} // namespace

bool fitness_step(arena& a, int p, float gripper_result, const params& par)
{
    individual& ind = a.pind[p];
    const double sl = ind.speed_left;
    const double sr = ind.speed_right;
    const double v = std::fabs(0.1 * sl + 0.1 * sr) * 0.5;
    // The offsets of 10 cancel, leaving the root of 0.05 times the speed difference. Speeds 10 and
    // 10 give v 1 and delta 0; 10 and -10 give v 0 and delta 1.
    const double delta = std::sqrt(std::fabs(0.05 * (sl + 10.0) - 0.05 * (sr + 10.0)));
    const int c = a.sweep;
    const bool last_cycle = par.nsweeps - c == 1;
    bool end = false;

    switch (ind.ffunction) {
    case 1:
        a.fitnorm = 1;
        ind.fitness += (1.0 - largest_infrared(ind)) * (1.0 - delta) * v;
        break;
    case 2:
        a.fitnorm = 1;
        if (in_foodzone(a, p, par) > 0)
            ind.fitness += 1.0;
        break;
    case 3:
    case 4:
    case 5:
        a.fitnorm = 2;
        // Only the position in the last cycle counts, so an epoch adds at most 1.
        if (in_foodzone(a, p, par) > 0 && last_cycle)
            ind.fitness += 1.0;
        break;
    case 6:
        a.fitnorm = 0;
        ind.fitness += gripper_result;
        if (gripper_result >= 100.0f && par.nobreak == 0)
            end = true;
        break;
    case 7:
        a.fitnorm = 1;
        if (in_foodzone(a, p, par) > 0) {
            ind.energy = 1.0f;
        } else {
            ind.fitness += (1.0 - largest_infrared(ind)) * v;
            // Energy drains only outside the zone, so a full charge lasts about 100 cycles; a
            // refill cycle earns no fitness.
            ind.energy = static_cast<float>(ind.energy - 0.01);
        }
        if (ind.energy <= 0.0f) {
            ind.energy = 0.0f;
            end = true;
        }
        break;
    case 8:
        a.fitnorm = 2;
        if (in_foodzone(a, p, par) > 0) {
            // Earlier arrival pays more: with 100 sweeps, cycle 0 gives 100 and cycle 99 gives 1.
            ind.fitness += par.nsweeps - c;
            end = true;
        }
        break;
    case 9:
        if (in_foodzone(a, p, par) > 0) {
            ind.fitness += 1.0;
            end = true;
        }
        break;
    default:
        break;
    }
    return end;
}

void note_pursuit_crash(const arena& a, int p, pursuit_flags& flags)
{
    // Once the robots have touched, pursuit_step scores the contact, so no crash is recorded.
    if (a.touched)
        return;
    int f = a.pind[p].ffunction;
    if (f == 10 || f == 12)
        flags.pursuer_crash = true;
    if (f == 11)
        flags.evader_crash = true;
}

bool pursuit_step(arena& a, int p, const params& par, const pursuit_flags& flags)
{
    individual& ind = a.pind[p];
    if (ind.ffunction != 10 && ind.ffunction != 11)
        return false;
    const bool pursuer = ind.ffunction == 10;
    const int c = a.sweep;
    bool end = false;
    a.fitnorm = 2;
    if (a.touched) {
        end = true;
        if (pursuer)
            ind.fitness += 1.0;
    } else if (!pursuer && par.nsweeps - c == 1) {
        ind.fitness += 1.0;
    }
    // Leaving out the last cycle keeps an evader from earning this point on top of the survival
    // point above.
    if (par.stopcrash == 1 && !a.touched && c < par.nsweeps - 1) {
        if (pursuer && flags.evader_crash)
            ind.fitness += 1.0;
        if (!pursuer && flags.pursuer_crash)
            ind.fitness += 1.0;
    }
    return end;
}

double normalize_fitness(const arena& a, int p, const params& par)
{
    const double f = a.pind[p].fitness;
    // A lifetime without cycles keeps its fitness rather than becoming 0/0.
    const double cycles = static_cast<double>(par.nsweeps) * par.nepochs;
    // Fitness 50 over 5 epochs of 100 sweeps becomes 0.1 in mode 1 and 10 in mode 2.
    switch (a.fitnorm) {
    case 1:
        return cycles > 0.0 ? f / cycles : f;
    case 2:
        return par.nepochs > 0 ? f / par.nepochs : f;
    default:
        return f;
    }
}
