// SPDX-License-Identifier: GPL-2.0-or-later
// Console and log output of the tracker.
//
// A transient line leaves the cursor at its start, so whatever is written
// next overwrites it. A logged line goes to the log file with one write
// (the file is opened for appending, so a log rotated by copying and
// truncating goes on at its new start), and is in the file when the call
// returns, whatever happens to the process after; the console is flushed
// when the program waits for sound, so a line seen there is already in the
// log.
// A log that cannot be opened is reported once, naming the file and the
// reason, and the tracker goes on reporting on the console. A line that
// cannot be written (a full disk, an I/O error) is taken out of the file
// again, so the log never holds part of a line; the failure is reported
// once, and every later line is tried again: the first one written after
// the failure is preceded in the log (and followed on the console) by a
// line saying how many lines the log missed.
#include "pprint.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

int logFd = -1;            // the log, open for appending, or none
const char *logName = "";  // its file name, for messages
long missed = 0;           // lines not written since the log failed
int removemsg = 0;         // 1 while a transient line is showing

bool is_idle(const char *text)
{
    return std::strncmp(text, "ALO", 3) == 0 || std::strncmp(text, "REQ", 3) == 0 ||
           std::strncmp(text, "MIS", 3) == 0;
}

// Appends the len bytes at line to the log whole, or not at all. Returns
// 0 when written, else the error number (the bytes written before the
// error are cut off the file again).
int write_whole(const char *line, size_t len)
{
    size_t done = 0;
    while (done < len) {
        const ssize_t n = write(logFd, line + done, len - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        const int err = n < 0 ? errno : EIO;
        if (done > 0) {
            const off_t end = lseek(logFd, 0, SEEK_CUR);
            const off_t start = end - static_cast<off_t>(done);
            if (start >= 0 && ftruncate(logFd, start) != 0)
                std::printf("Log file \"%s\" holds part of a line: %s\n", logName,
                            std::strerror(errno));
        }
        return err;
    }
    return 0;
}

// Writes text and a newline to the log, in one piece with the note of the
// lines it missed when it failed before.
void log_line(const char *text)
{
    static std::string line;  // kept, so that its storage is reused
    char note[160] = "";
    line.clear();
    if (missed > 0) {
        std::snprintf(note, sizeof note,
                      "Log file \"%s\" written again; report lines missing from it: %ld", logName,
                      missed);
        line.append(note).append("\n");
    }
    line.append(text).append("\n");
    const int err = write_whole(line.data(), line.size());
    if (err == 0) {
        if (missed > 0)
            std::printf("%s\n", note);
        missed = 0;
        return;
    }
    if (missed == 0)
        std::printf("Log file \"%s\" cannot be written: %s; reporting on the console, "
                    "trying the log again at every report\n",
                    logName, std::strerror(err));
    missed++;
}

}  // namespace

int pprint_open_log(const char *name)
{
    logName = name;
    logFd = open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (logFd < 0) {
        std::printf("Cannot open log file \"%s\": %s; reporting on the console only\n", name,
                    std::strerror(errno));
        std::fflush(stdout);
        return -1;
    }
    return 0;
}

void pprint(const char *text)
{
    if (is_idle(text)) {
        if (removemsg == 0) {
            const int n = std::printf("%s       ", text);
            for (int i = 0; i < n; i++)
                std::printf("%c", 8);
            removemsg = 1;
        } else {
            std::printf("          ");
            for (int i = 0; i < 10; i++)
                std::printf("%c", 8);
            removemsg = 0;
        }
        return;
    }
    removemsg = 0;
    std::printf("%s\n", text);
    if (logFd >= 0)
        log_line(text);
}
