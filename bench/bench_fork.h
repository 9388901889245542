// SPDX-License-Identifier: GPL-2.0-or-later
// The sweeps' child processes: each runs a share of a sweep at once with
// the others and writes its results into a pipe the parent reads.
#pragma once
#include <sys/types.h>

#include <functional>

struct bench_child {
    pid_t pid;
    int out;  // read end of the pipe the child writes
};

// Starts a child that runs body with the write end of a pipe, then exits
// with body's result. False when no pipe could be made.
bool bench_fork(const std::function<int(int fd)> &body, bench_child *c);

// Closes the pipe and waits for the child to end.
void bench_wait(const bench_child *c);
