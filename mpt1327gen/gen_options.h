// SPDX-License-Identifier: GPL-2.0-or-later
// The generator's command line: long options (--name VALUE or
// --name=VALUE, names spelt out) and -h, -V read by the shared option
// reader (common/cmdline.h), numbers with the range-checked readers of
// common/numarg.h. No output: a refused command line gives its message
// back to the caller.
#pragma once
#include <cstddef>

#include <cstdint>

#include "band_format.h"
#include "modulator.h"

struct gen_options {
    modulator_params mod;
    int bits;              // 8 or 16
    const char *wav;       // null: raw to standard output; "-": WAV to standard output
    bool realtime;
    bool list;
    bool help;
    bool version;
    bool showDemo;
    int preamble;          // bits of preamble at each key-up, 0 to 10000
    double tail;           // seconds without carrier at the end, 0 to 60
    const char *scenario;  // file name, "-" or "demo"; null when not given
    int rigPort;           // --rig: the simulated receiver's port, 0 for a free one;
                           // -1 without
    bool rigGqrx;          // --rig-gqrx: its server behaves as gqrx's
    const char *profile;   // --profile: the networks' plans; null: pelmora.ini
    const char *iq;        // --iq: the band's I/Q file, "-" standard output; null without
    band_format iqFormat;  // --iq-format (default cu8)
    int iqRate;            // --iq-rate: I/Q samples a second, 240000 to 3200000
    int64_t center;        // --center: the receiver's centre, hertz; 0 when not given
    double ppm;            // --ppm: its crystal error, -1000 to 1000
    bool iqNoise;          // --iq-snr off: false
    double iqSnr;          // --iq-snr: carrier-to-noise ratio in 12.5 kHz, dB
    bool speech;           // --iq-speech off: false
    int64_t speechHz;      // --iq-speech: its frequency; 0: centre - 3/8 of the rate
    int rtlTcpPort;        // --rtl-tcp: the band's rtl_tcp server port, 0 for a free one;
                           // -1 without
};

// Fills o from the command line argv[0 .. argc) (argv[0] the program),
// defaults first; -h/--help or -V/--version sets help or version and ends
// the reading. Returns 0, or -1 with the reason, one line without a
// newline, in msg[0 .. cch): an unknown option, a missing or bad value
// (naming the values the option allows), no scenario or two; its control
// bytes shown as '?'. Values point into argv.
int gen_options_parse(int argc, char **argv, gen_options *o, char *msg, size_t cch);
