// Test support: runs a piece of a program in a fresh child process, in a
// temporary directory of its own, with its console captured; and masks
// the time texts in captured output.
#pragma once
#include <functional>
#include <string>

struct fresh_result {
    int status;       // exit status of the child (-1 if it did not exit)
    std::string out;  // everything written to standard output
    std::string log;  // "log.txt" of the directory afterwards, if any
};

// A temporary directory, removed with its contents when destroyed.
struct temp_dir {
    std::string path;
    temp_dir();
    ~temp_dir();
    void write(const std::string &name, const std::string &text) const;
    std::string read(const std::string &name) const;
};

// Runs body in a child process whose current directory is dir and whose
// standard output goes to a file; body's globals start fresh every time.
fresh_result run_fresh(const temp_dir &dir, const std::function<void()> &body);

// Replaces every local time text ("Thu Dec 18 09:28:47 2026\n") by "<TIME>\n".
std::string mask_times(const std::string &text);

// Runs a program with arguments in dir, standard input from the file
// input (or /dev/null when empty); returns its exit status, standard
// output and the directory's log.txt.
fresh_result run_program(const temp_dir &dir, const std::string &program,
                         const std::string &input, const std::string &args = "");
