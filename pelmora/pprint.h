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
// the console and to the log. The log and the console are flushed after
// every call.
void pprint(const char *text);
