// The part every fuzz program shares: a private working directory, made
// once and removed at exit, and one input through one reader in it.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "readers.h"

namespace fuzz {

inline std::string& work_dir()
{
    static std::string dir;
    return dir;
}

inline void remove_work_dir()
{
    std::error_code ignored;
    if (!work_dir().empty())
        std::filesystem::remove_all(work_dir(), ignored);
}

// The readers take names relative to the working directory, so each input
// is read in a directory of the program's own; the directory the program
// was started in is restored after it, for libFuzzer's own relative paths.
inline void make_work_dir()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarsimel-fuzz-XXXXXX";
    if (!mkdtemp(&pattern[0])) {
        std::perror("tarsimel fuzz: working directory");
        std::abort();
    }
    work_dir() = pattern;
    std::atexit(remove_work_dir);
}

inline int fuzz_one(void (*read)(const uint8_t*, size_t), const uint8_t* data, size_t size)
{
    static int start_dir = -1;
    if (work_dir().empty()) {
        make_work_dir();
        start_dir = open(".", O_RDONLY | O_DIRECTORY);
    }
    if (chdir(work_dir().c_str()) != 0) {
        std::perror("tarsimel fuzz: working directory");
        std::abort();
    }
    run_reader(read, data, size);
    if (start_dir >= 0 && fchdir(start_dir) != 0)
        std::perror("tarsimel fuzz: start directory");
    return 0;
}

} // namespace fuzz

// The entry point of the target for one read function of readers.h.
#define TARSIMEL_FUZZ_TARGET(reader)                                                                                   \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)                                            \
    {                                                                                                                  \
        return fuzz::fuzz_one(fuzz::reader, data, size);                                                               \
    }
