// Child processes, deep directories and text helpers of the hardening tests.
#include "child.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace {

// Empty parts are dropped, so "a//b/" gives a and b, and "" gives none; a leading slash is lost
// too, which keeps each step relative.
std::vector<std::string> components(const std::string &sub)
{
    std::vector<std::string> out;
    std::stringstream s(sub);
    for (std::string part; std::getline(s, part, '/');)
        if (!part.empty())
            out.push_back(part);
    return out;
}

[[noreturn]] void child_fails(const char *what)
{
    std::fprintf(stderr, "child set-up failed: %s: %s\n", what, std::strerror(errno));
    // _exit skips the exit handlers and stdio buffers inherited from the parent; wait_child then
    // returns 127.
    _exit(127);
}

// In the child: directory, user, signals, then the program.
[[noreturn]] void become(const child_options &o, int in, int out)
{
    // The copies made by dup2 lack the close-on-exec flag, so 0 and 1 survive the exec while the
    // pipe ends behind them close.
    if (dup2(in, 0) < 0 || dup2(out, 1) < 0)
        child_fails("dup2");
    if (chdir(o.dir.c_str()) != 0)
        child_fails("chdir");
    // Each chdir is relative to the one before, so no single path reaches PATH_MAX. This comes
    // before the change of user, while root can still enter directories closed to nobody.
    for (const std::string &part : components(o.subdir))
        if (chdir(part.c_str()) != 0)
            child_fails("chdir (deep)");
    if (o.asNobody && geteuid() == 0) {
        const int uid = nobody_uid();
        // Groups go first and the user last: after setuid the process is no longer root and could
        // not change its groups.
        if (uid < 0 || setgroups(0, nullptr) != 0 || setgid(gid_t(uid)) != 0 || setuid(uid_t(uid)) != 0)
            child_fails("setuid nobody");
    }
    // A blocked or ignored signal stays so across exec, and start_child has set SIGPIPE to ignored
    // in the parent, so mask and actions are set afresh here.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    std::signal(SIGPIPE, o.ignoreSigpipe ? SIG_IGN : SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    execl(o.program.c_str(), o.program.c_str(), static_cast<char *>(nullptr));
    child_fails("exec");
}

int open_or_die(const std::string &path, int flags)
{
    const int fd = open(path.c_str(), flags | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::perror(path.c_str());
        std::abort();
    }
    return fd;
}

void remove_at(int parent, const char *name)
{
    // O_NOFOLLOW makes a symbolic link fail to open, so the link itself is unlinked below and its
    // target stays untouched; plain files take the same way.
    const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        unlinkat(parent, name, 0);
        return;
    }
    // Entries can be removed only from a directory with write and search permission, which a test
    // may have taken away.
    fchmod(fd, 0700);
    // From here the stream owns fd: closedir closes it, and close is right only when fdopendir
    // fails.
    DIR *d = fdopendir(fd);
    if (!d) {
        close(fd);
        return;
    }
    // All names are gathered before the first removal, because readdir need not give a consistent
    // listing of a directory that changes meanwhile.
    std::vector<std::string> names;
    while (const dirent *e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    for (const std::string &n : names)
        remove_at(dirfd(d), n.c_str());
    closedir(d);
    unlinkat(parent, name, AT_REMOVEDIR);
}

}  // namespace

child start_child(const child_options &o)
{
    std::signal(SIGPIPE, SIG_IGN);  // a child gone: writes to it fail with EPIPE
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    if (o.stdinFile.empty()) {
        // Without O_CLOEXEC the child would keep the write end of its own input and never see the
        // end of the stream.
        if (pipe2(in, O_CLOEXEC) != 0)
            std::abort();
    } else {
        in[0] = open_or_die(o.stdinFile, O_RDONLY);
    }
    if (o.stdoutFile.empty()) {
        if (pipe2(out, O_CLOEXEC) != 0)
            std::abort();
    } else {
        out[1] = open_or_die(o.stdoutFile, O_WRONLY | O_CREAT | O_TRUNC);
    }
    // Empties the stdio buffers so that the child's copy holds no pending text of the parent.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        std::abort();
    if (pid == 0)
        become(o, in[0], out[1]);
    // The parent must drop the child's ends: while it held out[1], reading would never meet the
    // end of the output, and while it held in[0], feed would get no EPIPE.
    close(in[0]);
    close(out[1]);
    return {pid, in[1], out[0]};
}

bool feed(const child &c, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the bytes, so done moves on by what was taken. It blocks
        // while the pipe is full, until the child reads.
        const ssize_t n = write(c.in, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

void close_input(child &c)
{
    if (c.in >= 0)
        close(c.in);
    // The -1 makes a second call harmless, so wait_child may follow a caller that has already
    // closed this end.
    c.in = -1;
}

void close_output(child &c)
{
    if (c.out >= 0)
        close(c.out);
    c.out = -1;
}

bool read_until(const child &c, const std::string &text, std::string *seen)
{
    // Text already in *seen counts, and is found without reading. Bytes that arrive after the text
    // stay in *seen for the next call.
    while (seen->find(text) == std::string::npos) {
        pollfd p = {c.out, POLLIN, 0};
        // The limit holds for each wait, not for the whole call: a child that keeps printing can
        // keep the loop going longer.
        const int ready = poll(&p, 1, 30000);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            return false;  // nothing for 30 s: the text is not coming
        char buf[4096];
        const ssize_t n = read(c.out, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        seen->append(buf, size_t(n));
    }
    return true;
}

void read_rest(const child &c, std::string *seen)
{
    // The text sought begins with a NUL byte, which console text does not hold, so the read goes
    // on to the end or to 30 s of silence.
    read_until(c, std::string(1, '\0') + "never", seen);
}

int wait_child(child &c)
{
    // A child that reads to the end of its input would otherwise never finish, and waitpid would
    // block. Output beyond what the pipe holds must be read before this call, for the same reason.
    close_input(c);
    int status = 0;
    while (waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
    }
    close_output(c);
    c.pid = -1;
    // SIGTERM, signal 15, gives 1015, which no exit status can equal.
    if (WIFSIGNALED(status))
        return KILLED_BY + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool running_as_root() { return geteuid() == 0; }

int nobody_uid()
{
    const passwd *p = getpwnam("nobody");
    return p ? int(p->pw_uid) : -1;
}

bool make_deep(const std::string &dir, const std::string &sub)
{
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const std::string &part : components(sub)) {
        if (fd < 0)
            return false;
        // The result is not looked at: a directory that already exists is fine, and any other
        // failure shows in the openat that follows.
        mkdirat(fd, part.c_str(), 0755);
        const int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = next;
    }
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

void remove_tree(const std::string &path)
{
    remove_at(AT_FDCWD, path.c_str());
}

namespace {

// The directory dir/sub opened, or -1.
int open_deep(const std::string &dir, const std::string &sub)
{
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const std::string &part : components(sub)) {
        // After a failure fd stays -1 through the remaining parts. An empty sub gives dir itself;
        // the caller closes the result.
        const int next = fd < 0 ? -1 : openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
            close(fd);
        fd = next;
    }
    return fd;
}

}  // namespace

void write_deep(const std::string &dir, const std::string &sub, const std::string &name,
                const std::string &text)
{
    const int fd = open_deep(dir, sub);
    const int file = fd < 0 ? -1 : openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0)
        close(fd);
    if (file < 0 || write(file, text.data(), text.size()) != ssize_t(text.size()))
        std::abort();
    close(file);
}

std::string read_deep(const std::string &dir, const std::string &sub, const std::string &name)
{
    const int fd = open_deep(dir, sub);
    const int file = fd < 0 ? -1 : openat(fd, name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
        close(fd);
    std::string text;
    char buf[65536];
    ssize_t n;
    while (file >= 0 && (n = read(file, buf, sizeof buf)) > 0)
        text.append(buf, size_t(n));
    if (file >= 0)
        close(file);
    return text;
}

std::string generate(const std::string &scenario, const std::string &args)
{
    std::string path = (std::filesystem::temp_directory_path() / "pelmora-scenario-XXXXXX").string();
    // mkstemp writes the chosen name over the X's, so path names the real file afterwards.
    const int fd = mkstemp(path.data());
    if (fd < 0 || write(fd, scenario.data(), scenario.size()) != ssize_t(scenario.size()))
        std::abort();
    close(fd);
    // args stands unquoted so that the shell splits it into separate arguments.
    const std::string command = std::string("'") + GENERATOR_BIN + "' " + args + " '" + path + "'";
    FILE *p = popen(command.c_str(), "r");
    std::string out;
    char buf[65536];
    size_t n;
    while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    // pclose waits for the generator to end, so the scenario file may be unlinked only after it.
    const int status = p ? pclose(p) : -1;
    unlink(path.c_str());
    if (status != 0) {
        std::fprintf(stderr, "generator failed: %s\n", command.c_str());
        std::abort();
    }
    return out;
}

int count_of(const std::string &text, const std::string &what)
{
    int n = 0;
    // The search resumes behind each match, so "aa" counts once in "aaa" and twice in "aaaa". An
    // empty what would never advance; callers must not pass one.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        n++;
    return n;
}

std::vector<std::string> console_lines(const std::string &out)
{
    std::vector<std::string> lines;
    std::string line;
    for (char ch : out) {
        if (ch == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (ch == '\b') {
            // The first backspace drops the whole line and the others find it empty: "ab\b\bcd\n"
            // gives "cd".
            line.clear();  // stepped back over to the line start: what follows overwrites it
        } else if (ch != '\a') {
            line += ch;
        }
    }
    // Text after the last newline is left out, so "a\nb" gives only "a".
    return lines;
}

std::vector<std::string> log_lines(const std::string &log, bool *lastWhole)
{
    std::vector<std::string> lines;
    std::stringstream s(log);
    for (std::string line; std::getline(s, line);)
        lines.push_back(line);
    // "a\nb" gives two lines and false, "a\n" one line and true; an empty log has no lines and
    // counts as whole.
    if (lastWhole)
        *lastWhole = log.empty() || log.back() == '\n';
    return lines;
}
