// SPDX-License-Identifier: GPL-2.0-or-later
// The signal probe's record of a run for its picture, collected block by
// block: per step of time the peak, AC power, mean and codeword counts;
// the mean power spectrum; the eye diagram's density grid; the run's sums,
// its verdict, the input's name and the time it ended. probe_png draws
// it. A step is a second; once a run has filled PROBE_TRACE_STEPS of
// them, neighbouring steps are joined in pairs, so that a step becomes 2,
// 4, 8 ... seconds and the record keeps its size however long the run.
#pragma once
#include <cstdint>
#include <ctime>

#include "probe_measure.h"

constexpr int PROBE_TRACE_STEPS = 1024;
constexpr int PROBE_TRACE_FFT = 512;                      // samples of a spectrum
constexpr int PROBE_TRACE_BINS = PROBE_TRACE_FFT / 2 + 1; // bin k: k x PROBE_RATE / FFT Hz
// The eye diagram's grid: traces of 2 x PROBE_N + 1 samples about a
// decision instant, PROBE_EYE_SUB columns a sample step, rows spanning
// the detector's output from +PROBE_EYE_RANGE (row 0) to -PROBE_EYE_RANGE.
constexpr int PROBE_EYE_POINTS = 2 * PROBE_N + 1;
constexpr int PROBE_EYE_SUB = 8;
constexpr int PROBE_EYE_COLS = (PROBE_EYE_POINTS - 1) * PROBE_EYE_SUB + 1;
constexpr int PROBE_EYE_ROWS = 160;
constexpr double PROBE_EYE_RANGE = 2.0;

// One step of time: sums over its blocks.
struct probe_trace_step {
    int peak;          // the largest |b - 128|
    double power;      // AC energy, full scale x samples (each block less its own mean)
    double sum;        // of the samples less 128, full scale
    uint64_t samples;
    uint64_t verified, failed;  // codewords
};

struct probe_trace {
    probe_sums total;                      // of the whole run
    probe_trace_step step[PROBE_TRACE_STEPS];
    int steps;                             // steps with sound, the last maybe partial
    int stepSeconds;                       // 1, 2, 4, ...
    uint64_t blocks;                       // blocks added
    double spectrum[PROBE_TRACE_BINS];     // the sum of the power spectra
    uint64_t spectra;                      // how many
    uint32_t eye[PROBE_EYE_ROWS][PROBE_EYE_COLS];
    uint64_t eyeTraces;                    // two-symbol traces in the grid
    char verdict[800];                     // set by probe_trace_finish
    char input[500];
    std::time_t ended;
};

// What the picture shows of step i of t: its middle (seconds from the
// start), peak and RMS (dBFS, -inf for silence), the size of its DC
// offset (full scale, 0 .. 1), codewords verified and failed a second.
struct probe_trace_point {
    double t, peakDb, rmsDb, dc, verified, failed;
};

// How the verdict reads: decoding with nothing wrong, decoding with a
// problem named after it, or not decoding.
enum probe_trace_mood { PROBE_MOOD_GOOD, PROBE_MOOD_PROBLEM, PROBE_MOOD_BAD };

// Starts an empty record in *t.
void probe_trace_start(probe_trace *t);

// Adds a block to *t: its samples x[0 .. n) (0 < n <= PROBE_BLOCK), its
// sums b with the codeword counts, and the tone detector's output that
// probe_measure_block left for it. Whole blocks add two spectra; blocks
// that carry the tones as the verdicts see them add their traces to the
// eye where the tones are present.
void probe_trace_block(probe_trace *t, const uint8_t *x, int n, const probe_sums *b);

// Ends the record: the run's verdict, the input's name (both cut to
// fit) and the time the run ended.
void probe_trace_finish(probe_trace *t, const char *verdict, const char *input, std::time_t ended);

// Step i (0 <= i < t->steps) of t as the picture shows it, into *p.
void probe_trace_point_of(const probe_trace *t, int i, probe_trace_point *p);

// The mean spectrum's bin k (0 .. PROBE_TRACE_BINS - 1) in dBFS, a
// full-scale sine on the bin reading 0 dBFS; -inf without a whole block.
double probe_trace_spectrum_db(const probe_trace *t, int k);

// 1 when the eye is drawn: the run as a whole verified codewords or had
// the tones, and traces were collected; else 0 (noise alone reaches the
// tones' criteria in a block now and then).
int probe_trace_eye_shown(const probe_trace *t);

// The mood of t's verdict.
probe_trace_mood probe_trace_mood_of(const probe_trace *t);
