#include "engine/core/kvo_regular_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool KvoIsRegularFile(const char* path)
{
    struct stat info {};
    return path && ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

std::FILE* KvoOpenRegularFile(const char* path)
{
    if (!path)
        return nullptr;
    // Opening a FIFO for reading waits for a writer unless it is opened
    // without blocking; the test is then made on what was opened.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = ENOENT;
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file)
        ::close(fd);
    return file;
}
