// SPDX-License-Identifier: GPL-2.0-or-later
// Continuous-phase FFSK modulator at any sample rate (1200 baud, 1200 Hz
// for a 1 bit, 1800 Hz for a 0 bit) with the impairments of a receiver's
// audio path: frequency offset, sample-clock error, FM at RF through a
// mistuned receiver's limiter-discriminator, FM de-emphasis, white
// Gaussian noise at a given Eb/N0, DC offset, level and clipping.
// Samples are doubles, full scale +-1.
#pragma once
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

constexpr double MODULATOR_BAUD = 1200.0;
constexpr double MODULATOR_ONE_HZ = 1200.0;
constexpr double MODULATOR_ZERO_HZ = 1800.0;
// Frequency at which the de-emphasis filter is normalised to unit gain.
constexpr double MODULATOR_DEEMPH_REF_HZ = 1500.0;
// FM at RF: the peak deviation of the tone, the receiver's channel (its
// IF filter passes +-half of it, and the carrier-to-noise ratio is taken
// in it) and its audio band.
constexpr double MODULATOR_FM_DEVIATION_HZ = 1500.0;
constexpr double MODULATOR_FM_CHANNEL_HZ = 12500.0;
constexpr double MODULATOR_FM_AUDIO_HZ = 3000.0;
// Taps of the IF and audio filters of the FM receiver, and the most
// simulation steps an output sample (at least 40 kHz of steps).
constexpr int MODULATOR_FM_TAPS = 63;
constexpr int MODULATOR_FM_MAX_STEPS = 12;

struct modulator_params {
    int rate;            // output samples per second (nominal)
    double level;        // peak amplitude L of the tone, full scale 1
    bool noise;          // false: no noise at all
    double ebn0Db;       // Eb/N0 of the noise in dB, see modulator_noise_sigma
    double toneOffset;   // Hz added to both tones
    double clockPpm;     // sample clock runs at rate * (1 + clockPpm 1e-6)
    double dc;           // added to every sample after the noise
    double clip;         // samples limited to +-clip after the DC offset
    bool fm;             // the tone goes out as FM at RF and comes back through
                         // a receiver's limiter-discriminator, flat (no
                         // de-emphasis), tone peak L at the peak deviation
    double fmCnrDb;      // FM: carrier-to-noise ratio in the channel, dB
    double fmMistuneHz;  // FM: carrier minus the receiver's tuning, Hz; the
                         // output carries a DC of (this / deviation) L
    int deemphUs;        // de-emphasis time constant in microseconds, 0 for none
    double phaseDeg;     // carrier phase at signal time 0, degrees
    uint64_t seed;       // seed of the noise
};

// Running state: the signal clock, the carrier phase, the filter and the
// noise source. Filled by modulator_init.
struct modulator_state {
    modulator_params p;
    double fsEff;        // output samples per second of signal time
    double t;            // signal time at which the next burst or silence starts, s
    uint64_t k;          // index of the next output sample
    double phase;        // carrier phase at time t, radians in [0, 2 pi)
    double sigma;        // noise standard deviation per sample, 0 without noise
    double lpA;          // de-emphasis: y += lpA (x - y); 1 when off
    double lpGain;       // de-emphasis: gain that normalises it at the reference
    double lpY;          // de-emphasis: filter state
    int fmSteps;         // FM: simulation steps an output sample
    double fmTheta;      // FM: carrier phase against the receiver's tuning
    double fmSigma;      // FM: noise standard deviation of I and Q a step
    double fmPrevI, fmPrevQ;  // FM: the last IF sample, for the discriminator
    int fmAt;            // FM: newest entry of the filter histories
    double fmIfTaps[MODULATOR_FM_TAPS], fmAudioTaps[MODULATOR_FM_TAPS];
    double fmI[MODULATOR_FM_TAPS], fmQ[MODULATOR_FM_TAPS], fmAudio[MODULATOR_FM_TAPS];
    std::mt19937_64 rng;
    bool haveSpare;      // Box-Muller: the second value of the last pair is held
    double spare;
};

// Parameters with the generator's defaults: 10800 Hz, level 0.5, noise at
// 40 dB Eb/N0, no FM at RF, no other impairment, seed 1.
modulator_params modulator_defaults();

// Standard deviation per sample of noise at Eb/N0 ebn0Db for a tone of
// peak amplitude level at the given rate: Eb = (level^2 / 2) / 1200 and
// N0 = 2 sigma^2 / rate, so sigma^2 = level^2 rate / (4 1200 Eb/N0).
double modulator_noise_sigma(double level, int rate, double ebn0Db);

// Resets st to signal time 0 with the parameters p.
void modulator_init(modulator_state *st, const modulator_params *p);

// Sends n bits (each 0 or 1) from the current signal time, the carrier
// phase running on from the previous burst. Appends the samples to out and
// returns how many; with out null only the clock advances (for counting).
size_t modulator_bits(modulator_state *st, const uint8_t *bits, size_t n,
                      std::vector<double> *out);

// No carrier for the given seconds: the filter decays, noise and DC go on.
// Appends and counts like modulator_bits.
size_t modulator_silence(modulator_state *st, double seconds, std::vector<double> *out);
