// SPDX-License-Identifier: GPL-2.0-or-later
// The signal probe's record of a run for its picture. The spectrum is
// the mean of Hann-windowed 512-point power spectra, two a block, scaled
// so that a full-scale sine reads 0 dBFS; the eye diagram is a density
// grid: every two-symbol stretch of the detector's output in a block that
// carries the tones, centred on a decision instant where the tones are
// present (their summed magnitude at least half the block's signal),
// entered as line segments interpolated between its samples.
#include "probe_trace.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>

#include "fft.h"
#include "probe_verdict.h"

namespace {

constexpr double PI = 3.141592653589793;
constexpr int FFT = PROBE_TRACE_FFT;
constexpr int BLOCKS_A_SECOND = PROBE_RATE / PROBE_BLOCK;
constexpr float EYE_PRESENT = 0.5;  // tones present from this strength on

double hann[FFT];  // the spectra's window
bool hannBuilt = false;

// Adds the Hann-windowed power spectrum of the FFT samples x, less their
// mean, to t's sum of spectra.
void trace_spectrum(probe_trace *t, const uint8_t *x, double mean)
{
    std::complex<double> a[FFT];
    for (int i = 0; i < FFT; i++)
        a[i] = (x[i] - 128 - mean) / 128.0 * hann[i];
    fft_radix2(a, FFT);
    for (int k = 0; k <= FFT / 2; k++)
        t->spectrum[k] += std::norm(a[k]);
    t->spectra++;
}

// Adds the eye traces of the last block measured, n samples, to t.
void trace_eye(probe_trace *t, int n)
{
    const float *d = probe_measure_detector(), *strength = probe_measure_strength();
    for (int i0 = probe_measure_phase(); i0 + PROBE_EYE_POINTS <= n; i0 += PROBE_N) {
        // The trace only where the tones are, at both ends and the middle.
        if (strength[i0] < EYE_PRESENT || strength[i0 + PROBE_N] < EYE_PRESENT ||
            strength[i0 + 2 * PROBE_N] < EYE_PRESENT)
            continue;
        t->eyeTraces++;
        for (int j = 0; j + 1 < PROBE_EYE_POINTS; j++)
            for (int s = 0; s < PROBE_EYE_SUB; s++) {
                const double y = d[i0 + j] + (d[i0 + j + 1] - d[i0 + j]) * s / PROBE_EYE_SUB;
                const int row = int((PROBE_EYE_RANGE - y) / (2 * PROBE_EYE_RANGE) * PROBE_EYE_ROWS);
                if (row >= 0 && row < PROBE_EYE_ROWS)
                    t->eye[row][j * PROBE_EYE_SUB + s]++;
            }
    }
}

// Joins the steps of t in pairs, each step twice as long.
void trace_join_steps(probe_trace *t)
{
    for (int k = 0; k < PROBE_TRACE_STEPS / 2; k++) {
        const probe_trace_step &a = t->step[2 * k], &b = t->step[2 * k + 1];
        t->step[k] = {std::max(a.peak, b.peak), a.power + b.power, a.sum + b.sum, a.samples + b.samples,
                      a.verified + b.verified, a.failed + b.failed};
    }
    std::fill(t->step + PROBE_TRACE_STEPS / 2, t->step + PROBE_TRACE_STEPS, probe_trace_step{});
    t->steps = PROBE_TRACE_STEPS / 2;
    t->stepSeconds *= 2;
}

}  // namespace

void probe_trace_start(probe_trace *t)
{
    if (!hannBuilt) {
        for (int i = 0; i < FFT; i++)
            hann[i] = 0.5 - 0.5 * std::cos(2 * PI * i / FFT);
        hannBuilt = true;
    }
    std::memset(t, 0, sizeof *t);
    t->stepSeconds = 1;
}

void probe_trace_block(probe_trace *t, const uint8_t *x, int n, const probe_sums *b)
{
    probe_sums_add(&t->total, b);
    uint64_t at = t->blocks / uint64_t(BLOCKS_A_SECOND * t->stepSeconds);
    if (at == PROBE_TRACE_STEPS) {
        trace_join_steps(t);
        at /= 2;
    }
    t->blocks++;
    t->steps = int(at) + 1;
    probe_trace_step &s = t->step[at];
    const double mean = double(b->sum) / double(b->samples);
    s.peak = std::max(s.peak, b->peak);
    s.power += (double(b->sumSq) - mean * double(b->sum)) / (128.0 * 128.0);
    s.sum += double(b->sum) / 128.0;
    s.samples += b->samples;
    s.verified += b->verified;
    s.failed += b->framed - b->verified;
    if (n == PROBE_BLOCK) {
        trace_spectrum(t, x, mean);
        trace_spectrum(t, x + PROBE_BLOCK / 2, mean);
    }
    // The eye only of blocks with the tones as the verdicts see them.
    probe_figures f;
    probe_figures_of(b, &f);
    if (b->toneBlocks && f.toneShare >= PROBE_TONE_SHARE && f.ebn0Db >= PROBE_TONE_EBN0)
        trace_eye(t, n);
}

void probe_trace_finish(probe_trace *t, const char *verdict, const char *input, std::time_t ended)
{
    std::snprintf(t->verdict, sizeof t->verdict, "%s", verdict);
    std::snprintf(t->input, sizeof t->input, "%s", input);
    t->ended = ended;
}

void probe_trace_point_of(const probe_trace *t, int i, probe_trace_point *p)
{
    const probe_trace_step &s = t->step[i];
    const double seconds = t->stepSeconds;
    p->t = double(i) * seconds + double(s.samples) / PROBE_RATE / 2;
    p->peakDb = 20 * std::log10(s.peak / 128.0);
    p->rmsDb = 10 * std::log10(s.power / double(s.samples));
    p->dc = std::fabs(s.sum) / double(s.samples);
    p->verified = double(s.verified) / seconds;
    p->failed = double(s.failed) / seconds;
}

double probe_trace_spectrum_db(const probe_trace *t, int k)
{
    // Power of a bin over that of a full-scale sine's peak bin: the Hann
    // window's coherent gain is 1/2, so such a sine's bin is FFT / 4.
    const double fullScale = (FFT / 4.0) * (FFT / 4.0);
    return t->spectra ? 10 * std::log10(t->spectrum[k] / double(t->spectra) / fullScale) : -INFINITY;
}

int probe_trace_eye_shown(const probe_trace *t)
{
    probe_figures f;
    probe_figures_of(&t->total, &f);
    const bool tones = f.cwRate > 0 || (f.toneShare >= PROBE_TONE_SHARE && f.ebn0Db >= PROBE_TONE_EBN0);
    const uint32_t *cell = &t->eye[0][0];
    return tones && std::any_of(cell, cell + PROBE_EYE_ROWS * PROBE_EYE_COLS, [](uint32_t v) { return v > 0; });
}

probe_trace_mood probe_trace_mood_of(const probe_trace *t)
{
    if (std::strncmp(t->verdict, "decoding", 8) != 0)
        return PROBE_MOOD_BAD;
    return std::strstr(t->verdict, "; but ") ? PROBE_MOOD_PROBLEM : PROBE_MOOD_GOOD;
}
