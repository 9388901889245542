// Hardening tests: a real program run as a child process with its
// standard input and output under the test's control, and the files and
// signals the bad-input and durability tests need.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

// How a child is started.
struct child_options {
    std::string program;            // absolute path of the binary
    std::string dir;                // its current directory
    std::string subdir;             // then entered one component at a time (may exceed PATH_MAX)
    std::string stdinFile;          // standard input from this file; empty: a pipe (child::in)
    std::string stdoutFile;         // standard output to this file; empty: a pipe (child::out)
    bool asNobody = false;          // drop to user nobody first, when started as root
    bool ignoreSigpipe = false;     // start with SIGPIPE ignored (else its default action)
};

struct child {
    pid_t pid = -1;
    int in = -1;   // write end of its standard input, when a pipe
    int out = -1;  // read end of its standard output, when a pipe
};

// How a child ended: exit status 0..255, or 1000 + the signal that killed it.
constexpr int KILLED_BY = 1000;

child start_child(const child_options &o);

// Writes all of bytes to the child's standard input; false when it is
// closed (the child has gone).
bool feed(const child &c, const std::string &bytes);

// Closes the child's standard input (the end of the stream) or output.
void close_input(child &c);
void close_output(child &c);

// Reads the child's standard output into *seen until it holds text (true)
// or the output ends or stays silent for 30 s (false).
bool read_until(const child &c, const std::string &text, std::string *seen);

// Reads the child's standard output to its end into *seen.
void read_rest(const child &c, std::string *seen);

// Waits for the child to end: its exit status, or KILLED_BY + signal.
int wait_child(child &c);

// Whether this process runs as root (permissions then do not apply to it).
bool running_as_root();

// The user id of nobody, or -1.
int nobody_uid();

// Makes dir/sub (sub relative, any length) by single components; returns
// false on failure. Removes such a tree (any depth) with remove_tree.
bool make_deep(const std::string &dir, const std::string &sub);
void remove_tree(const std::string &path);

// Writes text as name in dir/sub (sub of any length).
void write_deep(const std::string &dir, const std::string &sub, const std::string &name,
                const std::string &text);

// The content of name in dir/sub (sub of any length; "" when absent).
std::string read_deep(const std::string &dir, const std::string &sub, const std::string &name);

// The generator's output for scenario text with extra arguments.
std::string generate(const std::string &scenario, const std::string &args = "");

// Count of the occurrences of what in text.
int count_of(const std::string &text, const std::string &what);

// The console text as a terminal would leave it, line by line: each
// transient line (text stepped back over with backspaces) is dropped, and
// the bell removed.
std::vector<std::string> console_lines(const std::string &out);

// The lines of a log text; a last line without a newline is kept, marked
// by *lastWhole = false.
std::vector<std::string> log_lines(const std::string &log, bool *lastWhole = nullptr);
