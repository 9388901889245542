// SPDX-License-Identifier: GPL-2.0-or-later
// Checks, memory files and command lines for the fuzz targets.
#include "fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

void fuzz_check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "%s: check failed: %s\n", program_invocation_short_name, what);
        std::abort();
    }
}

void fuzz_memfile(int *fd, const char *name, const uint8_t *data, size_t size)
{
    if (*fd < 0) {
        *fd = memfd_create(name, 0);
        fuzz_check(*fd >= 0, "memfd_create");
    }
    fuzz_check(ftruncate(*fd, 0) == 0, "ftruncate");
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(*fd, data + done, size - done, off_t(done));
        fuzz_check(n > 0, "pwrite");
        done += size_t(n);
    }
    fuzz_check(lseek(*fd, 0, SEEK_SET) == 0, "lseek");
}

std::vector<std::string> fuzz_args(const char *prog, const uint8_t *data, size_t size,
                                   size_t maxArgs)
{
    std::vector<std::string> args = {prog};
    std::string cur;
    for (size_t i = 0; i < size && args.size() <= maxArgs; i++) {
        if (data[i] == 0) {
            args.push_back(cur);
            cur.clear();
        } else {
            cur += char(data[i]);
        }
    }
    if (args.size() <= maxArgs && (size == 0 || data[size - 1] != 0))
        args.push_back(cur);
    return args;
}

void fuzz_check_message(const char *msg)
{
    fuzz_check(msg[0] != 0, "a message when refused");
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(msg); *p; p++)
        fuzz_check(*p >= 0x20 && *p != 0x7F, "no control byte in the message");
}
