// SPDX-License-Identifier: GPL-2.0-or-later
// Signal probe verdicts, from the figures alone.
//
// Clipping is undone by lowering the level by the figures' excess over
// the clip level, and 1 dB more.
// A raw stream of 16-bit little-endian samples read as 8-bit ones
// alternates low bytes (any value, a quarter of them within 32 of 128)
// with high bytes, which for all but the loudest sound (below 3/4 of full
// scale) lie near 0x00 or 0xFF, none within 32 of the 8-bit zero line.
#include "probe_verdict.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

struct probe_magic {
    const char *bytes;
    int len;
    const char *what;
};

const probe_magic MAGICS[] = {
    {"fLaC", 4, "a FLAC file"},
    {"OggS", 4, "an Ogg file (Vorbis, Opus or FLAC)"},
    {"ID3", 3, "an MP3 file (ID3 tag)"},
    {"\xff\xfb", 2, "an MP3 file"},
    {"FORM", 4, "an AIFF file"},
    {".snd", 4, "a Sun/NeXT audio file"},
    {"caff", 4, "a Core Audio file"},
};

const char SOX_FILE[] = "convert it to WAV on the way in: sox FILE -t wav - | mpt1327probe";

// Share of the bytes x[from], x[from + 2], ... within 32 of the zero line.
double probe_near_zero(const uint8_t *x, int n, int from)
{
    int near = 0, all = 0;
    for (int i = from; i < n; i += 2, all++)
        near += x[i] >= 96 && x[i] < 160;
    return all ? double(near) / all : 0;
}

// The first problem of f after decoding, or PROBE_DECODING for none.
probe_kind probe_problem(const probe_figures *f)
{
    if (f->clipShare > PROBE_CLIP_SHARE)
        return PROBE_CLIPPING;
    if (f->rmsDb < PROBE_LOW_DB)
        return PROBE_TOO_LOW;
    if (f->humShare[0] > PROBE_HUM_SHARE || f->humShare[1] > PROBE_HUM_SHARE)
        return PROBE_HUM;
    if (f->syncRate > 0 && f->invertedShare == 1)
        return PROBE_INVERTED;
    return PROBE_DECODING;
}

// The text of a problem verdict k.
void probe_problem_text(probe_kind k, const probe_figures *f, char *text, size_t cch)
{
    switch (k) {
    case PROBE_CLIPPING: {
        std::snprintf(text, cch, "clipping: %.1f%% of the samples are clipped; lower the level by about %.0f dB",
                      100 * f->clipShare, std::ceil(f->clipExcessDb + 1));
        return;
    }
    case PROBE_TOO_LOW:
        std::snprintf(text, cch, "level too low for 8 bits: RMS %.1f dBFS; raise it by about %.0f dB",
                      f->rmsDb, std::ceil(PROBE_TARGET_DB - f->rmsDb));
        return;
    case PROBE_HUM: {
        const int at = f->humShare[1] > f->humShare[0] ? 1 : 0;
        std::snprintf(text, cch,
                      "mains hum at %d Hz: %.0f%% of the power; a ground loop or an unscreened cable",
                      at ? 60 : 50, 100 * f->humShare[at]);
        return;
    }
    case PROBE_INVERTED:
        std::snprintf(text, cch,
                      "every sync word is 3b28: a traffic channel, or the signal inverted "
                      "(1200 and 1800 Hz swapped; its system codes are then the complement)");
        return;
    default:
        text[0] = 0;
        return;
    }
}

// Appends to the verdict text[0 .. cch) sep and the large DC offset of
// f, when it has one.
void probe_add_dc(const probe_figures *f, const char *sep, char *text, size_t cch)
{
    if (!(std::fabs(f->dc) > PROBE_DC_LARGE))
        return;
    const size_t len = std::strlen(text);
    std::snprintf(text + len, cch - len,
                  "%slarge DC offset: %+.0f%% of full scale (taken out by the decoders, it still leaves less "
                  "room before clipping); a receiver off tune (rtl_fm: -E dc), or a DC-coupled input",
                  sep, 100 * f->dc);
}

}  // namespace

probe_kind probe_verdict(const probe_figures *f, uint64_t samples, const char *notAudio, char *text,
                         size_t cch)
{
    if (samples == 0) {
        std::snprintf(text, cch, "no sound: the input is empty");
        return PROBE_EMPTY;
    }
    if (notAudio) {
        std::snprintf(text, cch, "not 8-bit audio: %s", notAudio);
        return PROBE_NOT_AUDIO;
    }
    if (!(f->rmsDb >= PROBE_SILENT_DB)) {
        std::snprintf(text, cch,
                      "no sound: every sample at %d (%s); is the receiver's audio connected and unmuted?",
                      int(std::lround(128 + 128 * f->dc)),
                      std::fabs(f->dc) < 2 / 128.0 ? "the zero line" : "not the zero line, 128");
        return PROBE_SILENT;
    }
    const probe_kind problem = probe_problem(f);
    probe_kind k = problem;
    if (f->cwRate > 0) {
        char extra[160];
        probe_problem_text(problem, f, extra, sizeof extra);
        std::snprintf(text, cch, "decoding: %.1f codewords/s, %.1f%% failed the check%s%s", f->cwRate,
                      100 * f->failShare, extra[0] ? "; but " : "", extra);
        k = PROBE_DECODING;
    } else if (problem != PROBE_DECODING) {
        probe_problem_text(problem, f, text, cch);
    } else if (f->syncRate > 0) {
        std::snprintf(text, cch,
                      "no codeword passes the check: %.1f sync words/s; too much noise or "
                      "interference",
                      f->syncRate);
        k = PROBE_NO_CHECK;
    } else if (f->toneShare >= PROBE_TONE_SHARE) {
        std::snprintf(text, cch,
                      "tones but no sync: %.0f%% of the power in 1200 and 1800 Hz; another channel's "
                      "signal, another tone pair, or an inverted signal",
                      100 * f->toneShare);
        k = PROBE_NO_SYNC;
    } else {
        std::snprintf(text, cch, "noise only: no FFSK tones; the wrong channel, or no transmission");
        k = PROBE_NOISE;
    }
    probe_add_dc(f, k == PROBE_DECODING && problem == PROBE_DECODING ? "; but " : "; also ", text, cch);
    return k;
}

int probe_guess_format(const uint8_t *x, int n, char *text, size_t cch)
{
    for (const probe_magic &m : MAGICS)
        if (n >= m.len && std::memcmp(x, m.bytes, size_t(m.len)) == 0) {
            std::snprintf(text, cch, "%s; %s", m.what, SOX_FILE);
            return 1;
        }
    if (n < 16)
        return 0;
    int zeros = 0, printable = 0;
    for (int i = 0; i < n; i++) {
        zeros += x[i] == 0;
        printable += (x[i] >= 32 && x[i] < 127) || x[i] == '\n' || x[i] == '\r' || x[i] == '\t';
    }
    if (zeros == n) {
        std::snprintf(text, cch,
                      "every byte is 0 (8-bit silence is 128): silence of 16-bit or float samples? "
                      "convert them: sox -t raw -e signed -b 16 -r RATE -c 1 - -t wav - | mpt1327probe");
        return 1;
    }
    if (printable == n) {
        std::snprintf(text, cch,
                      "text, not sound; a scenario is sent as sound by the generator: "
                      "mpt1327gen FILE | mpt1327probe");
        return 1;
    }
    const double even = probe_near_zero(x, n, 0), odd = probe_near_zero(x, n, 1);
    if (std::fmin(even, odd) < 0.03 && std::fmax(even, odd) > 0.15) {
        std::snprintf(text, cch,
                      "16-bit little-endian samples (as rtl_fm writes them); convert them, RATE being "
                      "rtl_fm's -s: sox -t raw -e signed -b 16 -r RATE -c 1 - -t wav - | mpt1327probe");
        return 1;
    }
    return 0;
}
