// Runs a piece of a test in a child process of its own, as a program on
// the capture ring runs: fresh module state, its own device and capture
// thread, ended by exit(). Standard input is /dev/null, a file or a pipe
// holding given bytes; standard output is captured.
#pragma once
#include <string>

// CHILD_UNREADABLE: a regular file opened for writing only, so that every
// read of standard input fails.
enum child_stdin { CHILD_DEVNULL, CHILD_FILE, CHILD_PIPE, CHILD_UNREADABLE };

struct child_result {
    int status;       // exit status (255 for exit(-1)), or 128 + signal
    std::string out;  // everything the child wrote to standard output
};

// Runs exit(body(arg)) in a child with standard input as `how` says
// (input: the bytes of the file or pipe; ignored for CHILD_DEVNULL).
child_result child_run(int (*body)(void *), void *arg, child_stdin how, const std::string &input);

// Writes bytes to a new file in the test's temporary directory and returns
// its path; name is its file name.
std::string child_temp_file(const char *name, const std::string &bytes);
