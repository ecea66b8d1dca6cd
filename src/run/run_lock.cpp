#include "run/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/messages.h"
#include "evo/experiment.h"

namespace {

const char dir_lock_name[] = ".lock";

void seed_lock_name(char (&name)[48], long long seed) { std::snprintf(name, sizeof name, ".lockS%lld", seed); }

// The process holding the lock on fd's file: the system's table of locks,
// else the number the holder wrote into the file; 0 when neither tells.
int holder_of(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return 0;
    int on_inode = 0;
    if (std::FILE* f = std::fopen("/proc/locks", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            char type[16];
            int pid = 0;
            unsigned maj = 0, min = 0;
            unsigned long long ino = 0;
            // "->" marks a process waiting for the lock, not holding it.
            if (std::strstr(line, "->") ||
                std::sscanf(line, "%*d: %15s %*s %*s %d %x:%x:%llu", type, &pid, &maj, &min, &ino) != 5)
                continue;
            if (std::strcmp(type, "FLOCK") != 0 || ino != st.st_ino || pid <= 0)
                continue;
            if (maj == major(st.st_dev) && min == minor(st.st_dev)) {
                on_inode = pid;
                break;
            }
            // Some file systems number their devices otherwise there.
            if (on_inode == 0)
                on_inode = pid;
        }
        std::fclose(f);
    }
    if (on_inode > 0)
        return on_inode;
    char text[32] = {};
    ssize_t n = pread(fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return 0;
    long pid = std::strtol(text, nullptr, 10);
    return pid > 0 && pid < 1L << 30 ? static_cast<int>(pid) : 0;
}

enum class take_result { taken, busy, failed };

// Opens name and locks it (LOCK_SH or LOCK_EX). A lock held by another run
// is tried again for half a second: a run that ends removes its files, and
// one starting at that moment must not take that for a run going on. A
// file removed by its last holder between the open and the lock is opened
// anew, so two runs never lock two files of one name.
take_result take(const char* name, int how, int& fd, int& errnum, int& holder)
{
    fd = -1;
    for (int attempt = 0; attempt < 50; ++attempt) {
        int f = open(name, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (f < 0 && errno == EACCES)
            f = open(name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (f < 0) {
            errnum = errno;
            return take_result::failed;
        }
        if (flock(f, how | LOCK_NB) != 0) {
            errnum = errno;
            if (errnum != EWOULDBLOCK && errnum != EINTR) {
                close(f);
                return take_result::failed;
            }
            if (errnum == EWOULDBLOCK && attempt >= 10) {
                holder = holder_of(f);
                close(f);
                return take_result::busy;
            }
            close(f);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        struct stat held, now;
        if (fstat(f, &held) == 0 && lstat(name, &now) == 0 && held.st_dev == now.st_dev && held.st_ino == now.st_ino) {
            fd = f;
            return take_result::taken;
        }
        close(f);
    }
    errnum = EAGAIN;
    return take_result::failed;
}

// The holder of a lock it has alone writes its process id into the file,
// for anyone who reads it.
void write_holder(int fd)
{
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%d\n", static_cast<int>(getpid()));
    if (ftruncate(fd, 0) == 0) {
        ssize_t ignored = pwrite(fd, text, static_cast<size_t>(n), 0);
        (void)ignored;
    }
}

// The last holder removes the file; one holding it shared is the last when
// it can have it alone.
void release(int& fd, const char* name, bool shared)
{
    if (fd < 0)
        return;
    if (!shared || flock(fd, LOCK_EX | LOCK_NB) == 0)
        unlink(name);
    close(fd);
    fd = -1;
}

// A file system without locks (some network mounts) keeps nothing apart:
// said once, and the run goes on as it would without the lock.
bool locks_unsupported(int errnum)
{
    return errnum == ENOLCK || errnum == EOPNOTSUPP || errnum == ENOSYS || errnum == EINVAL;
}

void refuse(const char* name, take_result r, int errnum, int holder, bool of_seed, long long seed)
{
    if (r == take_result::busy) {
        char who[48], text[300], detail[200];
        if (holder > 0)
            std::snprintf(who, sizeof who, "process %d", holder);
        else
            std::snprintf(who, sizeof who, "another process");
        if (of_seed)
            std::snprintf(text, sizeof text,
                          "another run is writing the files of seed %lld in this experiment directory (%s): two runs "
                          "would mix their result files",
                          seed, who);
        else
            std::snprintf(text, sizeof text,
                          "another run is using this experiment directory (%s): two runs would mix their result files",
                          who);
        std::snprintf(detail, sizeof detail, "%s: held by %s", name, who);
        show_warning(text, detail);
        return;
    }
    show_warning("cannot lock the experiment directory", system_detail(name, errnum).text);
}

} // namespace

const char* shared_replication_file(const experiment& ex, char* text, int text_size)
{
    const params& par = ex.par;
    if (par.saveerror <= 0)
        return nullptr;
    for (int p = 0; p < par.npops && p < max_pops; ++p) {
        if (ex.ar.pind[p].autoteach == 1) {
            std::snprintf(text, static_cast<size_t>(text_size), "%d.err", ex.ar.pind[p].popn);
            return text;
        }
    }
    return nullptr;
}

bool lock_run(run_lock& lock, const experiment& ex, int replication)
{
    lock = run_lock{};
    // A replication alone that writes a file without a seed ("<p>.err")
    // needs the directory to itself as a whole run does.
    char shared_file[32];
    const bool alone = replication >= 0 && !shared_replication_file(ex, shared_file, sizeof shared_file);
    const long long seed = static_cast<long long>(ex.par.seed) + (replication >= 0 ? replication : 0);
    int fd = -1, errnum = 0, holder = 0;
    take_result r = take(dir_lock_name, alone ? LOCK_SH : LOCK_EX, fd, errnum, holder);
    if (r == take_result::failed && locks_unsupported(errnum)) {
        show_warning("cannot lock the experiment directory: runs in it are not kept apart",
                     system_detail(dir_lock_name, errnum).text);
        lock.held = true;
        return true;
    }
    if (r != take_result::taken) {
        refuse(dir_lock_name, r, errnum, holder, false, 0);
        return false;
    }
    lock.dir_fd = fd;
    lock.shared = alone;
    if (!alone) {
        write_holder(fd);
        lock.held = true;
        return true;
    }
    char name[48];
    seed_lock_name(name, seed);
    r = take(name, LOCK_EX, fd, errnum, holder);
    if (r != take_result::taken) {
        release(lock.dir_fd, dir_lock_name, true);
        refuse(name, r, errnum, holder, true, seed);
        lock = run_lock{};
        return false;
    }
    write_holder(fd);
    lock.seed = seed;
    lock.seed_fd = fd;
    lock.held = true;
    return true;
}

bool run_lock_held(const run_lock& lock) { return lock.held; }

void unlock_run(run_lock& lock)
{
    if (lock.seed_fd >= 0) {
        char name[48];
        seed_lock_name(name, lock.seed);
        release(lock.seed_fd, name, false);
    }
    release(lock.dir_fd, dir_lock_name, lock.shared);
    lock = run_lock{};
}
