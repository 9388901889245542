// SPDX-License-Identifier: GPL-2.0-or-later
// FFSK demodulator: takes any DC offset out of the samples, correlates
// every sample against sine and cosine references of both tones over one
// symbol period, decides per sample which tone is stronger, and once per
// symbol period calls the timing recovery, which decides the bit.
#pragma once
#include <cstdint>

// Link parameters: symbol rate and tones, and the length of the reference
// tables in symbol periods.
struct fsk_params {
    int32_t baudRate;      // 1200 symbols per second
    int32_t zeroFreq;      // 1800 Hz: a 0 bit
    int32_t oneFreq;       // 1200 Hz: a 1 bit
    int32_t tablePeriods;  // 2
};

// The MPT 1327 link: 1200 baud, 1800 Hz for a 0 bit, 1200 Hz for a 1 bit,
// tables of two periods of the lower tone.
constexpr fsk_params CORR_MPT1327_LINK = {1200, 1800, 1200, 2};

// The pole of the DC blocker y = (x - xPrev) + CORR_DC_POLE * yPrev in
// front of the correlators: the double nearest to 0.995 (a corner of about
// 8.6 Hz at 10 800 samples per second).
constexpr double CORR_DC_POLE = 0.995;

// There are two ways in. pelmora and pelmino call corr, the loop over the
// capture ring (audio.h). A program that has the samples itself (from its
// own sound reader, sound.h, from memory: an SDR program's demodulated
// audio at 10 800 per second, from a file) calls corr_setup once and then
// corr_block for every block as it comes; the bits decided go to the
// framing machine (mpt1327.h) and its handlers as they do in corr, but
// mpt1327_setup is the program's to call, if it needs it.

// The demodulator loop of pelmora and pelmino: opens the capture at
// sampleRate, calls the program's mpt1327_setup, builds the tables, starts
// the capture and decodes for ever. Never returns: the process ends with
// status -1 when the capture fails (or the tables cannot be allocated) and
// with status 0 when a recorded input stream has been read to its end.
[[noreturn]] void corr(const fsk_params *params, int32_t sampleRate);

// Resets the demodulator state (the DC blocker's included) and builds the
// reference tables for params at sampleRate. Returns 0, or -1 when
// N = sampleRate / baudRate is not between 4 and 16 or the tables cannot
// be allocated. Called again, it starts afresh (the framing machine's
// register, mpt1327_state, is not touched).
int corr_setup(const fsk_params *params, int32_t sampleRate);

// Puts n samples (n >= 0; 0..255, 128 the zero line) through the
// correlators, in order; at the end of every symbol period it calls
// sym_recovery_1200, which hands the bit to the framing machine, so the
// handlers run inside this call. Blocks of any length give the same
// decisions as one long block. Allocates nothing and does no I/O.
void corr_block(const uint8_t *data, int n);

// Test seams: the four functions below are called only by the tests (and
// corr_sample by the benchmarks), never by the programs; they show the
// demodulator's inner steps and state, so that the tests can hold them
// against the plain sample-by-sample model.

// The per-sample decisions of four consecutive samples as the block loop
// makes them, from their running sums: s[j] holds sample j's (zero sine,
// zero cosine, one sine, one cosine), finite, sample 0 the earliest. Bit
// 3 - j of the result is sample j's decision: 1 when
// sqrt(one) - sqrt(zero) > 0, strictly, with one and zero the squared
// magnitudes s*s + c*c and the roots and their difference rounded to
// double. Most samples are decided without taking a root.
unsigned corr_decide4(const double s[4][4]);

// Test seam: one sample through the correlators, as corr_block(&b, 1).
void corr_sample(uint8_t b);

// Test seams: after corr_block, the per-sample decision history (bit 0
// the last sample's) and the number of set decisions among the last N.
uint16_t corr_history();
uint8_t corr_ones();
