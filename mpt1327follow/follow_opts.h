// SPDX-License-Identifier: GPL-2.0-or-later
// The follower's command line: its options, with the lists of units that
// --follow, --ignore and --priority take (calls_list.h says how a list is
// written).
#pragma once
#include <cstddef>

#include "calls_list.h"

struct follow_options {
    const char *device;    // ALSA capture device ("default")
    const char *profile;   // the profile file ("pelmora.ini" in the current directory)
    bool profileGiven;     // named by --profile (then it must exist)
    char rigHost[256];     // the receiver's rigctl server: host (name or address) ...
    char rigPort[16];      // ... and port
    const char *calls;     // the JSON calls log, or null
    bool data;             // follow data calls too
    bool oneReceiver;      // one receiver: it leaves the control channel for each call
    bool preempt;          // a higher-ranked call takes the receiver from a held one
    bool stereo;           // two receivers: the tuned one's audio is the right channel
    double maxCall;        // seconds a followed call may last (1..86400)
    double hold;           // seconds of silence that end a call (0.5..3600)
    calls_list follow;     // only these (count 0: all)
    calls_list ignore;     // never these
    calls_list priority;   // higher first
    int show;              // 1: --help was given, 2: --version (nothing else done)
};

// Reads the command line into *o with the shared option reader
// (common/cmdline.h), from argv[1]. -h/--help and -V/--version set
// o->show and stop reading. 0, or -1 with msg[0 .. cch) naming the problem (no
// newline): an unknown option, a missing or bad value, a bad list, an
// argument left over, --stereo with --one-receiver. --rig takes HOST:PORT
// or [IPV6]:PORT, port 1..65535.
int follow_opts_parse(int argc, char **argv, follow_options *o, char *msg, size_t cch);
