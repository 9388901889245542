// SPDX-License-Identifier: GPL-2.0-or-later
// Signal probe verdicts, from the figures alone.
//
// Clipping is undone by lowering the level by the figures' excess over
// the clip level, and 1 dB more.
// A raw stream of 16-bit little-endian samples read as 8-bit ones
// alternates low bytes, spread evenly over every value, with high bytes,
// which carry the sound (near 0x00 and 0xFF for all but the loudest, but
// spread wide by loud noise). 8-bit sound is alike at the two positions;
// so over the whole input, one position flat and the two spreads apart by
// more than sampling gives tells them apart.
#include "probe_verdict.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr double PI = 3.141592653589793;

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

// The command that takes hum and DC out of the sound on its way in.
const char SOX_HIGHPASS[] =
    "sox -t raw -e unsigned -b 8 -r 10800 -c 1 - -t raw - highpass 300 | mpt1327probe";

// 1 when f has the tones: enough of the power, at an Eb/N0 that noise
// alone does not reach. Noise band-limited to 3 kHz (an FM receiver's
// audio without a carrier) puts 28% to 34% of its power in the detector's
// tones at an Eb/N0 of 2.6 to 4.1 dB (1 s windows of 5 minutes of it);
// white noise puts 9% there.
bool probe_has_tones(const probe_figures *f)
{
    return f->toneShare >= PROBE_TONE_SHARE && f->ebn0Db >= PROBE_TONE_EBN0;
}

// The first problem of f among clipping, a low level and hum (and, when
// decoding, a weak signal and the inverted sync word), or PROBE_DECODING
// for none.
probe_kind probe_problem(const probe_figures *f, bool decoding, double seconds)
{
    if (f->clipShare > PROBE_CLIP_SHARE)
        return PROBE_CLIPPING;
    if (f->rmsDb < PROBE_LOW_DB)
        return PROBE_TOO_LOW;
    if (f->humShare[0] > PROBE_HUM_SHARE || f->humShare[1] > PROBE_HUM_SHARE)
        return PROBE_HUM;
    if (decoding && f->failShare > PROBE_WEAK_SHARE)
        return PROBE_WEAK;
    if (decoding && f->invertedShare == 1 && f->complemented > 0 && probe_syncs_real(f->syncs, seconds))
        return PROBE_INVERTED;
    return PROBE_DECODING;
}

// The text of a problem verdict k.
void probe_problem_text(probe_kind k, const probe_figures *f, char *text, size_t cch)
{
    switch (k) {
    case PROBE_CLIPPING:
        std::snprintf(text, cch, "clipping: %.1f%% of the samples are clipped; lower the level by about %.0f dB",
                      100 * f->clipShare, std::ceil(f->clipExcessDb + 1));
        return;
    case PROBE_TOO_LOW:
        std::snprintf(text, cch, "level too low for 8 bits: RMS %.1f dBFS; raise it by about %.0f dB",
                      f->rmsDb, std::ceil(PROBE_TARGET_DB - f->rmsDb));
        return;
    case PROBE_HUM: {
        const int at = f->humShare[1] > f->humShare[0] ? 1 : 0;
        std::snprintf(text, cch,
                      "mains hum at %d Hz: %.0f%% of the power; a ground loop or an unscreened cable; "
                      "meanwhile filter it out: %s",
                      at ? 60 : 50, 100 * f->humShare[at], SOX_HIGHPASS);
        return;
    }
    case PROBE_WEAK:
        if (std::isnan(f->ebn0Db) || f->ebn0Db >= PROBE_DECODES_EBN0)
            std::snprintf(text, cch,
                          "many codewords fail: %.0f%% of them, at an Eb/N0 that should decode; "
                          "interference, a tone offset or distortion",
                          100 * f->failShare);
        else
            std::snprintf(text, cch,
                          "signal too weak: %.0f%% of the codewords fail; Eb/N0 %.1f dB is %.1f dB short "
                          "of the %.1f dB at which 90%% pass (a better antenna or feeder, a quieter "
                          "site, or a nearer base station)",
                          100 * f->failShare, f->ebn0Db, PROBE_DECODES_EBN0 - f->ebn0Db, PROBE_DECODES_EBN0);
        return;
    case PROBE_INVERTED:
        std::snprintf(text, cch,
                      "signal inverted: every sync word is 3b28 and the codewords read complemented "
                      "(1200 and 1800 Hz swapped; the system codes shown are the complement of the "
                      "real ones)");
        return;
    default:
        text[0] = 0;
        return;
    }
}

// Appends sep and text to the verdict v[0 .. cch).
void probe_append(char *v, size_t cch, const char *sep, const char *text)
{
    const size_t len = std::strlen(v);
    if (len < cch)
        std::snprintf(v + len, cch - len, "%s%s", sep, text);
}

// Appends to the verdict text[0 .. cch) sep and the large DC offset of
// f, when it has one.
void probe_add_dc(const probe_figures *f, const char *sep, char *text, size_t cch)
{
    if (!(std::fabs(f->dc) > PROBE_DC_LARGE))
        return;
    char dc[400];
    std::snprintf(dc, sizeof dc,
                  "large DC offset: %+.0f%% of full scale (taken out by the decoders, it still leaves less "
                  "room before clipping); a receiver off tune (rtl_fm: -E dc), or a DC-coupled input; "
                  "filter it out: %s",
                  probe_shown(100 * f->dc, 1), SOX_HIGHPASS);
    probe_append(text, cch, sep, dc);
}

// The verdict without codewords but with sync words or tones: the first
// problem, else the no-check or no-sync verdict.
probe_kind probe_signal_verdict(const probe_figures *f, bool syncs, double seconds, char *text, size_t cch)
{
    const probe_kind problem = probe_problem(f, false, seconds);
    if (problem != PROBE_DECODING) {
        probe_problem_text(problem, f, text, cch);
        return problem;
    }
    if (!syncs) {
        std::snprintf(text, cch,
                      "tones but no sync: %.0f%% of the power in 1200 and 1800 Hz; another channel's "
                      "signal, another tone pair, or an inverted signal",
                      100 * f->toneShare);
        return PROBE_NO_SYNC;
    }
    char eb[40] = "";
    if (!std::isnan(f->ebn0Db))
        std::snprintf(eb, sizeof eb, ", Eb/N0 %.1f dB", f->ebn0Db);
    std::snprintf(text, cch,
                  "no codeword passes the check: %.0f sync words in %.1f s (%.2g/s; noise alone gives "
                  "about %.1f/s)%s; too much noise or interference (90%% of codewords pass from about "
                  "%.1f dB)",
                  f->syncs, seconds, f->syncs / seconds, PROBE_CHANCE_SYNC_RATE, eb, PROBE_DECODES_EBN0);
    if (f->invertedShare == 1)
        probe_append(text, cch, "",
                     "; every sync word is 3b28: a traffic channel's, or the signal inverted "
                     "(1200 and 1800 Hz swapped)");
    return PROBE_NO_CHECK;
}

// The verdict on sound without the tones: hum when it is most of the
// power, else noise, with real clipping and a low level named after it.
probe_kind probe_noise_verdict(const probe_figures *f, char *text, size_t cch)
{
    if (f->humShare[0] > PROBE_HUM_SHARE || f->humShare[1] > PROBE_HUM_SHARE) {
        probe_problem_text(PROBE_HUM, f, text, cch);
        return PROBE_HUM;
    }
    std::snprintf(text, cch,
                  "noise only: no FFSK tones above the noise; no carrier (a receiver with its squelch "
                  "open gives loud noise like this), the wrong channel, or no transmission");
    const double clipped = std::fmax(f->clipShare, f->railShare);
    if (clipped > PROBE_CLIP_SHARE) {
        char c[200];
        std::snprintf(c, sizeof c,
                      "clipping: %.1f%% of the samples are clipped by the noise alone; set the level "
                      "again when a signal is there",
                      100 * clipped);
        probe_append(text, cch, "; also ", c);
    } else if (f->rmsDb < PROBE_LOW_DB) {
        char c[200];
        probe_problem_text(PROBE_TOO_LOW, f, c, sizeof c);
        probe_append(text, cch, "; also ", c);
    }
    return PROBE_NOISE;
}

}  // namespace

double probe_shown(double v, double step)
{
    const double r = std::round(v / step) * step;
    return r == 0 ? 0.0 : r;
}

int probe_syncs_real(double count, double seconds)
{
    if (!(seconds > 0) || count < 1)
        return 0;
    // The Poisson tail P(N >= count) for the mean m, summed upwards from
    // count until its terms no longer count.
    const double m = PROBE_CHANCE_SYNC_RATE * seconds;
    const double k0 = std::floor(count);
    double term = std::exp(-m + k0 * std::log(m) - std::lgamma(k0 + 1)), tail = 0;
    for (double k = k0; term > 1e-12 * tail || k < m; k++) {
        tail += term;
        term *= m / (k + 1);
        if (k > k0 + 10000)
            break;
    }
    return tail < 1e-3 ? 1 : 0;
}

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
        if (f->lo == f->hi)
            std::snprintf(text, cch,
                          "no sound: every sample at %d (%s); is the receiver's audio connected and unmuted?",
                          f->lo, f->lo == 128 ? "the zero line" : "not the zero line, 128");
        else
            std::snprintf(text, cch,
                          "no sound: every sample from %d to %d (RMS %.1f dBFS: dither or the hiss of an "
                          "idle input); is the receiver's audio connected and unmuted?",
                          f->lo, f->hi, f->rmsDb);
        return PROBE_SILENT;
    }
    const double seconds = double(samples) / PROBE_RATE;
    const bool syncs = probe_syncs_real(f->syncs, seconds) != 0;
    probe_kind k;
    if (f->cwRate > 0) {
        const probe_kind problem = probe_problem(f, true, seconds);
        char extra[400];
        probe_problem_text(problem, f, extra, sizeof extra);
        std::snprintf(text, cch, "decoding: %.1f codewords/s, %.1f%% failed the check%s%s", f->cwRate,
                      100 * f->failShare, extra[0] ? "; but " : "", extra);
        probe_add_dc(f, problem == PROBE_DECODING ? "; but " : "; also ", text, cch);
        return PROBE_DECODING;
    }
    if (syncs || probe_has_tones(f))
        k = probe_signal_verdict(f, syncs, seconds, text, cch);
    else
        k = probe_noise_verdict(f, text, cch);
    probe_add_dc(f, "; also ", text, cch);
    return k;
}

void probe_verdict_short(const char *verdict, char *text, size_t cch)
{
    size_t len = 0;
    text[0] = 0;
    for (const char *part = verdict; part && len < cch;) {
        const char *colon = std::strchr(part, ':');
        const size_t n = colon ? size_t(colon - part) : std::strlen(part);
        len += size_t(std::snprintf(text + len, cch - len, "%s%.*s", len ? " + " : "", int(n), part));
        // The next problem: after "; but " or "; also ".
        const char *but = std::strstr(part, "; but "), *also = std::strstr(part, "; also ");
        const char *next = but && (!also || but < also) ? but : also;
        part = next ? next + (next == but ? 6 : 7) : nullptr;
    }
}

void probe_compressed_text(unsigned tag, char *text, size_t cch)
{
    const char *name = tag == 6 ? "A-law" : tag == 7 ? "mu-law" : tag == 2 ? "MS ADPCM"
                     : tag == 0x11 ? "IMA ADPCM" : tag == 0x55 ? "MP3" : "compressed";
    std::snprintf(text, cch,
                  "not 8-bit audio: a compressed WAV (%s, format 0x%04X), which the decoders cannot read; "
                  "convert it to PCM on the way in: sox FILE -t wav -e signed-integer -b 16 - | mpt1327probe",
                  name, tag);
}

int probe_guess_16bit(const probe_sums *s, char *text, size_t cch)
{
    // Two figures of the bytes at even and at odd positions. Flatness:
    // how far the flatter position's bytes from 1 to 254 are from an even
    // spread over those values (half the sum of the differences of the
    // shares: 0 even, near 1 for one value); 0 and 255 are left out, where
    // the low bytes of clipped 16-bit samples (0x7fff, 0x8000) and the
    // rails of clipped 8-bit sound gather. Apart: how far the two
    // positions' spreads over all 256 values are apart (half the sum of
    // the differences of their shares), less what sampling alone gives
    // two spreads of the same sound: for a share p of n1 and n2 bytes,
    // sqrt((1/n1 + 1/n2) p / (2 pi)) a value. The low bytes of 16-bit
    // samples are flat but for sampling (about 0.064 over 10000 bytes)
    // and apart from their high bytes, however noisy or loud the sound;
    // 8-bit sound is apart only when a tone is locked to the sample rate
    // at an even number of samples a period, and is then not flat at
    // either position. Measured (see docs/probe.md) from the first 10000
    // bytes on: 16-bit at 48000, 24000 and 22050 samples/s, Eb/N0 6 dB
    // to clean, FM, clipped: flatness 0.083 at most, apart 0.129 at least;
    // 8-bit sound as flat as that (loud white noise, an FM receiver
    // without a carrier) apart by 0.013 at most; tones locked to the
    // sample rate 0.55 or more from flat.
    constexpr double ENOUGH = 10000;  // bytes at each position, about 2 s
    constexpr double FLAT = 0.15, APART = 0.08;
    double count[2] = {0, 0}, inner[2] = {0, 0};
    for (int p = 0; p < 2; p++)
        for (int v = 0; v < 256; v++) {
            count[p] += double(s->parityHist[p][v]);
            inner[p] += v > 0 && v < 255 ? double(s->parityHist[p][v]) : 0;
        }
    if (count[0] < ENOUGH || count[1] < ENOUGH)
        return 0;
    double flat = 1;
    for (int p = 0; p < 2; p++) {
        if (inner[p] <= 0)
            continue;
        double off = 0;
        for (int v = 1; v < 255; v++)
            off += std::fabs(double(s->parityHist[p][v]) / inner[p] - 1.0 / 254);
        flat = std::fmin(flat, off / 2);
    }
    double apart = 0, roots = 0;
    for (int v = 0; v < 256; v++) {
        const double h0 = double(s->parityHist[0][v]), h1 = double(s->parityHist[1][v]);
        apart += std::fabs(h0 / count[0] - h1 / count[1]);
        roots += std::sqrt((h0 + h1) / (count[0] + count[1]));
    }
    apart = apart / 2 - std::sqrt((1 / count[0] + 1 / count[1]) / (2 * PI)) * roots;
    if (!(flat < FLAT && apart > APART))
        return 0;
    std::snprintf(text, cch,
                  "16-bit little-endian samples (as rtl_fm writes them); convert them, RATE being "
                  "rtl_fm's -s: sox -t raw -e signed -b 16 -r RATE -c 1 - -t wav - | mpt1327probe");
    return 1;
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
    return 0;
}
