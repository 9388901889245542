// SPDX-License-Identifier: GPL-2.0-or-later
// The band's signal processing: each carrier's sound, at the sound's
// rate, frequency-modulates a numerically controlled oscillator at the
// carrier's offset from the receiver's centre, at the I/Q rate; the
// carriers are summed with complex white Gaussian noise, as a receiver
// whose crystal is off by a given ppm would sample them.
//
// The receiver: centre F and rate R nominal; a crystal error of P ppm
// makes its oscillator F (1 + P 1e-6) and its sample clock R (1 + P 1e-6),
// so a carrier at f shows at (f - F (1 + P 1e-6)) / (1 + P 1e-6) from the
// centre, about P ppm of f below where it is (P > 0), and a second of
// signal takes R (1 + P 1e-6) samples. rtl_sdr -p P corrects such a
// receiver.
//
// The modulator: the sound's instantaneous frequency, interpolated
// linearly from the sound's samples to each I/Q sample (one sound sample
// of delay), is added to a 32-bit phase accumulator read through a table
// of 4096 sines (spurs below -70 dBc). Only integer and IEEE arithmetic
// after the set-up, so the output is the same on every machine but for
// the last bit of the sine table.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Sound samples per second of the carriers (the simulation's audio rate).
constexpr int BAND_AUDIO_RATE = 48000;
// Frequency deviation of sound of full scale 1, hertz: the tone level 0.5
// deviates 2500 Hz.
constexpr double BAND_DEVIATION_HZ = 5000.0;
// Amplitude of each carrier, full scale 1 (-20 dBFS).
constexpr double BAND_CARRIER_LEVEL = 0.1;
// Bandwidth in which the carrier-to-noise ratio is taken, hertz.
constexpr double BAND_CHANNEL_HZ = 12500.0;
// Sine table of the oscillators: 2^BAND_SINE_BITS entries.
constexpr int BAND_SINE_BITS = 12;

struct band_params {
    int64_t center;  // receiver's centre frequency, hertz
    int rate;        // I/Q samples per second, nominal
    double ppm;      // receiver's crystal error, ppm
    bool noise;      // false: no noise
    double cnrDb;    // carrier-to-noise ratio of a carrier in BAND_CHANNEL_HZ, dB
    uint64_t seed;   // seed of the noise
};

// One carrier's oscillator, kept from block to block.
struct band_osc {
    uint64_t id;    // whose carrier
    bool used;      // seen in the last block
    uint32_t phase;
    double last;    // the last sound sample of the last block
};

// What the modulator keeps: the time base, the oscillators, the block
// being made.
struct band_state {
    band_params p;
    double fsTrue;       // I/Q samples per second of signal
    double loTrue;       // receiver's oscillator, hertz
    double step;         // sound samples per I/Q sample (below 1)
    double frac;         // position of the next I/Q sample after the sound sample before it
    double sigma;        // noise standard deviation of I and of Q
    uint64_t rng;        // state of the noise generator
    float sine[1 << BAND_SINE_BITS][2];  // cos, sin
    std::vector<band_osc> osc;
    std::vector<uint32_t> count;   // I/Q samples of each sound interval of the block
    std::vector<double> start;     // position of the first of them in the interval
    std::vector<float> i, q;       // the block: in-phase and quadrature, full scale 1
    size_t n;                      // its I/Q samples
};

// Sets s up for a run from signal time 0.
void band_init(band_state *s, const band_params *p);

// Moves the receiver to centre center at rate samples a second (240000
// to 3200000) with crystal error ppm from the next block on, the
// oscillators' phases and the time base running on (a retune).
void band_tune(band_state *s, int64_t center, int rate, double ppm);

// Where a carrier at hz shows, hertz from the centre (crystal error included).
double band_offset_hz(const band_state *s, double hz);

// Starts a block of `len` sound samples: works out how many I/Q samples
// it gives (s->n) and clears them.
void band_begin(band_state *s, size_t len);

// Adds carrier id at hz with the block's sound audio[0 .. len) (full
// scale 1 deviating BAND_DEVIATION_HZ) and on[0 .. len) (0: carrier off)
// to the block.
void band_add(band_state *s, uint64_t id, double hz, const double *audio, const uint8_t *on);

// Ends the block: adds the noise and forgets the oscillators of carriers
// that were not in it.
void band_end(band_state *s);
