// SPDX-License-Identifier: GPL-2.0-or-later
// Signal probe verdicts: what the figures of a stretch of sound say is
// wrong with it, in words, with what to do; and a guess at what a raw
// stream that is not 8-bit audio is instead.
#pragma once
#include <cstddef>
#include <cstdint>

#include "probe_measure.h"

// The verdicts. The first of these that holds is the one given:
//  - PROBE_EMPTY, PROBE_NOT_AUDIO, PROBE_SILENT;
//  - PROBE_DECODING when codewords verify, naming after it the first
//    problem that holds (clipping, too low, hum, too weak, inverted);
//  - with sync words well above the rate noise gives by chance, or the
//    tones: the first problem that holds (clipping, too low, hum), else
//    PROBE_NO_CHECK (sync words) or PROBE_NO_SYNC (tones only);
//  - without either: PROBE_HUM when hum is most of the power, else
//    PROBE_NOISE, naming after it real clipping and a low level.
// A large DC offset is not a verdict of its own, as the demodulator's DC
// blocker keeps it from stopping decoding: it is named after the verdict
// (it still tells of a receiver off tune or a DC-coupled input, and leaves
// less of the 8 bits before clipping).
enum probe_kind {
    PROBE_EMPTY,       // no samples at all
    PROBE_NOT_AUDIO,   // raw input that is not 8-bit samples (see probe_guess_format)
    PROBE_SILENT,      // no sound: every sample at one value, or within a few steps of it
    PROBE_DECODING,    // codewords verified
    PROBE_CLIPPING,    // flat tops: lower the level
    PROBE_TOO_LOW,     // too few of the 8 bits used: raise the level
    PROBE_HUM,         // mains hum, 50 or 60 Hz
    PROBE_WEAK,        // decoding, but more than a tenth of the codewords fail
    PROBE_INVERTED,    // codewords verify complemented, every sync word the pattern 3b28
    PROBE_NO_CHECK,    // synchronisation words, but no codeword passes the check
    PROBE_NO_SYNC,     // the two tones, but no synchronisation word
    PROBE_NOISE,       // sound without the tones
};

// Thresholds of the verdicts.
// Levels are RMS dBFS, a full-scale square wave 0 dBFS: a sine of peak L
// reads 20 log10 L - 3.0 (a sine of peak 0.5, the generator's, -9.0).
constexpr double PROBE_SILENT_DB = -48;     // RMS below this: no sound (a sine of peak 0.0056)
constexpr double PROBE_LOW_DB = -33;        // RMS below this: too low for 8 bits (peak 0.032)
constexpr double PROBE_TARGET_DB = -13;     // the RMS to raise a low level to (peak 0.32)
constexpr double PROBE_CLIP_SHARE = 0.01;   // clipped share above this: clipping
constexpr double PROBE_DC_LARGE = 0.1;      // |DC| above this (full scale): large
constexpr double PROBE_HUM_SHARE = 0.1;     // hum share above this: mains hum
constexpr double PROBE_TONE_SHARE = 0.25;   // tone share from this on, and
constexpr double PROBE_TONE_EBN0 = 5;       // Eb/N0 (dB) from this on: the tones are there
// Sync words that noise gives by chance, per second. Random bits hold
// each of the two 16-bit patterns at 1 in 65536 bit positions: 0.037 a
// second at 1200 bit/s. The demodulator's bits from noise are not quite
// random; over 60 s of white noise and of FM noise without a carrier, 6
// seeds each, it found 0.017 to 0.12 a second (mean 0.058). This rate is
// taken above all of them.
constexpr double PROBE_CHANCE_SYNC_RATE = 0.1;
// The Eb/N0 (dB) at which 90% of the framed codewords pass the check,
// measured with the generator over 100 s: 12 dB 74%, 13 dB 89%, 14 dB 95%.
constexpr double PROBE_DECODES_EBN0 = 13.5;
constexpr double PROBE_WEAK_SHARE = 0.1;    // failed share above this: too weak

// 1 when count sync words in seconds of sound are more than noise gives
// by chance: at rate PROBE_CHANCE_SYNC_RATE, Poisson, the chance of as
// many or more below 1 in 1000. Else 0.
int probe_syncs_real(double count, double seconds);

// The verdict on the figures f of a stretch of sound (samples: how many
// it had), its text written to text[0 .. cch): a few words naming it, a
// colon, the detail and what to do (then further problems, in the same
// form, after "; but " or "; also "). notAudio: the guess of
// probe_guess_format or probe_guess_16bit for this input, or null.
probe_kind probe_verdict(const probe_figures *f, uint64_t samples, const char *notAudio, char *text,
                         size_t cch);

// v rounded to a multiple of step, a negative value that rounds to 0
// made 0 (so that it is printed "+0", not "-0").
double probe_shown(double v, double step);

// The verdict's short form into text[0 .. cch): the names of the verdict
// and of the problems after it, joined by " + " ("decoding + clipping").
void probe_verdict_short(const char *verdict, char *text, size_t cch);

// Looks at the first n bytes of a raw stream taken as 8-bit samples.
// When they are something else (a compressed or other audio file by its
// magic, 16-bit silence, text) writes what they look like and the command
// that fixes it to text[0 .. cch) and returns 1; else 0.
int probe_guess_format(const uint8_t *x, int n, char *text, size_t cch);

// Looks at the sums s of a raw stream so far (from 10000 bytes at each
// of even and odd positions on): when the bytes at one of the two are
// spread evenly over the values 1 to 254 and the two positions' spreads
// are further apart than sampling makes them, as the low and high bytes
// of 16-bit samples are whatever the noise, writes so with the command
// that fixes it to text[0 .. cch) and returns 1; else 0.
int probe_guess_16bit(const probe_sums *s, char *text, size_t cch);

// The text for a WAV input in a format the reader cannot take (its WAV
// format tag, e.g. 7 for mu-law), with the command that converts it,
// into text[0 .. cch).
void probe_compressed_text(unsigned tag, char *text, size_t cch);
