#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/sha256.h"
#include "support/support.h"

// The examples of FIPS 180-4 (one block, two blocks, a million 'a'), the
// empty message, and the lengths around the padding's boundary, hashed
// whole and in uneven pieces.
TEST(sha256, digests_of_the_standard_examples)
{
    struct example {
        std::string message;
        const char* digest;
    };
    const example examples[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const example& e : examples) {
        EXPECT_EQ(sha256_hex(e.message.data(), e.message.size()), e.digest) << e.message.size() << " bytes";
        sha256_state s;
        sha256_begin(s);
        for (size_t at = 0, piece = 1; at < e.message.size(); at += piece, piece = piece * 3 % 97 + 1)
            sha256_add(s, e.message.data() + at, std::min(piece, e.message.size() - at));
        EXPECT_EQ(sha256_finish(s), e.digest) << e.message.size() << " bytes in pieces";
    }
}

TEST(sha256, a_file_is_hashed_as_its_bytes)
{
    scoped_temp_dir dir;
    // 55, 56 and 64 bytes: the length still fits the last block, just not,
    // and a whole block.
    for (size_t n : {55, 56, 63, 64, 65, 200000}) {
        std::string bytes(n, '\0');
        for (size_t i = 0; i < n; ++i)
            bytes[i] = static_cast<char>(i * 7 + 3);
        write_file("f", bytes);
        std::string digest;
        uint64_t size = 0;
        ASSERT_TRUE(sha256_file("f", digest, size));
        EXPECT_EQ(size, n);
        EXPECT_EQ(digest, sha256_hex(bytes.data(), bytes.size())) << n;
        const run_result r = run_program({"/usr/bin/sha256sum", "f"});
        EXPECT_EQ(r.out.substr(0, 64), digest) << n;
    }
    std::string digest;
    uint64_t size = 0;
    EXPECT_FALSE(sha256_file("missing", digest, size));
}
