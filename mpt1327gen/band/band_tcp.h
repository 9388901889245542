// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated band served as an rtl_tcp server does, in real time: to
// each client, a 12-byte header ("RTL0", the tuner type and its number of
// gains, 32-bit big-endian each), then cu8 I/Q as the band makes it; the
// client's 5-byte commands (a command byte, a 32-bit big-endian value)
// retune it from the next block on:
//   0x01 centre frequency, hertz (the window moves over the simulated band);
//   0x02 sample rate, 240000 to 3200000 (others are ignored);
//   0x05 crystal error, ppm, signed, -1000 to 1000 (others are ignored);
//   0x03 gain mode, 0x04 gain and any other command: taken, no effect.
// One client at a time; while none is connected, the band waits (its
// time is that of the samples served). The run ends with the scenario.
#pragma once
#include <cstdint>

#include "band_run.h"

// The tuner type the header names (an R820T) and its number of gains.
constexpr uint32_t BAND_TCP_TUNER = 5;
constexpr uint32_t BAND_TCP_GAINS = 29;

// Serves the band of p from r to the clients of the listening socket lfd
// (gen_listen, blocking) until the run
// ends. Returns 0, 1 at a bad line (err filled), or -1 when the socket
// fails (after a message).
int band_tcp_serve(int lfd, const band_run_params *p, scenario_reader *r, scenario_error *err);
