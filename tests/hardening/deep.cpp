// SPDX-License-Identifier: GPL-2.0-or-later
// Deep directories and text lines of the hardening tests.
#include "deep.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

// Splits sub for the openat walks below: "x//y/" gives x and y, and "" gives nothing, so those
// walks then stay in dir itself.
std::vector<std::string> components(const std::string &sub)
{
    std::vector<std::string> out;
    std::stringstream s(sub);
    for (std::string part; std::getline(s, part, '/');)
        if (!part.empty())
            out.push_back(part);
    return out;
}

void remove_at(int parent, const char *name)
{
    // Only a real directory opens here. A file or a symbolic link fails and is unlinked by name,
    // so removal never leaves the tree through a link.
    const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        unlinkat(parent, name, 0);
        return;
    }
    // Restores the owner's rights, since a directory set to 0555 would refuse the removal of its
    // entries.
    fchmod(fd, 0700);
    DIR *d = fdopendir(fd);
    if (!d) {
        close(fd);
        return;
    }
    std::vector<std::string> names;
    while (const dirent *e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    // Each level works by a single name relative to its open directory, so depth never lengthens a
    // path; the stream stays open until its entries are gone.
    for (const std::string &n : names)
        remove_at(dirfd(d), n.c_str());
    closedir(d);
    // The directory must be empty by now, as AT_REMOVEDIR removes no other.
    unlinkat(parent, name, AT_REMOVEDIR);
}

}  // namespace

bool make_deep(const std::string &dir, const std::string &sub)
{
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const std::string &part : components(sub)) {
        if (fd < 0)
            return false;
        mkdirat(fd, part.c_str(), 0755);
        // The next directory is opened before its parent is closed, so only one descriptor is held
        // between steps. This also reports a mkdirat that failed for a reason other than an
        // existing directory.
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
    // AT_FDCWD resolves a relative path from the current directory; an absolute path ignores it.
    remove_at(AT_FDCWD, path.c_str());
}

namespace {

// The directory dir/sub opened, or -1.
int open_deep(const std::string &dir, const std::string &sub)
{
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const std::string &part : components(sub)) {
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
    // The open file no longer needs its directory, so this can close before the write.
    if (fd >= 0)
        close(fd);
    // A missing directory, a failed open and a short write all abort, so a test never runs on a
    // partly written file.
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
    // With no file the loop is skipped and the result is "", the same as for an empty file.
    while (file >= 0 && (n = read(file, buf, sizeof buf)) > 0)
        text.append(buf, size_t(n));
    if (file >= 0)
        close(file);
    return text;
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
            // One backspace is enough to drop the line: "50%\b\b\bok\n" gives "ok".
            line.clear();  // stepped back over to the line start: what follows overwrites it
        } else if (ch != '\a') {
            line += ch;
        }
    }
    return lines;
}

std::vector<std::string> log_lines(const std::string &log, bool *lastWhole)
{
    std::vector<std::string> lines;
    std::stringstream s(log);
    for (std::string line; std::getline(s, line);)
        lines.push_back(line);
    // An empty log counts as whole, because no line was cut short.
    if (lastWhole)
        *lastWhole = log.empty() || log.back() == '\n';
    return lines;
}
