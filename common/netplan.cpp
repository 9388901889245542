// SPDX-License-Identifier: GPL-2.0-or-later
// Channel plans: the channel-to-frequency rule and the profile keys that
// set it, read from the profile's text as last read, so that a profile
// made unreadable mid-run leaves the plans it gave.
#include "netplan.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "profile.h"

namespace {

std::string netplanFile;  // the profile last read, and its text
std::string netplanText;
int netplanError = 0;     // the read error last said on the console; 0: none

}  // namespace

double netplan_freq(const netplan *p, unsigned chan)
{
    return p->base + ((static_cast<double>(chan) + p->offset) - 2.0) * p->step;
}

int netplan_load(netplan *p, const char *section, const char *file)
{
    std::string text;
    const int readErr = profile_load(file, &text);
    const bool missing = readErr == ENOENT || readErr == ENOTDIR;  // no error: the defaults
    const int err = missing ? 0 : readErr;
    const bool kept = err != 0 && netplanFile == file && !netplanText.empty();
    if (err != 0 && err != netplanError)
        std::printf("Profile \"%s\" cannot be read: %s; %s\n", file,
                    err == EINVAL ? "not a regular file" : std::strerror(err),
                    kept ? "using the plans it held when last read" : "using the default plan");
    if (err == 0 && !missing && netplanError != 0)
        std::printf("Profile \"%s\" read again\n", file);
    netplanError = err;
    if (err == 0) {
        netplanFile = file;
        netplanText.swap(text);
    }
    const std::string &t = err == 0 || kept ? netplanText : text;
    p->base = profile_get_int(t.data(), t.size(), section, "BASE", 2290000) / 10000.0;
    p->offset = profile_get_int(t.data(), t.size(), section, "OFFSET", 2);
    p->step = profile_get_int(t.data(), t.size(), section, "STEP", 125) / 10000.0;
    p->control = profile_get_int(t.data(), t.size(), section, "CC", 2290000) / 10000.0;
    p->first = profile_get_int(t.data(), t.size(), section, "FIRST", 1);
    p->last = profile_get_int(t.data(), t.size(), section, "LAST", 1023);
    profile_get_string(t.data(), t.size(), section, "NAME", "Unknown network", p->name,
                       sizeof p->name);
    return err;
}

int netplan_load_system(netplan *p, uint16_t code, const char *file)
{
    char section[8];
    std::snprintf(section, sizeof section, "0x%4.4x", code);
    return netplan_load(p, section, file);
}

void netplan_cache_init(netplan_cache *c, const char *file)
{
    c->file = file;
    c->count = 0;
}

netplan *netplan_cache_get(netplan_cache *c, uint16_t code, bool reread)
{
    int i = 0;
    while (i < c->count && c->code[i] != code)
        i++;
    const bool known = i < c->count;
    if (!known) {
        if (c->count < NETPLAN_CACHE_SYSTEMS)
            c->count++;
        i = c->count - 1;
        c->code[i] = code;
    }
    if (!known || reread)
        netplan_load_system(&c->plan[i], code, c->file);
    return &c->plan[i];
}
