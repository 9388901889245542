// SPDX-License-Identifier: GPL-2.0-or-later
// Signal probe verdicts: what the figures of a stretch of sound say is
// wrong with it, in words, with what to do; and a guess at what a raw
// stream that is not 8-bit audio is instead.
#pragma once
#include <cstddef>
#include <cstdint>

#include "probe_measure.h"

// The verdicts, in the order they are looked for: the first that holds
// is the one given (a decoding stretch also names the first problem after
// it that holds). A large DC offset is not a verdict of its own, as the
// demodulator's DC blocker keeps it from stopping decoding: from
// PROBE_DECODING on, it is named after the verdict (it still tells of a
// receiver off tune or a DC-coupled input, and leaves less of the 8 bits
// before clipping).
enum probe_kind {
    PROBE_EMPTY,       // no samples at all
    PROBE_NOT_AUDIO,   // raw input that is not 8-bit samples (see probe_guess_format)
    PROBE_SILENT,      // no sound: every sample at one value
    PROBE_DECODING,    // codewords verified
    PROBE_CLIPPING,    // flat tops: lower the level
    PROBE_TOO_LOW,     // too few of the 8 bits used: raise the level
    PROBE_HUM,         // mains hum, 50 or 60 Hz
    PROBE_INVERTED,    // every sync word the inverted pattern 3b28
    PROBE_NO_CHECK,    // synchronisation words, but no codeword passes the check
    PROBE_NO_SYNC,     // the two tones, but no synchronisation word
    PROBE_NOISE,       // sound without the tones
};

// Thresholds of the verdicts.
constexpr double PROBE_SILENT_DB = -45;     // RMS below this: no sound
constexpr double PROBE_LOW_DB = -30;        // RMS below this: too low for 8 bits
constexpr double PROBE_TARGET_DB = -10;     // the RMS to raise a low level to
constexpr double PROBE_CLIP_SHARE = 0.01;   // clipped share above this: clipping
constexpr double PROBE_DC_LARGE = 0.1;      // |DC| above this (full scale): large
constexpr double PROBE_HUM_SHARE = 0.1;     // hum share above this: mains hum
constexpr double PROBE_TONE_SHARE = 0.25;   // tone share from this on: the tones are there

// The verdict on the figures f of a stretch of sound (samples: how many
// it had), its text written to text[0 .. cch): a few words naming it, a
// colon, the detail and what to do (then a large DC offset, in the same
// form, after "; but " or "; also "). notAudio: the guess of
// probe_guess_format for this input, or null.
probe_kind probe_verdict(const probe_figures *f, uint64_t samples, const char *notAudio, char *text,
                         size_t cch);

// Looks at the first n bytes of a raw stream taken as 8-bit samples.
// When they are something else (16-bit little-endian samples, a
// compressed or other audio file by its magic, text) writes what they
// look like and the command that fixes it to text[0 .. cch) and returns
// 1; else 0.
int probe_guess_format(const uint8_t *x, int n, char *text, size_t cch);
