// Console and log output of the tracker.
//
// A transient line leaves the cursor at its start, so whatever is written
// next overwrites it. The log is flushed after every call, so a line is in
// the file when the call returns, whatever happens to the process after;
// the console is flushed when the program waits for sound, so a line seen
// there is already in the log.
// A log that cannot be opened or written is reported once, naming the file
// and the reason, and the tracker goes on reporting on the console.
#include "pprint.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

FILE *logStream = nullptr;  // the log, open for appending, or none
const char *logName = "";   // its file name, for messages
int removemsg = 0;          // 1 while a transient line is showing

bool is_idle(const char *text)
{
    return std::strncmp(text, "ALO", 3) == 0 || std::strncmp(text, "REQ", 3) == 0 ||
           std::strncmp(text, "MIS", 3) == 0;
}

// Stops logging after a failed write, saying so once.
void log_stopped(int err)
{
    std::printf("Log file \"%s\" stopped: %s; reporting on the console only\n", logName,
                std::strerror(err));
    std::fclose(logStream);
    logStream = nullptr;
}

}  // namespace

int pprint_open_log(const char *name)
{
    logName = name;
    logStream = std::fopen(name, "a");
    if (!logStream) {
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
    } else {
        removemsg = 0;
        std::printf("%s\n", text);
        errno = 0;
        if (logStream && std::fprintf(logStream, "%s\n", text) < 0)
            log_stopped(errno ? errno : EIO);
    }
    errno = 0;
    if (logStream && std::fflush(logStream) != 0)
        log_stopped(errno ? errno : EIO);
}
