// SHA-256 of bytes and of files, for the record a run keeps of the files it
// wrote: a reader can tell a result file from one changed since.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct sha256_state {
    uint32_t h[8];
    uint64_t length = 0; // bytes hashed so far
    unsigned char block[64];
    size_t used = 0; // bytes of block filled
};

void sha256_begin(sha256_state& s);
void sha256_add(sha256_state& s, const void* data, size_t size);
// The digest as 64 lower-case hex digits; s is spent.
std::string sha256_finish(sha256_state& s);

std::string sha256_hex(const void* data, size_t size);

// The digest and size of a file's contents; false with errno set when it
// cannot be read.
bool sha256_file(const char* path, std::string& digest, uint64_t& size);
