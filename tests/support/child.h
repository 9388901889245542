// SPDX-License-Identifier: GPL-2.0-or-later
// Child processes for the tests: a function of the test binary (fresh
// module state, its own device and threads, ended by exit() as a program
// ends) or a real program, with its standard input, standard output,
// current directory and user under the test's control, and one way to
// say how it ended.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// Where a child's standard input comes from.
enum child_stdin {
    CHILD_NULL,        // /dev/null
    CHILD_FILE,        // a regular file holding `input` (removed once opened)
    CHILD_PIPE,        // a pipe holding `input`, then closed
    CHILD_PATH,        // the file named by `input`
    CHILD_OPEN_PIPE,   // a pipe the test writes with child_feed and ends with child_close_input
    CHILD_UNREADABLE,  // a file opened for writing only: every read fails
};

struct child_spec {
    std::function<int()> body;      // run in the child, which then exits with its result; or
    std::vector<std::string> argv;  // when body is empty: the program argv[0] (a path, or a name
                                    // looked up in PATH) and its arguments
    child_stdin in = CHILD_NULL;
    std::string input;              // the bytes, or for CHILD_PATH the file's path
    std::string outFile;            // standard output to this file; empty: a pipe (child::out)
    bool terminal = false;          // standard output a pseudo-terminal instead (read as child::out)
    std::string errFile;            // standard error to this file; empty: the test's
    std::string dir;                // current directory (of any length); empty: the test's
    std::vector<std::string> env;   // NAME=value settings added to its environment
    bool asNobody = false;          // drop to user nobody first, when started as root
    bool ignoreSigpipe = false;     // start with SIGPIPE ignored (else its default action)
};

struct child {
    pid_t pid = -1;
    int in = -1;       // write end of its standard input (CHILD_OPEN_PIPE)
    int out = -1;      // read end of its standard output, when a pipe
    pid_t writer = -1; // the process filling a CHILD_PIPE
};

// How a child ended: its exit status 0..255 (255 for exit(-1)), or
// CHILD_KILLED + the signal that ended it.
constexpr int CHILD_KILLED = 1000;

// Starts the child; aborts the test binary when the pipes or the process
// cannot be made. In the child, a set-up failure exits with 127.
child child_start(const child_spec *s);

// Writes all of bytes to the child's standard input; false when it is
// closed (the child has gone).
bool child_feed(const child *c, const std::string &bytes);

// Closes the child's standard input (the end of the stream) or output.
void child_close_input(child *c);
void child_close_output(child *c);

// Reads the child's standard output into *seen until it holds text (true)
// or the output ends or stays silent for 30 s (false).
bool child_read_until(const child *c, const std::string &text, std::string *seen);

// Reads the child's standard output to its end into *seen.
void child_read_rest(const child *c, std::string *seen);

// Closes its standard input, waits for the child to end and closes its
// output: the status as above.
int child_wait(child *c);

struct child_result {
    int status;       // as child_wait
    std::string out;  // everything it wrote to standard output (the pipe, terminal or outFile)
    std::string err;  // what it wrote to errFile, when given
};

// Starts the child, reads its output to the end and waits for it.
child_result child_run(const child_spec *s);

// A child running body in dir with its output to a pipe and nothing on
// its standard input: the usual run of a piece of a program.
child_result child_run_in(const std::string &dir, const std::function<int()> &body);

// The user id of nobody, or -1.
int child_nobody_uid();

// The signal generator's output for a scenario text, with arguments
// before the scenario ("-", standard input); fails the test when the
// generator does not exit with 0.
std::string generate(const std::string &scenario, const std::vector<std::string> &args = {});
