/*
 * Opens files for reading through one helper that examines the descriptor it has just opened, so
 * the check and the later reads concern the same file even if the path changes meanwhile.
 */
#include "core/input_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// A descriptor of path, opened without waiting for a writer and kept only
// when it is a regular file; -1 with errno the reason otherwise.
int open_regular(const char* path)
{
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st = {};
    int reason = fstat(fd, &st) != 0 ? errno : 0;
    // open() with O_RDONLY succeeds on a directory, so only the mode tells it apart.
    if (reason == 0 && !S_ISREG(st.st_mode))
        reason = S_ISDIR(st.st_mode) ? EISDIR : not_regular_file;
    if (reason == 0) {
        int flags = fcntl(fd, F_GETFL);
        if (flags != -1)
            fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        return fd;
    }
    close(fd);
    // Set after close(), which may change errno itself.
    errno = reason;
    return -1;
}

} // namespace

const char* system_reason(int errnum)
{
    return errnum == not_regular_file ? "not a regular file" : std::strerror(errnum);
}

std::FILE* open_input_file(const char* path)
{
    int fd = open_regular(path);
    if (fd < 0)
        return nullptr;
    std::FILE* f = fdopen(fd, "r");
    // fdopen takes over fd only when it succeeds; after a failure fd must still be closed here.
    if (!f) {
        int reason = errno;
        close(fd);
        errno = reason;
    }
    return f;
}

bool input_file_readable(const char* path, int* errnum)
{
    int fd = open_regular(path);
    if (fd < 0) {
        if (errnum)
            *errnum = errno;
        return false;
    }
    close(fd);
    return true;
}
