// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target: the profile reader. The fuzzer's bytes are a whole profile
// file. Look-ups of every pair of names are made in memory; those of the
// names the data holds also through a file holding the same bytes (both
// must agree) and into buffers of every small size (the value must fit,
// stay null-terminated and be a prefix of the full value).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "profile.h"

namespace {

int fileFd = -1;
char filePath[64];

// The file the file-reading look-ups read: a memory file, rewritten for
// every input.
void write_file(const uint8_t *data, size_t size)
{
    fuzz_memfile(&fileFd, "fuzz-profile", data, size);
    std::snprintf(filePath, sizeof filePath, "/proc/self/fd/%d", fileFd);
}

// Names worth looking up: those the programs use, the empty name, and the
// first section and key names the data holds (up to 32 bytes each).
std::vector<std::string> names_from(const char *data, size_t size, char open, char close)
{
    std::vector<std::string> out;
    const char *at = static_cast<const char *>(std::memchr(data, open, size));
    if (open == 0)
        at = data;
    else if (at)
        at++;
    if (!at)
        return out;
    std::string name;
    while (at < data + size && *at != close && *at != '\n' && *at != '\r' && *at != 0 &&
           name.size() < 32)
        name += *at++;
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.pop_back();
    while (!name.empty() && (name[0] == ' ' || name[0] == '\t'))
        name.erase(0, 1);
    out.push_back(name);
    return out;
}

void check_lookup(const char *data, size_t size, const char *section, const char *key,
                  bool thorough)
{
    const int32_t def = -7;
    const uint32_t n = profile_get_int(data, size, section, key, def);

    static char full[1 << 16];
    const char *sentinel = "\x01" "default";
    const uint32_t len = profile_get_string(data, size, section, key, sentinel, full, sizeof full);
    fuzz_check(len < sizeof full && full[len] == 0, "string fits its buffer");
    fuzz_check(std::strlen(full) == len, "no NUL inside a value");
    // Missing (or empty) when a second default comes back too: the data may
    // hold the first default's text itself.
    char other[16];
    profile_get_string(data, size, section, key, "\x02" "other", other, sizeof other);
    if (std::strcmp(full, sentinel) == 0 && std::strcmp(other, "\x02" "other") == 0)
        fuzz_check(n == uint32_t(def), "a missing or empty value gives the default number");
    if (!thorough)
        return;

    static char fromFile[1 << 16];
    const uint32_t fileLen =
        GetPrivateProfileStringA(section, key, sentinel, fromFile, sizeof fromFile, filePath);
    fuzz_check(fileLen == len && std::memcmp(fromFile, full, len + 1) == 0, "string: file and memory agree");
    fuzz_check(n == GetPrivateProfileIntA(section, key, def, filePath), "int: file and memory agree");

    for (uint32_t cap = 0; cap <= 9; cap++) {
        char small[16];
        std::memset(small, 0x5A, sizeof small);
        const uint32_t got = profile_get_string(data, size, section, key, sentinel, small, cap);
        if (cap == 0) {
            fuzz_check(got == 0 && small[0] == 0x5A, "size 0 writes nothing");
            continue;
        }
        fuzz_check(got < cap && small[got] == 0, "cut value fits and is terminated");
        fuzz_check(got == (len < cap - 1 ? len : cap - 1), "cut to size - 1");
        fuzz_check(std::memcmp(small, full, got) == 0, "cut value is a prefix of the full one");
        for (uint32_t i = cap; i < sizeof small; i++)
            fuzz_check(small[i] == 0x5A, "nothing written past the buffer");
    }
    fuzz_check(profile_get_string(data, size, section, key, sentinel, nullptr, 8) == 0,
          "a null buffer writes nothing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    // A copy of exactly size bytes, so that a read past the end is caught.
    std::vector<char> copy(bytes, bytes + size);
    const char *data = size ? copy.data() : nullptr;
    write_file(bytes, size);

    std::vector<std::string> sections = {"0xffff", "MPT1327", "0x7fff", ""};
    std::vector<std::string> keys = {"BASE", "NAME", "STEP", ""};
    if (size) {
        for (const std::string &s : names_from(data, size, '[', ']'))
            sections.push_back(s);
        for (const std::string &k : names_from(data, size, 0, '='))
            keys.push_back(k);
    }
    // Every pair in memory; through the file (which reads the whole file
    // for every look-up) and into small buffers only the last pair, the
    // names the data holds.
    for (size_t s = 0; s < sections.size(); s++)
        for (size_t k = 0; k < keys.size(); k++)
            check_lookup(data, size, sections[s].c_str(), keys[k].c_str(),
                         s + 1 == sections.size() && k + 1 == keys.size());
    fuzz_check(profile_get_int(data, size, nullptr, "BASE", 5) == 5, "null section gives the default");
    fuzz_check(profile_get_int(data, size, "0xffff", nullptr, 5) == 5, "null key gives the default");
    return 0;
}
