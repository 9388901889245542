// SPDX-License-Identifier: GPL-2.0-or-later
// The tracker's report output: idle traffic as a transient console line,
// every other text as a line on the console and in the log file.
#pragma once

// Opens the log file name for appending. On failure says once on the
// console which file could not be opened and why; reports then go to the
// console only. Returns 0 when the log is open, -1 otherwise.
int pprint_open_log(const char *name);

// Shows text (null-terminated, never used as a format). A text beginning
// with "ALO", "REQ" or "MIS" is idle traffic: shown and stepped back over
// with backspaces, or, when a transient line is showing, blanked instead;
// it never reaches the log. Any other text is written, with a newline, to
// the console and to the log; the line is in the log file when the call
// returns. A line the log cannot take is left out of it whole, reported
// on the console once per failure, and counted; the log is tried again at
// every line, and the first line it takes again follows a note of how many
// it missed.
void pprint(const char *text);
