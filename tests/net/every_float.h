// A fast function checked against the library bit for bit on every float
// of [-limit, limit], spread over threads.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

// limit_bits: the bits of the positive limit, a float.
template <class Fast, class Want> void expect_library_float_on_every_float(uint32_t limit_bits, Fast fast, Want want)
{
    const int nthreads = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
    std::atomic<long> wrong{0};
    std::atomic<uint32_t> first_wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < nthreads; ++t)
        threads.emplace_back([&, t] {
            long bad = 0;
            for (uint32_t b = static_cast<uint32_t>(t); b <= limit_bits; b += static_cast<uint32_t>(nthreads))
                for (uint32_t sign : {0u, 0x80000000u}) {
                    float x;
                    const uint32_t bits = b | sign;
                    std::memcpy(&x, &bits, sizeof x);
                    const float expected = want(x);
                    const float got = fast(x);
                    if (std::memcmp(&expected, &got, sizeof expected) != 0) {
                        if (bad++ == 0)
                            first_wrong = bits;
                    }
                }
            wrong += bad;
        });
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0) << "first at bits 0x" << std::hex << first_wrong.load();
}
