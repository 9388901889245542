// SPDX-License-Identifier: GPL-2.0-or-later
// Profile (ini file) reading: the file functions read the whole file into
// memory and hand it to the in-memory parser, which finds a key's value by
// one pass over the lines. The format is described in profile.h.
#include "profile.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool profile_is_blank(char c)
{
    return c == ' ' || c == '\t';
}

bool profile_is_line_end(char c)
{
    return c == '\n' || c == '\r' || c == '\0';
}

// Narrows [*b, *e) to exclude blanks at both ends.
void profile_trim(const char **b, const char **e)
{
    while (*b < *e && profile_is_blank(**b))
        (*b)++;
    while (*e > *b && profile_is_blank((*e)[-1]))
        (*e)--;
}

unsigned char profile_lower(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

// True when [b, e) equals the null-terminated name, ignoring ASCII case.
bool profile_name_eq(const char *b, const char *e, const char *name)
{
    for (; b < e; b++, name++) {
        if (*name == '\0' || profile_lower(*b) != profile_lower(*name))
            return false;
    }
    return *name == '\0';
}

// Finds the value of key in the first section named section. On success
// sets *val and *len to the value without blanks and quotes and returns
// true; false when the section or key is missing or the value is empty.
bool profile_find(const char *data, size_t size, const char *section, const char *key,
                  const char **val, size_t *len)
{
    if (data == nullptr || section == nullptr || key == nullptr)
        return false;
    const char *p = data;
    const char *end = data + size;
    if (size >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
        p += 3;
    bool inSection = false;
    while (p < end) {
        const char *b = p;
        while (p < end && !profile_is_line_end(*p))
            p++;
        const char *e = p;
        if (p < end)
            p++;
        profile_trim(&b, &e);
        if (b == e || *b == ';' || *b == '#')
            continue;
        if (*b == '[') {
            if (inSection)
                return false;  // the first section of the name has ended
            const char *nb = b + 1;
            const char *close = static_cast<const char *>(std::memchr(nb, ']', e - nb));
            const char *ne = close ? close : e;
            profile_trim(&nb, &ne);
            inSection = profile_name_eq(nb, ne, section);
            continue;
        }
        if (!inSection)
            continue;
        const char *eq = static_cast<const char *>(std::memchr(b, '=', e - b));
        if (eq == nullptr)
            continue;
        const char *kb = b;
        const char *ke = eq;
        profile_trim(&kb, &ke);
        if (!profile_name_eq(kb, ke, key))
            continue;
        const char *vb = eq + 1;
        const char *ve = e;
        profile_trim(&vb, &ve);
        if (ve - vb >= 2 && (*vb == '"' || *vb == '\'') && ve[-1] == *vb) {
            vb++;
            ve--;
        }
        *val = vb;
        *len = static_cast<size_t>(ve - vb);
        return *len > 0;
    }
    return false;
}

// Value of the hexadecimal digit c, or -1 when c is none.
int profile_hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    const unsigned char l = profile_lower(c);
    if (l >= 'a' && l <= 'f')
        return l - 'a' + 10;
    return -1;
}

// Reads the number at the start of the len bytes at v (see profile_get_int).
uint32_t profile_parse_int(const char *v, size_t len)
{
    size_t i = 0;
    while (i < len && profile_is_blank(v[i]))
        i++;
    bool negative = false;
    if (i < len && (v[i] == '+' || v[i] == '-')) {
        negative = v[i] == '-';
        i++;
    }
    uint32_t n = 0;
    if (i + 2 < len && v[i] == '0' && (v[i + 1] == 'x' || v[i + 1] == 'X') &&
        profile_hex_digit(v[i + 2]) >= 0) {
        for (i += 2; i < len && profile_hex_digit(v[i]) >= 0; i++)
            n = n * 16u + static_cast<uint32_t>(profile_hex_digit(v[i]));
    } else {
        for (; i < len && v[i] >= '0' && v[i] <= '9'; i++)
            n = n * 10u + static_cast<uint32_t>(v[i] - '0');
    }
    return negative ? 0u - n : n;
}

// Copies len bytes at v into out (room for size bytes, size > 0), cut to
// size - 1 and null-terminated; returns the bytes copied.
uint32_t profile_copy(const char *v, size_t len, char *out, uint32_t size)
{
    const size_t n = len < size - 1 ? len : size - 1;
    std::memcpy(out, v, n);
    out[n] = '\0';
    return static_cast<uint32_t>(n);
}

// The current directory's absolute path into *path; false when it cannot
// be named.
bool profile_cwd(std::string *path)
{
    std::string buf(256, '\0');
    while (getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE)
            return false;
        buf.resize(buf.size() * 2);
    }
    buf.resize(std::strlen(buf.c_str()));
    if (buf.empty() || buf[0] != '/')
        return false;  // "(unreachable)..." from an old C library
    *path = buf;
    return true;
}

}  // namespace

std::string profile_path(const char *fileName)
{
    std::string path;
    if (!profile_cwd(&path))
        return fileName;
    if (path.back() != '/')
        path += '/';
    path += fileName;
    if (path.size() >= PATH_MAX)
        return fileName;  // the system would refuse to open it
    return path;
}

uint32_t profile_get_int(const char *data, size_t size, const char *section, const char *key,
                         int32_t def)
{
    const char *v;
    size_t len;
    if (!profile_find(data, size, section, key, &v, &len))
        return static_cast<uint32_t>(def);
    return profile_parse_int(v, len);
}

uint32_t profile_get_string(const char *data, size_t size, const char *section, const char *key,
                            const char *def, char *out, uint32_t size_out)
{
    if (out == nullptr || size_out == 0)
        return 0;
    const char *v;
    size_t len;
    if (!profile_find(data, size, section, key, &v, &len)) {
        v = def ? def : "";
        len = std::strlen(v);
    }
    return profile_copy(v, len, out, size_out);
}

int profile_load(const char *fileName, std::string *text)
{
    text->clear();
    if (fileName == nullptr)
        return ENOENT;
    const int fd = open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat st;
    int err = fstat(fd, &st) != 0 ? errno : 0;
    if (err == 0 && !S_ISREG(st.st_mode))
        err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    if (err != 0) {
        close(fd);
        return err;
    }
    const size_t chunk = 1 << 16;
    size_t used = 0;
    text->reserve(static_cast<size_t>(st.st_size) + 1);
    for (;;) {
        text->resize(used + chunk);
        const ssize_t n = read(fd, text->data() + used, chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            err = errno;
            used = 0;
            break;
        }
        if (n == 0)
            break;
        used += static_cast<size_t>(n);
    }
    text->resize(used);
    close(fd);
    return err;
}

uint32_t GetPrivateProfileIntA(const char *section, const char *key, int32_t def,
                               const char *fileName)
{
    std::string text;
    profile_load(fileName, &text);
    return profile_get_int(text.data(), text.size(), section, key, def);
}

uint32_t GetPrivateProfileStringA(const char *section, const char *key, const char *def,
                                  char *out, uint32_t size, const char *fileName)
{
    std::string text;
    profile_load(fileName, &text);
    return profile_get_string(text.data(), text.size(), section, key, def, out, size);
}
