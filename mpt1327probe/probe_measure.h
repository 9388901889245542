// SPDX-License-Identifier: GPL-2.0-or-later
// Signal probe measurements: what one capture block of 8-bit samples
// holds (level, clipping, DC offset, mains hum, the two FFSK tones and
// their signal-to-noise ratio as the demodulator's tone detector sees
// them), as sums that add up over any stretch of sound, and the figures
// made from such sums.
#pragma once
#include <cstdint>

constexpr int PROBE_RATE = 10800;  // samples per second
constexpr int PROBE_N = 9;         // samples per 1200-baud symbol
constexpr int PROBE_BLOCK = 1080;  // samples per capture block (0.1 s)

// The Eb/N0 of blocks is counted in bins of PROBE_EBN0_STEP dB from
// PROBE_EBN0_LOW dB (the first and last bins take everything beyond).
constexpr int PROBE_EBN0_BINS = 280;
constexpr double PROBE_EBN0_LOW = -10;
constexpr double PROBE_EBN0_STEP = 0.25;

// Sums over a stretch of sound. Energies are in full-scale units (sample
// b is the value (b - 128) / 128) times samples, so figures are their
// ratios. A block "carries the tones" when the detector finds a quarter
// of its power or more in them.
struct probe_sums {
    uint64_t samples;
    int64_t sum;            // of b - 128
    uint64_t sumSq;         // of (b - 128)^2
    int peak;               // the largest |b - 128|, 0 .. 128
    int lo, hi;             // the smallest and largest b (255 and 0 for no samples)
    uint64_t clipped;       // samples at a clip level (a block's extreme value, see the .cpp)
    uint64_t railed;        // samples at 0 or 255, the ends of the 8-bit range
    double humEnergy[2];    // 50 Hz and 60 Hz with their 2nd and 3rd harmonics
    uint64_t humSamples;    // samples of the whole blocks the hum was measured in
    double toneEnergy;      // power in the two tones found by the detector
    uint32_t ebn0Hist[PROBE_EBN0_BINS];  // blocks that carry the tones by their Eb/N0
    uint64_t toneBlocks;    // blocks that carry the tones
    uint64_t syncs;         // synchronisation words (set by the caller)
    uint64_t syncsInverted; // those of them with the pattern 3b28
    uint64_t complemented;  // of those, the ones whose system codeword verified with its
                            // first bit 1: every bit complemented, an inverted signal
    uint64_t framed;        // codewords framed after them
    uint64_t verified;      // codewords that passed the check
    // For the guess of 16-bit samples read as 8-bit ones: the bytes at
    // even and at odd stream positions, by value.
    uint64_t parityHist[2][256];
};

// Figures of a stretch of sound. dB figures are -inf for silence; ebn0Db
// is NaN when no block carried the tones.
struct probe_figures {
    double seconds;
    double peakDb;      // peak, dBFS (0 dBFS: full scale)
    double rmsDb;       // RMS of the sound less its DC, dBFS: 0 dBFS is a full-scale
                        // square wave, a sine of peak amplitude L reads 20 log10 L - 3.0,
                        // so the RMS never reads above the peak
    double clipShare;   // share of samples clipped, 0 .. 1
    double railShare;   // share of samples at 0 or 255, 0 .. 1
    double clipExcessDb;  // how far a sine clipped so reaches beyond the clip level, dB
    double dc;          // mean, full scale (-1 .. 1)
    double toneShare;   // share of the AC power in the two tones, 0 .. 1
    double ebn0Db;      // signal-to-noise ratio of the tones, Eb/N0 in dB: the median
                        // of the blocks that carry them (so that blocks the signal
                        // starts or ends in do not count)
    double humShare[2]; // share of the AC power in 50 Hz, 60 Hz mains hum
    int lo, hi;         // the smallest and largest sample, 0 .. 255
    double syncs;       // synchronisation words
    double syncRate;    // synchronisation words per second
    double invertedShare;  // share of them with the pattern 3b28, 0 .. 1
    double complemented;   // system codewords after 3b28 that read complemented
    double cwRate;      // verified codewords per second
    double failShare;   // share of framed codewords that failed the check, 0 .. 1
};

// Starts the measurement afresh, as at the start of a stream (the tone
// detector's history and the stream position cleared).
void probe_measure_reset();

// Measures the n samples (0 < n <= PROBE_BLOCK) of the next block of the
// stream into *s, which it overwrites (the codeword counts become 0).
// Blocks follow each other in the stream; only the last may be short.
void probe_measure_block(const uint8_t *x, int n, probe_sums *s);

// The tone detector's output for every sample of the last block
// measured: the one tone's magnitude less the zero tone's, over the
// signal's magnitude (about +1 for a one, -1 for a zero, 0 when the block
// carried no tones), and the sample (0 .. 8) at which its symbols are
// best decided.
const float *probe_measure_detector();
// The sum of the two tones' magnitudes on the same scale, for every
// sample of that block: about 1 and more where the tones are, near 0
// where the block has no carrier.
const float *probe_measure_strength();
int probe_measure_phase();

// Adds the sums b to *a (peak, lo, hi: the extremes).
void probe_sums_add(probe_sums *a, const probe_sums *b);

// The figures of the sums s.
void probe_figures_of(const probe_sums *s, probe_figures *f);
