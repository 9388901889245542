// SPDX-License-Identifier: GPL-2.0-or-later
// The probe's command line, read by the shared option reader
// (common/cmdline.h). No output: a refused command line gives its message
// back to the caller.
#pragma once
#include <cstddef>

struct probe_options {
    const char *device;  // --device: the ALSA capture device; null: "default"
    double seconds;      // --seconds: 0.0001 to 10000000; 0: to the end of the input
    const char *png;     // --png: the picture's file, or null
    int show;            // CMDLINE_HELP or CMDLINE_VERSION when asked for, else 0
};

// Fills o from the command line argv[0 .. argc) (argv[0] the program),
// defaults first; -h/--help or -V/--version sets show and ends the
// reading. Returns 0, or -1 with the reason, one line without a newline,
// in msg[0 .. cch): an unknown option, a missing or bad value, an
// argument that is not an option. Values point into argv.
int probe_opts_parse(int argc, char **argv, probe_options *o, char *msg, size_t cch);
