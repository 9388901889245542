// SPDX-License-Identifier: GPL-2.0-or-later
// The follower's command line: its options, and the lists of units that
// --follow, --ignore and --priority take.
//
// A list is comma-separated items, each an ident, a range of idents, and
// either with a prefix in front:  1234   1200-1299   42/1234   42/1200-1299.
// Idents are 1 to 8191 (13 bits), prefixes 0 to 127 (7 bits), all decimal;
// an item without a prefix matches that ident under every prefix. An item
// matches a call when the calling or the called unit (either) is in it.
#pragma once
#include <cstddef>

constexpr int FOLLOW_LIST_MAX = 64;  // items in one list

struct follow_item {
    int prefix;        // 0..127, or -1: any prefix
    unsigned lo, hi;   // idents lo..hi, 1 <= lo <= hi <= 8191
};

struct follow_list {
    int count;                          // items held; 0: the list was not given
    follow_item item[FOLLOW_LIST_MAX];  // in the order written
};

struct follow_options {
    const char *device;    // ALSA capture device ("default")
    const char *profile;   // the profile file ("pelmora.ini" in the current directory)
    char rigHost[256];     // the receiver's rigctl server: host (name or address) ...
    char rigPort[16];      // ... and port
    const char *calls;     // the JSON calls log, or null
    bool data;             // follow data calls too
    bool oneReceiver;      // one receiver: it leaves the control channel for each call
    bool preempt;          // a higher-ranked call takes the receiver from a held one
    bool stereo;           // two receivers: the tuned one's audio is the right channel
    double maxCall;        // seconds a followed call may last (1..86400)
    double hold;           // seconds of silence that end a call (0.5..3600)
    follow_list follow;    // only these (count 0: all)
    follow_list ignore;    // never these
    follow_list priority;  // higher first
    int show;              // 1: --help was given, 2: --version (nothing else done)
};

// Reads the list text into *list. 0, or -1 with msg[0 .. cch) saying
// which item is wrong and why (no newline).
int follow_list_parse(const char *text, follow_list *list, char *msg, size_t cch);

// The index of the first item of list matching a call between prefix
// pfix's units from and to (either of them), or -1 when none does.
int follow_list_match(const follow_list *list, unsigned pfix, unsigned from, unsigned to);

// Reads the command line into *o with getopt_long (from argv[1]; optind
// is reset, so it may be called again). --help and --version set o->show
// and stop reading. 0, or -1 with msg[0 .. cch) naming the problem (no
// newline): an unknown option, a missing or bad value, a bad list, an
// argument left over, --stereo with --one-receiver. --rig takes HOST:PORT
// or [IPV6]:PORT, port 1..65535.
int follow_opts_parse(int argc, char **argv, follow_options *o, char *msg, size_t cch);
