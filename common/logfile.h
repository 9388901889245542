// SPDX-License-Identifier: GPL-2.0-or-later
// An append-only log of whole lines: every line is in the file when the
// call returns, or not in it at all, and a log that failed (a full disk,
// an I/O error) goes on at its next line with a note of how many it
// missed. Messages about the log go to the console (standard output).
#pragma once

struct logfile {
    int fd;            // the file, open for appending, or -1
    const char *name;  // its name, kept (not copied), for messages
    long missed;       // lines not written since the log failed
};

// Opens the file name for appending (created with mode 0666 less the
// umask). On failure says once on the console which file could not be
// opened and why, and the log takes no lines. Returns 0 when open, -1
// otherwise.
int logfile_open(logfile *log, const char *name);

// Appends text (null-terminated) and a newline to an open log with one
// write. A line the log cannot take is cut off the file again, reported
// on the console at the first failure, and counted; the log is tried
// again at every line, and the first line it takes after a failure
// follows a line saying how many it missed (also shown on the console).
// Does nothing when the log is not open.
void logfile_line(logfile *log, const char *text);
