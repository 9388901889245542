// SPDX-License-Identifier: GPL-2.0-or-later
// A network's channel plan, as a profile gives it: the frequency of the
// channel numbers a network's codewords carry, its control channel and its
// name; shared by the programs that show or tune frequencies. A network's
// section of the profile is named by its system identity code, and a
// cache keeps the plans of the networks a program has heard.
#pragma once
#include <cstdint>

struct netplan {
    double base;     // MHz: the frequency of channel 2 - offset
    double offset;   // channels added to a channel number
    double step;     // MHz between channels
    double control;  // MHz: the control channel
    unsigned first;  // the plan's lowest and highest channel numbers
    unsigned last;
    char name[255];  // the network's name, at most 254 characters
};

// Frequency in MHz of channel chan (0..1023) under plan p:
// base + ((chan + offset) - 2) * step.
double netplan_freq(const netplan *p, unsigned chan);

// Loads the plan of the network whose profile section is section from the
// profile file (a missing file, section or key gives the key's default):
// BASE (default 2290000), STEP (125) and CC (2290000) in units of 100 Hz,
// OFFSET (2) in channels, FIRST (1) and LAST (1023) the channel numbers the
// plan covers, NAME ("Unknown network"). The file is read once
// a call and every key is taken from that text, so the plan is always the
// one section's, completed by the defaults. A file that exists but cannot
// be read (no permission, a directory) is not taken for a missing one:
// the plan comes from the file's text as the last call that read it got
// it (the defaults when none did), and the console names the file and
// the reason once, until the file is read again (said too). Returns 0
// when the file was read or is missing, else the error number.
int netplan_load(netplan *p, const char *section, const char *file);

// Loads the plan of the network whose system identity code is code from
// the profile file, as netplan_load does: the section "0x" and the code in
// four lower-case hexadecimal digits ("0x2a5c"); code 0xffff, which no
// 15-bit code equals, names the start-up section "0xffff", the plan used
// before any network is heard. Returns as netplan_load.
int netplan_load_system(netplan *p, uint16_t code, const char *file);

// Networks whose plans a cache keeps.
constexpr int NETPLAN_CACHE_SYSTEMS = 16;

// The plans of the networks heard, each at an address that stays its own
// while the cache lives, so that a call can keep a pointer to its
// network's name. Set up by netplan_cache_init.
struct netplan_cache {
    const char *file;  // the profile file (the caller's storage)
    int count;         // entries in use, 0..NETPLAN_CACHE_SYSTEMS
    uint16_t code[NETPLAN_CACHE_SYSTEMS];  // each entry's system code
    netplan plan[NETPLAN_CACHE_SYSTEMS];
};

// Empties cache c and names the profile file its plans are read from
// (not null; the caller keeps it).
void netplan_cache_init(netplan_cache *c, const char *file);

// The plan of the network whose system code is code (0xffff the start-up
// section), read from the cache's file by netplan_load_system the first
// time code is asked for, and again on every call when reread is true
// (the profile may have been edited: a network change and SIGHUP read it
// again), in place, at the same address. When the cache is full, a code
// not in it takes the last entry, read for it on every call: a pointer
// kept into that entry may then show another network's plan. Never null.
netplan *netplan_cache_get(netplan_cache *c, uint16_t code, bool reread);
