// SPDX-License-Identifier: GPL-2.0-or-later
// Child processes joined to the parent by a pipe.
#include "bench_fork.h"

#include <sys/wait.h>
#include <unistd.h>

bool bench_fork(const std::function<int(int fd)> &body, bench_child *c)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        _exit(body(fds[1]));
    }
    close(fds[1]);
    *c = {pid, fds[0]};
    return true;
}

void bench_wait(const bench_child *c)
{
    close(c->out);
    waitpid(c->pid, nullptr, 0);
}
