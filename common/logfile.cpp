// SPDX-License-Identifier: GPL-2.0-or-later
// Whole-line append-only logs. The file is opened for appending, so a log
// rotated by copying and truncating goes on at its new start.
#include "logfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Appends the len bytes at line to the log whole, or not at all. Returns
// 0 when written, else the error number (the bytes written before the
// error are cut off the file again).
int logfile_write_whole(const logfile *log, const char *line, size_t len)
{
    size_t done = 0;
    while (done < len) {
        const ssize_t n = write(log->fd, line + done, len - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        const int err = n < 0 ? errno : EIO;
        if (done > 0) {
            const off_t end = lseek(log->fd, 0, SEEK_CUR);
            const off_t start = end - static_cast<off_t>(done);
            if (start >= 0 && ftruncate(log->fd, start) != 0)
                std::printf("Log file \"%s\" holds part of a line: %s\n", log->name,
                            std::strerror(errno));
        }
        return err;
    }
    return 0;
}

}  // namespace

int logfile_open(logfile *log, const char *name)
{
    log->name = name;
    log->missed = 0;
    log->fd = open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (log->fd < 0) {
        std::printf("Cannot open log file \"%s\": %s; reporting on the console only\n", name,
                    std::strerror(errno));
        std::fflush(stdout);
        return -1;
    }
    return 0;
}

void logfile_line(logfile *log, const char *text)
{
    if (log->fd < 0)
        return;
    static std::string line;  // kept, so that its storage is reused
    char note[160] = "";
    line.clear();
    if (log->missed > 0) {
        std::snprintf(note, sizeof note,
                      "Log file \"%s\" written again; report lines missing from it: %ld", log->name,
                      log->missed);
        line.append(note).append("\n");
    }
    line.append(text).append("\n");
    const int err = logfile_write_whole(log, line.data(), line.size());
    if (err == 0) {
        if (log->missed > 0)
            std::printf("%s\n", note);
        log->missed = 0;
        return;
    }
    if (log->missed == 0)
        std::printf("Log file \"%s\" cannot be written: %s; reporting on the console, "
                    "trying the log again at every report\n",
                    log->name, std::strerror(err));
    log->missed++;
}
