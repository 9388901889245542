// SPDX-License-Identifier: GPL-2.0-or-later
// Child processes of the tests: fork, then in the child its standard
// input and output, directory, user and signals, then the function or the
// program (execvp of an argv array: no shell).
#include "child.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "text.h"

namespace {

bool child_write_all(int fd, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

int child_open(const std::string &path, int flags)
{
    const int fd = open(path.c_str(), flags | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::perror(path.c_str());
        std::abort();
    }
    return fd;
}

// A new file holding bytes, opened with flags and already removed.
int child_temp_input(const std::string &bytes, int flags)
{
    std::string path = (std::filesystem::temp_directory_path() / "pelmora-stdin-XXXXXX").string();
    const int fd = mkstemp(path.data());
    if (fd < 0 || !child_write_all(fd, bytes))
        std::abort();
    close(fd);
    const int in = child_open(path, flags);
    unlink(path.c_str());
    return in;
}

// The read end of the child's standard input; *writeEnd is the pipe's
// other end when the test keeps it, *writer the process filling it.
int child_input(const child_spec *s, int *writeEnd, pid_t *writer)
{
    switch (s->in) {
    case CHILD_NULL:
        return child_open("/dev/null", O_RDONLY);
    case CHILD_FILE:
        return child_temp_input(s->input, O_RDONLY);
    case CHILD_UNREADABLE:
        return child_temp_input(s->input, O_WRONLY);
    case CHILD_PATH:
        return child_open(s->input, O_RDONLY);
    case CHILD_PIPE:
    case CHILD_OPEN_PIPE:
        break;
    }
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0)
        std::abort();
    if (s->in == CHILD_OPEN_PIPE) {
        *writeEnd = p[1];
        return p[0];
    }
    std::fflush(nullptr);
    *writer = fork();
    if (*writer < 0)
        std::abort();
    if (*writer == 0) {
        child_write_all(p[1], s->input);
        _exit(0);
    }
    close(p[1]);
    return p[0];
}

// Enters dir one component at a time, so that it may exceed PATH_MAX.
bool child_enter(const std::string &dir)
{
    if (dir[0] == '/' && chdir("/") != 0)
        return false;
    for (size_t at = 0, end; at < dir.size(); at = end + 1) {
        end = dir.find('/', at);
        if (end == std::string::npos)
            end = dir.size();
        if (end > at && chdir(dir.substr(at, end - at).c_str()) != 0)
            return false;
    }
    return true;
}

// Waits for the child's standard output and appends one read of it to
// *seen: false when the output has ended or stayed silent for 30 s.
bool child_read_more(const child *c, std::string *seen)
{
    for (;;) {
        pollfd p = {c->out, POLLIN, 0};
        const int ready = poll(&p, 1, 30000);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            return false;  // nothing for 30 s: no more is coming
        char buf[65536];
        const ssize_t n = read(c->out, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        seen->append(buf, size_t(n));
        return true;
    }
}

[[noreturn]] void child_fails(const char *what)
{
    std::fprintf(stderr, "child set-up failed: %s: %s\n", what, std::strerror(errno));
    _exit(127);
}

// In the child: standard input and output (the test's ends closed: a
// function child runs on without exec), directory, user, signals, then
// the function or the program.
[[noreturn]] void child_become(const child_spec *s, const child *c, int in, int out)
{
    if (dup2(in, 0) < 0 || dup2(out, 1) < 0)
        child_fails("dup2");
    if (!s->errFile.empty()) {
        const int err = open(s->errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err < 0 || dup2(err, 2) < 0)
            child_fails("standard error");
        close(err);
    }
    for (int fd : {c->in, c->out, in, out})
        if (fd > 1)
            close(fd);
    if (!s->dir.empty() && !child_enter(s->dir))
        child_fails("chdir");
    for (const std::string &e : s->env)
        if (putenv(const_cast<char *>(e.c_str())) != 0)
            child_fails("putenv");
    if (s->asNobody && geteuid() == 0) {
        const int uid = child_nobody_uid();
        if (uid < 0 || setgroups(0, nullptr) != 0 || setgid(gid_t(uid)) != 0 || setuid(uid_t(uid)) != 0)
            child_fails("setuid nobody");
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    std::signal(SIGPIPE, s->ignoreSigpipe ? SIG_IGN : SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    if (s->body)
        std::exit(s->body());
    std::vector<char *> argv;
    for (const std::string &a : s->argv)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    child_fails("exec");
}

}  // namespace

// Under ThreadSanitizer every process sleeps a second at exit (so that
// late races show); a tenth is enough for the short children of these
// tests. Read by ThreadSanitizer only.
extern "C" const char *__tsan_default_options()
{
    return "atexit_sleep_ms=100";
}

child child_start(const child_spec *s)
{
    std::signal(SIGPIPE, SIG_IGN);  // a child gone: writes to it fail with EPIPE
    child c;
    const int in = child_input(s, &c.in, &c.writer);
    int out[2] = {-1, -1};
    if (s->terminal) {
        if (openpty(&out[0], &out[1], nullptr, nullptr, nullptr) != 0)
            std::abort();
    } else if (s->outFile.empty()) {
        if (pipe2(out, O_CLOEXEC) != 0)
            std::abort();
    } else {
        out[1] = child_open(s->outFile, O_WRONLY | O_CREAT | O_TRUNC);
    }
    std::fflush(nullptr);
    c.pid = fork();
    if (c.pid < 0)
        std::abort();
    c.out = out[0];
    if (c.pid == 0)
        child_become(s, &c, in, out[1]);
    close(in);
    close(out[1]);
    return c;
}

bool child_feed(const child *c, const std::string &bytes)
{
    return child_write_all(c->in, bytes);
}

void child_close_input(child *c)
{
    if (c->in >= 0)
        close(c->in);
    c->in = -1;
}

void child_close_output(child *c)
{
    if (c->out >= 0)
        close(c->out);
    c->out = -1;
}

bool child_read_until(const child *c, const std::string &text, std::string *seen)
{
    // What *seen held before is searched once; after each read, only the new
    // bytes and the few before them that an occurrence across the old end
    // can start in.
    size_t from = 0;
    while (seen->find(text, from) == std::string::npos) {
        const size_t before = seen->size();
        if (!child_read_more(c, seen))
            return false;
        from = before >= text.size() ? before - text.size() + 1 : 0;
    }
    return true;
}

void child_read_rest(const child *c, std::string *seen)
{
    while (child_read_more(c, seen)) {
    }
}

int child_wait(child *c)
{
    child_close_input(c);
    int status = 0;
    while (waitpid(c->pid, &status, 0) < 0 && errno == EINTR) {
    }
    child_close_output(c);
    c->pid = -1;
    if (c->writer > 0)
        waitpid(c->writer, nullptr, 0);
    c->writer = -1;
    return WIFSIGNALED(status) ? CHILD_KILLED + WTERMSIG(status) : WEXITSTATUS(status);
}

child_result child_run(const child_spec *s)
{
    child c = child_start(s);
    child_result r = {-1, "", ""};
    if (c.out >= 0)
        child_read_rest(&c, &r.out);  // a terminal's master reads fail once the child has gone
    r.status = child_wait(&c);
    if (!s->outFile.empty())
        r.out = slurp(s->outFile);
    if (!s->errFile.empty())
        r.err = slurp(s->errFile);
    return r;
}

child_result child_run_in(const std::string &dir, const std::function<int()> &body)
{
    child_spec s;
    s.body = body;
    s.dir = dir;
    return child_run(&s);
}

int child_nobody_uid()
{
    const passwd *p = getpwnam("nobody");
    return p ? int(p->pw_uid) : -1;
}

std::string generate(const std::string &scenario, const std::vector<std::string> &args)
{
    child_spec s;
    s.argv = {GENERATOR_BIN};
    s.argv.insert(s.argv.end(), args.begin(), args.end());
    s.argv.push_back("-");
    s.in = CHILD_PIPE;
    s.input = scenario;
    const child_result r = child_run(&s);
    EXPECT_EQ(r.status, 0) << "the generator failed on:\n" << scenario;
    return r.out;
}
