#include "core/result_files.h"

std::FILE* open_result_file(const char* name, const char* mode)
{
    std::FILE* f = std::fopen(name, mode);
    if (f)
        std::setvbuf(f, nullptr, _IOFBF, 1 << 20);
    return f;
}

bool close_result_file(std::FILE* f)
{
    bool ok = std::fflush(f) == 0 && std::ferror(f) == 0;
    return std::fclose(f) == 0 && ok;
}
