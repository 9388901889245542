// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated band: the scenario's networks and calls as the simulated
// receiver models them (rigsim.h), every carrier at once as a wideband
// receiver's I/Q holds them (band_dsp.h), with an unrelated FM carrier of
// speech-like sound, written in one of the I/Q formats (band_format.h).
// A carrier whose channel (BAND_CHANNEL_HZ wide) does not fit in the span
// is left out, with a note on standard error once for each carrier and
// frequency.
#pragma once
#include <cstdint>
#include <cstdio>

#include "band_dsp.h"
#include "band_format.h"
#include "rigsim.h"
#include "scenario.h"

struct band_run_params {
    rigsim_params sim;  // the networks; its sound at BAND_AUDIO_RATE
    band_params band;   // the receiver
    bool speech;        // the unrelated carrier is on the air
    int64_t speechHz;   // its frequency, hertz
    band_format format; // cu8, cs16 or cf32 (sigmf: cf32)
};

// Starts the band at time 0, reading the scenario from r as far as the
// first block needs. Returns 0, or 1 at a bad line (err filled).
int band_start(const band_run_params *p, scenario_reader *r, scenario_error *err);

// The next block of the band, packed in the format: 1 with *n bytes at
// *bytes (valid until the next call), 0 at the end of the run, or -1 at
// a bad line (err filled).
int band_next(scenario_reader *r, const uint8_t **bytes, size_t *n, scenario_error *err);

// Retunes the receiver from the next block on (band_tune).
void band_retune(int64_t center, int rate, double ppm);

// Frees what the band holds.
void band_stop();

// Runs the scenario from r to the end of the simulation, writing the I/Q
// to out. Returns 0, 1 at a bad line (err filled) or -1 when a write
// fails (errno says why).
int band_run(const band_run_params *p, scenario_reader *r, FILE *out, scenario_error *err);
