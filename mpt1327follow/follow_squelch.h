// SPDX-License-Identifier: GPL-2.0-or-later
// Carrier or no carrier, from a receiver's audio: a receiver with its
// squelch closed gives silence, one with the squelch open and no carrier
// gives the discriminator's noise, whose power rises with frequency; a
// carrier gives voice, tones or signalling, whose power lies mostly low in
// the audio band. Windows of SQUELCH_WINDOW samples are judged: no
// carrier when the level is below SQUELCH_FLOOR or when the power of the
// sample-to-sample differences exceeds SQUELCH_NOISE_RATIO times the
// signal's own (white noise gives 2, a 1800 Hz tone at 10 800 samples/s 1,
// a 1200 Hz tone 0.47, speech less).
#pragma once
#include <cstdint>

constexpr int SQUELCH_WINDOW = 216;           // 20 ms at 10 800 samples/s
constexpr double SQUELCH_FLOOR = 2.0;          // RMS in sample steps (full scale 128)
constexpr double SQUELCH_NOISE_RATIO = 1.35;

// Starts afresh: no carrier seen yet, the quiet time counted from now.
void follow_squelch_reset();

// Takes n samples (0..255, 128 the zero line).
void follow_squelch_block(const uint8_t *data, int n);

// Samples since the last window that held a carrier (or since the reset).
int64_t follow_squelch_quiet();
