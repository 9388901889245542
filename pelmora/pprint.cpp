// SPDX-License-Identifier: GPL-2.0-or-later
// Console and log output of the tracker.
//
// A transient line leaves the cursor at its start, so whatever is written
// next overwrites it. A logged line is written to the console first, then
// to the log (common/logfile: whole lines, in the file when the call
// returns, a failure reported once and the lines missed counted); the
// console is flushed when the program waits for sound, so a line seen
// there is already in the log.
#include "pprint.h"

#include <cstdio>
#include <cstring>

#include "logfile.h"

namespace {

logfile trackerLog = {-1, "", 0};  // log.txt, once opened
int removemsg = 0;                 // 1 while a transient line is showing

bool is_idle(const char *text)
{
    return std::strncmp(text, "ALO", 3) == 0 || std::strncmp(text, "REQ", 3) == 0 ||
           std::strncmp(text, "MIS", 3) == 0;
}

}  // namespace

int pprint_open_log(const char *name)
{
    return logfile_open(&trackerLog, name);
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
    logfile_line(&trackerLog, text);
}
