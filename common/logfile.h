// SPDX-License-Identifier: GPL-2.0-or-later
// An append-only log of whole lines: every line is in the file when the
// call returns, or not in it at all, and a log that failed (a full disk,
// an I/O error) goes on at its next line with a note of how many it
// missed. A log deleted or renamed while open (rm, logrotate's create
// method) is noticed at the next line and opened again by its name, as it
// is after SIGHUP. Messages about the log go to the console (standard
// output), and for a JSON log to standard error as well.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

// What the log's lines are, which decides how its note of missed lines
// is written.
enum logfile_format {
    LOGFILE_TEXT,  // lines of text: the note a line of text
    LOGFILE_JSON,  // one JSON object a line: the note an object too,
                   // {"missed":N,"since":"TIME","until":"TIME"}, N the lines
                   // missed, TIME (as logfile_time writes it) when the first
                   // and the last of them could not be written; the messages
                   // go to standard error too
};

struct logfile {
    int fd;                // the file, open for appending, or -1
    const char *name;      // its name, kept (not copied), for messages and reopening
    long missed;           // lines not written since the log failed
    dev_t dev = 0;         // the open file's device and inode, to tell it
    ino_t ino = 0;         // from the file now at name
    unsigned hangups = 0;  // SIGHUPs acted on
    bool stale = false;    // name gone and not opened again: writing to the old file
    logfile_format format = LOGFILE_TEXT;
    int64_t missedSince = 0, missedUntil = 0;  // wall clock (ms) of the first and last line missed
};

// Opens the file name for appending (created with mode 0666 less the
// umask), its lines of the given format. On failure says once which file
// could not be opened and why, and the log takes no lines. Returns 0 when
// open, -1 otherwise. From the first call on, SIGHUP no longer ends the
// program: it makes every open log open its name again at its next line.
int logfile_open(logfile *log, const char *name, logfile_format format = LOGFILE_TEXT);

// Makes SIGHUP count instead of ending the program, as logfile_open
// does, for a program that acts on it too: the SIGHUPs counted so far.
unsigned logfile_hangups();

// Appends text (null-terminated) and a newline to an open log with one
// write. First, when the file at the log's name is no longer the open one
// (deleted, or renamed and perhaps replaced) or a SIGHUP came, the name is
// opened again and the old file closed; a change of file is said once on
// the console. When the name cannot be opened again, the lines go on
// going to the old file, the console says why once, and the name is tried
// again at every line. A line the log cannot take is cut off the file
// again, reported on the console at the first failure, and counted; the
// log is tried again at every line, and the first line it takes after a
// failure follows a note of how many it missed (also shown on the
// console). Does nothing when the log is not open.
void logfile_line(logfile *log, const char *text);

// wallMs (ms since 1970) as ISO 8601 local time with milliseconds and the
// UTC offset, "2026-12-18T17:57:44.123+01:00", into out[0 .. cch), cch at
// least 32: the times of JSON logs.
void logfile_time(int64_t wallMs, char *out, size_t cch);
