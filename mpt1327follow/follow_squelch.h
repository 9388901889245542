// SPDX-License-Identifier: GPL-2.0-or-later
// Carrier or no carrier, from a receiver's audio: a receiver with its
// squelch closed gives silence, one with the squelch open and no carrier
// gives the discriminator's noise, whose power rises with frequency; a
// carrier gives voice, tones or signalling, whose power lies mostly low in
// the audio band and whose level is that of the modulation. Windows of
// SQUELCH_WINDOW samples are judged: no carrier when the level is below
// SQUELCH_FLOOR, when the power of the sample-to-sample differences
// exceeds SQUELCH_NOISE_RATIO times the signal's own (white noise gives 2,
// a 1800 Hz tone at 10 800 samples/s 1, a 1200 Hz tone 0.47, speech
// less), or, once the level of the same receiver's control channel
// signalling is known, when the level exceeds SQUELCH_LOUD times it: a
// discriminator without a signal, its noise cut to the voice band by the
// receiver's audio filter, is louder than any modulation.
#pragma once
#include <cstdint>

constexpr int SQUELCH_WINDOW = 216;           // 20 ms at 10 800 samples/s
constexpr double SQUELCH_FLOOR = 2.0;          // RMS in sample steps (full scale 128)
constexpr double SQUELCH_NOISE_RATIO = 1.35;
constexpr double SQUELCH_LOUD = 1.6;

// Starts afresh: no carrier seen yet, the quiet time counted from now;
// withReference: judge the level against the learnt signalling level too
// (the audio is the same receiver's as the control channel's).
void follow_squelch_reset(bool withReference);

// Learns the level of the control channel's signalling from a block of
// its audio (n samples) in which a codeword was decoded (signalling true;
// other blocks are not used).
void follow_squelch_learn(const uint8_t *data, int n, bool signalling);

// Takes n samples (0..255, 128 the zero line).
void follow_squelch_block(const uint8_t *data, int n);

// Samples since the last window that held a carrier (or since the reset).
int64_t follow_squelch_quiet();
