// The random generator shared by the simulator and the genetic code. A run
// repeats from its seed only if every draw is the same, in the same order;
// its state lives in the record of the evaluation that draws.
#pragma once

#include <cstdint>

// One draw of the linear congruential generator: 0..32767.
inline int rand_draw(uint32_t& rand_state)
{
    rand_state = rand_state * 214013u + 2531011u;
    return static_cast<int>((rand_state >> 16) & 32767u);
}

// A uniform value in [-x, +x] from one draw.
inline double rand_sym(uint32_t& rand_state, double x)
{
    int r = rand_draw(rand_state);
    return x - x * (r / 32767.0) * 2.0;
}

// One draw modulo n, n > 0.
inline int rand_int(uint32_t& rand_state, int n) { return rand_draw(rand_state) % n; }

// The state n draws later, in O(log n): the draw is the affine map
// x -> a x + c (mod 2^32), and n of them compose to one such map.
inline uint32_t rand_jump(uint32_t rand_state, uint64_t n)
{
    uint32_t a = 214013u, c = 2531011u; // the map of 1, 2, 4, ... draws
    uint32_t ja = 1u, jc = 0u;          // the map of the draws taken so far
    for (; n > 0; n >>= 1) {
        if (n & 1u) {
            ja = ja * a;
            jc = jc * a + c;
        }
        c = c * a + c;
        a = a * a;
    }
    return ja * rand_state + jc;
}
