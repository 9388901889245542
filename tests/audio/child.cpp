// Child processes for the capture tests.
#include "child.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

namespace {

void child_write_all(int fd, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t r = write(fd, bytes.data() + done, bytes.size() - done);
        if (r <= 0)
            return;
        done += size_t(r);
    }
}

// The fd the child's standard input comes from (-1 on failure); *writer
// is the process that fills the pipe, or -1.
int child_input_fd(child_stdin how, const std::string &input, pid_t *writer)
{
    *writer = -1;
    if (how == CHILD_DEVNULL)
        return open("/dev/null", O_RDONLY);
    if (how == CHILD_FILE || how == CHILD_UNREADABLE) {
        const std::string path = child_temp_file("stdin.bin", input);
        const int fd = open(path.c_str(), how == CHILD_FILE ? O_RDONLY : O_WRONLY);
        unlink(path.c_str());
        return fd;
    }
    int p[2];
    if (pipe(p) != 0)
        return -1;
    std::fflush(nullptr);
    *writer = fork();
    if (*writer == 0) {
        close(p[0]);
        child_write_all(p[1], input);
        _exit(0);
    }
    close(p[1]);
    return p[0];
}

}  // namespace

// Under ThreadSanitizer every process sleeps a second at exit (so that
// late races show); a tenth is enough for the short children of these
// tests. Read by ThreadSanitizer only.
extern "C" const char *__tsan_default_options()
{
    return "atexit_sleep_ms=100";
}

std::string child_temp_file(const char *name, const std::string &bytes)
{
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("pelmora_audio_" + std::to_string(getpid()) + "_" + name))
                                 .string();
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
        child_write_all(fd, bytes);
        close(fd);
    }
    return path;
}

child_result child_run(int (*body)(void *), void *arg, child_stdin how, const std::string &input)
{
    child_result res = {-1, ""};
    pid_t writer;
    const int in = child_input_fd(how, input, &writer);
    int out[2];
    if (in < 0 || pipe(out) != 0) {
        ADD_FAILURE() << "cannot set up the child's standard input and output";
        return res;
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        dup2(in, 0);
        dup2(out[1], 1);
        close(in);
        close(out[1]);
        std::exit(body(arg));
    }
    close(in);
    close(out[1]);
    char buf[65536];
    ssize_t r;
    while ((r = read(out[0], buf, sizeof buf)) > 0)
        res.out.append(buf, size_t(r));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    res.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (writer > 0)
        waitpid(writer, nullptr, 0);
    return res;
}
