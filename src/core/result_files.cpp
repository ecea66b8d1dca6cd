#include "core/result_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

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

namespace {

// The temporaries being written, by slot, for the signal handler: a slot's
// state is 0 free, 1 being filled, 2 holding a path to remove. Replications
// on threads each write their own genome files, hence several slots.
constexpr int temp_slots = 64;
constexpr int temp_path_size = 4096;
struct temp_slot {
    std::atomic<int> state{0};
    char path[temp_path_size];
};
temp_slot temp_table[temp_slots];

int register_temp(const std::string& path)
{
    if (path.size() >= temp_path_size)
        return -1;
    for (int s = 0; s < temp_slots; ++s) {
        int free_state = 0;
        if (temp_table[s].state.compare_exchange_strong(free_state, 1)) {
            std::memcpy(temp_table[s].path, path.c_str(), path.size() + 1);
            temp_table[s].state.store(2);
            return s;
        }
    }
    return -1;
}

void release_temp(int slot)
{
    if (slot >= 0)
        temp_table[slot].state.store(0);
}

// The mode a new file gets from the umask; read once, since reading it
// means setting it.
mode_t new_file_mode()
{
    static const mode_t mode = [] {
        mode_t mask = umask(022);
        umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

} // namespace

replacing_file::~replacing_file() { abandon_replacing(*this); }

std::FILE* begin_replacing(replacing_file& r, const char* target)
{
    abandon_replacing(r);
    r.target = target;
    const std::string name(target);
    const size_t slash = name.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    std::string pattern = dir + "." + base + ".XXXXXX";

    // The target's mode is kept; a new file gets the one the umask gives.
    struct stat st;
    const bool exists = stat(target, &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return nullptr;
    }
    const mode_t mode = exists && S_ISREG(st.st_mode) ? (st.st_mode & 07777) : new_file_mode();

    // mkstemp makes the name with O_CREAT | O_EXCL: nothing planted there is
    // followed.
    int fd = mkstemp(&pattern[0]);
    if (fd < 0)
        return nullptr;
    r.temp = pattern;
    r.slot = register_temp(r.temp);
    if (fchmod(fd, mode) != 0 || !(r.f = fdopen(fd, "w"))) {
        int why = errno;
        close(fd);
        abandon_replacing(r);
        errno = why;
        return nullptr;
    }
    std::setvbuf(r.f, nullptr, _IOFBF, 1 << 16);
    return r.f;
}

bool finish_replacing(replacing_file& r)
{
    if (!r.f) {
        errno = EBADF;
        return false;
    }
    bool ok = close_result_file(r.f);
    r.f = nullptr;
    int why = errno;
    if (ok && std::rename(r.temp.c_str(), r.target.c_str()) != 0) {
        ok = false;
        why = errno;
    }
    if (!ok) {
        abandon_replacing(r);
        errno = why;
        return false;
    }
    release_temp(r.slot);
    r.slot = -1;
    r.temp.clear();
    return true;
}

void abandon_replacing(replacing_file& r)
{
    int why = errno;
    if (r.f) {
        std::fclose(r.f);
        r.f = nullptr;
    }
    if (!r.temp.empty())
        unlink(r.temp.c_str());
    release_temp(r.slot);
    r.slot = -1;
    r.temp.clear();
    errno = why;
}

bool write_replacing(const char* path, const void* data, std::size_t size)
{
    replacing_file r;
    std::FILE* f = begin_replacing(r, path);
    if (!f)
        return false;
    if (size > 0 && std::fwrite(data, 1, size, f) != size) {
        abandon_replacing(r);
        return false;
    }
    return finish_replacing(r);
}

void remove_replacing_temporaries()
{
    for (temp_slot& s : temp_table)
        if (s.state.load() == 2)
            unlink(s.path);
}
