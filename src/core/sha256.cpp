/*
 * Hashes a byte stream in 64-byte blocks and returns the digest as hex text. A caller runs begin,
 * then add as often as needed, then finish, all on one sha256_state that carries the chaining
 * words, the byte count and the partly filled block. How the input is split between add calls does
 * not change the digest. The one-shot and file forms run that same sequence, the file form in
 * chunks so that memory use stays fixed.
 */
#include "core/sha256.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const uint32_t k[64] = {0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
                        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
                        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
                        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
                        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
                        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
                        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
                        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must be 1 to 31: a shift by 32, as n = 0 would give, is undefined for a 32-bit value.
uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Folds the 64 bytes at p into h, so blocks must come in stream order.
void compress(uint32_t (&h)[8], const unsigned char* p)
{
    uint32_t w[64];
    // Words are assembled big-endian by shifts, so the host's byte order does not matter.
    for (int t = 0; t < 16; ++t)
        w[t] = uint32_t(p[4 * t]) << 24 | uint32_t(p[4 * t + 1]) << 16 | uint32_t(p[4 * t + 2]) << 8 | p[4 * t + 3];
    for (int t = 16; t < 64; ++t) {
        const uint32_t s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
        const uint32_t s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int t = 0; t < 64; ++t) {
        const uint32_t t1 = hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[t] + w[t];
        const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // The shift runs from hh down, each variable read before it is overwritten; e needs the
        // old d.
        hh = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += hh;
}

} // namespace

void sha256_begin(sha256_state& s)
{
    const uint32_t initial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::memcpy(s.h, initial, sizeof initial);
    s.length = 0;
    s.used = 0;
}

void sha256_add(sha256_state& s, const void* data, size_t size)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    s.length += size;
    while (size > 0) {
        // With 60 bytes held and 10 given, 4 complete the block, which is compressed, and 6 start
        // the next.
        const size_t n = size < 64 - s.used ? size : 64 - s.used;
        std::memcpy(s.block + s.used, p, n);
        s.used += n;
        p += n;
        size -= n;
        if (s.used == 64) {
            compress(s.h, s.block);
            s.used = 0;
        }
    }
}

std::string sha256_finish(sha256_state& s)
{
    // Taken before the padding, because sha256_add counts padding bytes in length too.
    const uint64_t bits = s.length * 8;
    const unsigned char one = 0x80, zero = 0;
    sha256_add(s, &one, 1);
    // A 3-byte message gets 0x80 and 52 zeros to reach 56; a 60-byte one runs on into a second
    // block.
    while (s.used != 56)
        sha256_add(s, &zero, 1);
    unsigned char tail[8];
    for (int i = 0; i < 8; ++i)
        tail[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    // These 8 bytes fill the block exactly, which triggers the last compress.
    sha256_add(s, tail, 8);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (uint32_t v : s.h)
        for (int shift = 28; shift >= 0; shift -= 4)
            hex += digits[(v >> shift) & 15];
    return hex;
}

std::string sha256_hex(const void* data, size_t size)
{
    sha256_state s;
    sha256_begin(s);
    sha256_add(s, data, size);
    return sha256_finish(s);
}

bool sha256_file(const char* path, std::string& digest, uint64_t& size)
{
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    sha256_state s;
    sha256_begin(s);
    unsigned char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        sha256_add(s, buffer, n);
    const bool failed = std::ferror(f) != 0;
    // Saved because fclose may change errno.
    const int errnum = errno;
    std::fclose(f);
    if (failed) {
        errno = errnum;
        return false;
    }
    // Read before sha256_finish, whose padding would enlarge it.
    size = s.length;
    digest = sha256_finish(s);
    return true;
}
