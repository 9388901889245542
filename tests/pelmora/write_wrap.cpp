// SPDX-License-Identifier: GPL-2.0-or-later
// The write wrapper: a byte budget for every file but the standard ones.
#include "write_wrap.h"

#include <unistd.h>

#include <cerrno>

extern "C" ssize_t __real_write(int fd, const void *buf, size_t count);

namespace {

long left = -1;  // bytes the files may still take; negative: no limit
int failure = 0;

}  // namespace

void write_wrap_limit(long bytes, int err)
{
    left = bytes;
    failure = err;
}

extern "C" ssize_t __wrap_write(int fd, const void *buf, size_t count)
{
    if (fd <= 2 || left < 0)
        return __real_write(fd, buf, count);
    if (left == 0) {
        errno = failure;
        return -1;
    }
    const size_t n = count < static_cast<size_t>(left) ? count : static_cast<size_t>(left);
    const ssize_t written = __real_write(fd, buf, n);
    if (written > 0)
        left -= written;
    return written;
}
