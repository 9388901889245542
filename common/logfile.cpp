// SPDX-License-Identifier: GPL-2.0-or-later
// Whole-line append-only logs. The file is opened for appending, so a log
// rotated by copying and truncating goes on at its new start; one rotated
// by renaming (or deleted) is told from the file at its name by device
// and inode, one stat a line, and opened again.
#include "logfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// SIGHUPs received; the handler only counts them, and each log acts on a
// new count at its next line.
std::atomic<unsigned> logfileHangups{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "the SIGHUP handler needs it");

void logfile_on_hangup(int)
{
    logfileHangups.fetch_add(1, std::memory_order_relaxed);
}

// Makes SIGHUP count instead of ending the program (once per program).
void logfile_catch_hangup()
{
    static bool caught = false;
    if (caught)
        return;
    caught = true;
    struct sigaction sa = {};
    sa.sa_handler = logfile_on_hangup;
    sa.sa_flags = SA_RESTART;  // reads of the sound input go on
    sigemptyset(&sa.sa_mask);
    sigaction(SIGHUP, &sa, nullptr);
}

// True when standard error is the same open file as standard output (a
// terminal, a journal's socket, one file for both).
bool logfile_err_is_out()
{
    struct stat out, err;
    return fstat(1, &out) == 0 && fstat(2, &err) == 0 && out.st_dev == err.st_dev &&
           out.st_ino == err.st_ino;
}

// A message about the log, a line: on the console, and for a JSON log on
// standard error too (after the program's name), unless that is the
// console.
void logfile_say(const logfile *log, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

void logfile_say(const logfile *log, const char *fmt, ...)
{
    va_list ap, again;
    va_start(ap, fmt);
    va_copy(again, ap);
    std::vprintf(fmt, ap);
    std::putchar('\n');
    if (log->format == LOGFILE_JSON && !logfile_err_is_out()) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: ", program_invocation_short_name);
        std::vfprintf(stderr, fmt, again);
        std::fputc('\n', stderr);
    }
    va_end(again);
    va_end(ap);
}

int64_t logfile_wall_ms()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Opens name for appending into *fd and its identity into *st: 0, or the
// error number.
int logfile_open_name(const char *name, int *fd, struct stat *st)
{
    *fd = open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (*fd < 0)
        return errno;
    if (fstat(*fd, st) != 0) {
        const int err = errno;
        close(*fd);
        *fd = -1;
        return err;
    }
    return 0;
}

// True when the file at the log's name is not the open one: none there
// (deleted, or renamed away) or another (renamed, and a new one made).
// A name that cannot be looked up for another reason is left alone.
bool logfile_moved(const logfile *log)
{
    struct stat st;
    if (stat(log->name, &st) != 0)
        return errno == ENOENT || errno == ENOTDIR;
    return st.st_dev != log->dev || st.st_ino != log->ino;
}

// Opens the log's name again when its file has moved or a SIGHUP came,
// and closes the old file; says so when the file changed. When the name
// cannot be opened, the old file is kept (said once until it is opened).
void logfile_follow_name(logfile *log)
{
    const unsigned hangups = logfileHangups.load(std::memory_order_relaxed);
    const bool hup = hangups != log->hangups;
    log->hangups = hangups;
    const bool moved = logfile_moved(log);
    if (!hup && !moved)
        return;
    int fd;
    struct stat st;
    const int err = logfile_open_name(log->name, &fd, &st);
    if (err != 0) {
        if (!log->stale)
            logfile_say(log,
                        "Log file \"%s\" %scannot be opened again: %s; reports go to the old "
                        "file, trying the name again at every report",
                        log->name, moved ? "was deleted or renamed and " : "", std::strerror(err));
        log->stale = true;
        return;
    }
    if (st.st_dev != log->dev || st.st_ino != log->ino)
        logfile_say(log, "Log file \"%s\" was deleted or renamed; reports go to a new \"%s\"",
                    log->name, log->name);
    close(log->fd);
    log->fd = fd;
    log->dev = st.st_dev;
    log->ino = st.st_ino;
    log->stale = false;
}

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
                logfile_say(log, "Log file \"%s\" holds part of a line: %s", log->name,
                            std::strerror(errno));
        }
        return err;
    }
    return 0;
}

}  // namespace

unsigned logfile_hangups()
{
    logfile_catch_hangup();
    return logfileHangups.load(std::memory_order_relaxed);
}

int logfile_open(logfile *log, const char *name, logfile_format format)
{
    logfile_catch_hangup();
    log->name = name;
    log->format = format;
    log->missed = 0;
    log->hangups = logfileHangups.load(std::memory_order_relaxed);
    log->stale = false;
    struct stat st;
    const int err = logfile_open_name(name, &log->fd, &st);
    if (err != 0) {
        logfile_say(log, "Cannot open log file \"%s\": %s; reporting on the console only", name,
                    std::strerror(err));
        std::fflush(stdout);
        return -1;
    }
    log->dev = st.st_dev;
    log->ino = st.st_ino;
    return 0;
}

void logfile_line(logfile *log, const char *text)
{
    if (log->fd < 0)
        return;
    logfile_follow_name(log);
    static std::string line;  // kept, so that its storage is reused
    char note[160] = "";
    line.clear();
    if (log->missed > 0) {
        std::snprintf(note, sizeof note,
                      "Log file \"%s\" written again; report lines missing from it: %ld", log->name,
                      log->missed);
        if (log->format == LOGFILE_JSON) {
            char since[40], until[40], json[120];
            logfile_time(log->missedSince, since, sizeof since);
            logfile_time(log->missedUntil, until, sizeof until);
            std::snprintf(json, sizeof json, "{\"missed\":%ld,\"since\":\"%s\",\"until\":\"%s\"}",
                          log->missed, since, until);
            line.append(json).append("\n");
        } else {
            line.append(note).append("\n");
        }
    }
    line.append(text).append("\n");
    const int err = logfile_write_whole(log, line.data(), line.size());
    if (err == 0) {
        if (log->missed > 0)
            logfile_say(log, "%s", note);
        log->missed = 0;
        return;
    }
    log->missedUntil = logfile_wall_ms();
    if (log->missed == 0) {
        log->missedSince = log->missedUntil;
        logfile_say(log,
                    "Log file \"%s\" cannot be written: %s; reporting on the console, "
                    "trying the log again at every report",
                    log->name, std::strerror(err));
    }
    log->missed++;
}

void logfile_time(int64_t wallMs, char *out, size_t cch)
{
    const std::time_t secs = std::time_t(wallMs / 1000);
    std::tm tm;
    localtime_r(&secs, &tm);
    const long off = tm.tm_gmtoff / 60;
    std::snprintf(out, cch, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, int(wallMs % 1000),
                  off < 0 ? '-' : '+', (off < 0 ? -off : off) / 60, (off < 0 ? -off : off) % 60);
}
