// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target: the signal probe's measurements and verdicts on arbitrary
// sound (8-bit samples), with the raw-format guesses, as the probe makes
// them block by block, for its status lines and its summary.
//
// Input: byte 0 the size of the blocks (1 + byte 0 x 4, at most the
// probe's block of 1080 samples: the last block of a stream may be
// short), bytes 1 to 3 the codeword counts given to every block (sync
// words, of them inverted, framed codewords, of them verified, as the
// codeword layer would count them: verified <= framed, inverted <=
// syncs; bit 5 of byte 2: the inverted ones read complemented); the rest
// the samples. Checks: every share is within 0 .. 1; the smallest and
// largest samples are the input's; the clipped samples are at most the
// samples; the RMS is not above the peak; every verdict has its name and
// a colon; the short form names the verdict first; the picture's record
// (every block added, as with --png) holds every sample in its steps.
#include <cmath>
#include <cstring>

#include "fuzz_support.h"
#include "probe_measure.h"
#include "probe_trace.h"
#include "probe_verdict.h"

namespace {

probe_trace trace;

// The figures f of sums s of the samples x[0 .. n) checked.
void check_figures(const probe_sums *s, const probe_figures *f, const uint8_t *x, size_t n)
{
    const auto share = [](double v) { return v >= 0 && v <= 1; };
    fuzz_check(share(f->clipShare) && share(f->railShare), "clipped and railed shares within 0 .. 1");
    fuzz_check(share(f->toneShare) && share(f->humShare[0]) && share(f->humShare[1]),
               "tone and hum shares within 0 .. 1");
    fuzz_check(share(f->failShare) && share(f->invertedShare), "codeword shares within 0 .. 1");
    fuzz_check(s->clipped <= s->samples && s->railed <= s->samples, "clipped samples at most the samples");
    int lo = 255, hi = 0;
    for (size_t i = 0; i < n; i++) {
        lo = x[i] < lo ? x[i] : lo;
        hi = x[i] > hi ? x[i] : hi;
    }
    fuzz_check(f->lo == lo && f->hi == hi, "the smallest and largest samples are the input's");
    fuzz_check(!(f->rmsDb > f->peakDb + 1e-9), "the RMS not above the peak");
    fuzz_check(std::isnan(f->ebn0Db) || (f->ebn0Db >= PROBE_EBN0_LOW &&
                                         f->ebn0Db <= PROBE_EBN0_LOW + PROBE_EBN0_BINS * PROBE_EBN0_STEP),
               "Eb/N0 within its histogram");
}

// The verdict on f over samples checked, with its short form.
void check_verdict(const probe_figures *f, uint64_t samples, const char *notAudio)
{
    char text[1000], shortForm[400];
    const probe_kind k = probe_verdict(f, samples, notAudio, text, sizeof text);
    const char *colon = std::strchr(text, ':');
    fuzz_check(colon && colon > text, "a verdict names itself before a colon");
    fuzz_check(k >= PROBE_EMPTY && k <= PROBE_NOISE, "a verdict of a known kind");
    fuzz_check((k == PROBE_DECODING) == (std::strncmp(text, "decoding: ", 10) == 0),
               "decoding exactly when it says so");
    fuzz_check(f->cwRate > 0 || k != PROBE_DECODING, "no decoding without verified codewords");
    fuzz_check(!std::strstr(text, "every sync word is 3b28") || f->syncs > 0, "no inverted verdict without sync words");
    probe_verdict_short(text, shortForm, sizeof shortForm);
    fuzz_check(std::strncmp(shortForm, text, size_t(colon - text)) == 0, "the short form names the verdict first");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (size < 4)
        return 0;
    const int block = 1 + bytes[0] * 4 > PROBE_BLOCK ? PROBE_BLOCK : 1 + bytes[0] * 4;
    const uint64_t syncs = bytes[1] & 15, inverted = (bytes[1] >> 4) > syncs ? syncs : bytes[1] >> 4;
    const uint64_t framed = bytes[2] & 31, verified = bytes[3] > framed ? framed : bytes[3];
    const uint64_t complemented = (bytes[2] & 32) ? (inverted < verified ? inverted : verified) : 0;
    const uint8_t *x = bytes + 4;
    const size_t n = size - 4;

    probe_measure_reset();
    probe_trace_start(&trace);
    probe_sums total = {};
    char guess[300], guess16[300];
    const char *notAudio = nullptr;
    for (size_t at = 0; at < n; at += size_t(block)) {
        const int len = int(n - at < size_t(block) ? n - at : size_t(block));
        probe_sums b;
        probe_measure_block(x + at, len, &b);
        b.syncs = syncs;
        b.syncsInverted = inverted;
        b.complemented = complemented;
        b.framed = framed;
        b.verified = verified;
        if (at == 0 && probe_guess_format(x, len, guess, sizeof guess))
            notAudio = guess;
        probe_sums_add(&total, &b);
        probe_trace_block(&trace, x + at, len, &b);
        if (!notAudio && total.verified == 0 && probe_guess_16bit(&total, guess16, sizeof guess16))
            notAudio = guess16;
        probe_figures f;
        probe_figures_of(&b, &f);
        check_figures(&b, &f, x + at, size_t(len));
        check_verdict(&f, b.samples, notAudio);
    }
    probe_figures f;
    probe_figures_of(&total, &f);
    if (n)
        check_figures(&total, &f, x, n);
    check_verdict(&f, total.samples, notAudio);
    uint64_t samples = 0;
    for (int i = 0; i < trace.steps; i++)
        samples += trace.step[i].samples;
    fuzz_check(samples == total.samples && trace.total.samples == total.samples,
               "the picture's record holds every sample");
    return 0;
}
