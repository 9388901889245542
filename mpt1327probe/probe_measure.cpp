// SPDX-License-Identifier: GPL-2.0-or-later
// Signal probe measurements, a block at a time.
//
// The tone detector is the demodulator's: after the one-pole DC blocker
// y = (x - xPrev) + 0.995 yPrev, the sine and cosine correlations of the
// last N = 9 samples with each tone, a tone's strength the magnitude of
// the pair. Over one symbol a tone of peak amplitude A gives magnitude
// A N / 2 in its own detector (both tones make whole cycles of their
// double frequency in 9 samples, so the phase does not matter), and white
// noise of variance s^2 adds a complex Gaussian of power N s^2: at the
// sample that ends a symbol, the sent tone's squared magnitude has signal
// power S = (A N / 2)^2 and noise power N s^2, whose ratio is
// A^2 N / (4 s^2), the Eb/N0 of the signal. The sent tone is taken to be
// the one most of the last 9 per-sample decisions name, as the
// demodulator decides a bit (the stronger tone of each sample alone would
// favour the noise). S and the noise are estimated from the second and
// fourth moments of its squared magnitude (for a constant signal in
// complex Gaussian noise, S^2 = 2 M2^2 - M4), at the sample of the symbol
// period where the signal is strongest: where the window lies on one
// symbol, the tone's magnitude does not depend on the symbols around it.
//
// The mains hum is read from sums of 9 samples (which take out the
// 1200 Hz tone) by a DFT of the 120 sums of a block, whose bins are 10 Hz
// apart: 50, 100, 150 and 60, 120, 180 Hz.
#include "probe_measure.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "corr.h"

namespace {

constexpr double PI = 3.141592653589793;
constexpr int PERIOD = 18;         // the references' common period, samples
constexpr int CLIP_MIN = 8;        // a clip level is this far from 128 or more
constexpr double TONE_BLOCK = 0.25;  // a block carries the tones from this share of its power on
constexpr int GROUPS = PROBE_BLOCK / PROBE_N;
constexpr int HUM_BINS[2][3] = {{5, 10, 15}, {6, 12, 18}};

// The references, indexed by the stream's sample number mod PERIOD.
double oneRe[PERIOD], oneIm[PERIOD], zeroRe[PERIOD], zeroIm[PERIOD];
double groupCos[GROUPS], groupSin[GROUPS];  // the hum DFT's, by bin x sum mod GROUPS
double humGain[2][3];  // what the sum of 9 samples passes of each hum bin's tone
bool tablesBuilt = false;

// Detector state across blocks.
double dcX = 0, dcY = 0;           // the blocker's last input and output
unsigned decisions = 0;            // the last 9 per-sample decisions (one stronger), newest in bit 0
uint64_t position = 0;             // stream samples measured so far

// The last 8 blocked samples of the block before, then this block's,
// oldest first: the detector's first windows reach back 8 samples.
double blocked[PROBE_N - 1 + PROBE_BLOCK];
float detector[PROBE_BLOCK];
float strength[PROBE_BLOCK];
int bestPhase = 0;
double pastM2[PROBE_N], pastM4[PROBE_N], pastCount[PROBE_N];  // halved every block

// Signal power of the sent tone from the sums of its squared
// magnitude m2 and of their squares m4 over count symbols (0 for none).
double probe_signal_power(double m2, double m4, double count)
{
    if (count <= 0)
        return 0;
    const double M2 = m2 / count, M4 = m4 / count;
    return std::sqrt(std::max(0.0, 2 * M2 * M2 - M4));
}

void probe_build_tables()
{
    for (int p = 0; p < PERIOD; p++) {
        oneRe[p] = std::cos(2 * PI * p / 9);
        oneIm[p] = -std::sin(2 * PI * p / 9);
        zeroRe[p] = std::cos(2 * PI * p / 6);
        zeroIm[p] = -std::sin(2 * PI * p / 6);
    }
    for (int m = 0; m < GROUPS; m++) {
        groupCos[m] = std::cos(2 * PI * m / GROUPS);
        groupSin[m] = std::sin(2 * PI * m / GROUPS);
    }
    for (int fam = 0; fam < 2; fam++)
        for (int j = 0; j < 3; j++) {
            // The sum of 9 samples passes a tone of f Hz with this gain.
            const double w = PI * HUM_BINS[fam][j] * 10.0 / PROBE_RATE;
            humGain[fam][j] = std::sin(PROBE_N * w) / std::sin(w);
        }
    tablesBuilt = true;
}

// Power of the hum families in one whole block of samples v = b - 128.
void probe_hum(const uint8_t *x, probe_sums *s)
{
    double g[GROUPS];
    for (int m = 0; m < GROUPS; m++) {
        int t = 0;
        for (int k = 0; k < PROBE_N; k++)
            t += x[m * PROBE_N + k] - 128;
        g[m] = t / 128.0;
    }
    for (int fam = 0; fam < 2; fam++) {
        double power = 0;
        for (int j = 0; j < 3; j++) {
            const int bin = HUM_BINS[fam][j];
            double re = 0, im = 0;
            for (int m = 0; m < GROUPS; m++) {
                re += g[m] * groupCos[bin * m % GROUPS];
                im += g[m] * groupSin[bin * m % GROUPS];
            }
            const double amp = 2 * std::sqrt(re * re + im * im) / (GROUPS * humGain[fam][j]);
            power += amp * amp / 2;
        }
        s->humEnergy[fam] = power * PROBE_BLOCK;
    }
    s->humSamples = PROBE_BLOCK;
}

// The samples at a clip level among x's extremes: an extreme value at
// least CLIP_MIN from 128, held by 1% of the samples or more and by more
// than twice as many as the value next inside it, which a tone of
// fundamental amplitude a1 (full scale, 0 for none) exceeds by 2% and
// half a step when there is one (a clean tone's own peaks also pile up
// on one value). Each sample is counted once: a constant block (lo ==
// hi) has no value inside its extreme and is clipped only when it sits
// at an end of the 8-bit range, 0 or 255, where a signal has been held.
uint64_t probe_clipped(const uint32_t *hist, int n, int lo, int hi, double mean, double a1)
{
    if (lo == hi)
        return lo == 0 || lo == 255 ? uint64_t(n) : 0;
    uint64_t clipped = 0;
    const int ends[2][2] = {{hi, hi - 1}, {lo, lo + 1}};  // lo < hi: both inside 0 .. 255
    for (const auto &e : ends) {
        const double m = std::fabs(e[0] - 128 - mean) / 128;
        if (std::abs(e[0] - 128) < CLIP_MIN || hist[e[0]] * 100 < uint32_t(n) ||
            hist[e[0]] <= 2 * hist[e[1]] || (a1 > 0 && a1 < 1.02 * (m + 0.5 / 128)))
            continue;
        clipped += hist[e[0]];
    }
    return clipped;
}

}  // namespace

void probe_measure_reset()
{
    dcX = dcY = 0;
    decisions = 0;
    position = 0;
    std::fill(std::begin(blocked), std::end(blocked), 0.0);
    bestPhase = 0;
    std::fill(std::begin(pastM2), std::end(pastM2), 0.0);
    std::fill(std::begin(pastM4), std::end(pastM4), 0.0);
    std::fill(std::begin(pastCount), std::end(pastCount), 0.0);
}

void probe_measure_block(const uint8_t *x, int n, probe_sums *s)
{
    if (!tablesBuilt)
        probe_build_tables();
    *s = probe_sums{};
    s->samples = uint64_t(n);

    int lo = 255, hi = 0;
    uint32_t hist[256] = {};
    for (int i = 0; i < n; i++) {
        hist[x[i]]++;
        const int v = x[i] - 128;
        s->sum += v;
        s->sumSq += uint64_t(v * v);
        lo = std::min(lo, int(x[i]));
        hi = std::max(hi, int(x[i]));
        const double xv = v / 128.0;
        dcY = (xv - dcX) + CORR_DC_POLE * dcY;
        dcX = xv;
        blocked[PROBE_N - 1 + i] = dcY;
    }
    s->peak = std::max(128 - lo, hi - 128);
    s->lo = lo;
    s->hi = hi;
    s->railed = hist[0] + hist[255];
    // The byte pairs of 16-bit samples: stream positions even and odd.
    for (int i = 0; i < n; i++) {
        const int parity = int((position + uint64_t(i)) & 1);
        s->parityHist[parity][x[i]]++;
    }
    if (n == PROBE_BLOCK)
        probe_hum(x, s);

    // The detector, sample by sample: squared magnitudes of both tones,
    // their moments at each of the 9 sample phases.
    double m2[PROBE_N] = {}, m4[PROBE_N] = {};
    int count[PROBE_N] = {};
    for (int i = 0; i < n; i++) {
        double r1 = 0, i1 = 0, r0 = 0, i0 = 0;
        int p = int((position + uint64_t(i) + PERIOD - (PROBE_N - 1)) % PERIOD);
        for (int k = 0; k < PROBE_N; k++, p = p + 1 == PERIOD ? 0 : p + 1) {
            const double y = blocked[i + k];
            r1 += y * oneRe[p];
            i1 += y * oneIm[p];
            r0 += y * zeroRe[p];
            i0 += y * zeroIm[p];
        }
        const double one = r1 * r1 + i1 * i1, zero = r0 * r0 + i0 * i0;
        decisions = ((decisions << 1) | (one > zero)) & ((1u << PROBE_N) - 1);
        const double w = __builtin_popcount(decisions) > PROBE_N / 2 ? one : zero;
        const int ph = int((position + uint64_t(i)) % PROBE_N);
        m2[ph] += w;
        m4[ph] += w * w;
        count[ph]++;
        detector[i] = float(std::sqrt(one) - std::sqrt(zero));
        strength[i] = float(std::sqrt(one) + std::sqrt(zero));
    }
    // The last 8 blocked samples move to the front, for the next block's
    // first windows (a forward copy: the source lies after the destination).
    std::copy(blocked + n, blocked + n + PROBE_N - 1, blocked);
    // The symbols are decided at the phase where the sent tone's signal
    // power was highest in the blocks before (their sums halved every
    // block), so that the choice does not favour this block's noise; the
    // first block chooses by itself.
    double pastTotal = 0;
    for (int ph = 0; ph < PROBE_N; ph++)
        pastTotal += pastCount[ph];
    bestPhase = 0;
    double bestSignal = -1;
    for (int ph = 0; ph < PROBE_N; ph++) {
        const double sig = pastTotal > 0 ? probe_signal_power(pastM2[ph], pastM4[ph], pastCount[ph])
                                         : probe_signal_power(m2[ph], m4[ph], count[ph]);
        if (sig > bestSignal) {
            bestSignal = sig;
            bestPhase = ph;
        }
        pastM2[ph] = 0.5 * (pastM2[ph] + m2[ph]);
        pastM4[ph] = 0.5 * (pastM4[ph] + m4[ph]);
        pastCount[ph] = 0.5 * (pastCount[ph] + count[ph]);
    }
    const int c = count[bestPhase];
    double signal = probe_signal_power(m2[bestPhase], m4[bestPhase], c);
    const double noise = c ? std::max(m2[bestPhase] / c - signal, 1e-30) : 1;
    const double ac = (double(s->sumSq) - double(s->sum) * double(s->sum) / n) / (n * 128.0 * 128.0);
    const double tone = std::min(2 * signal / (PROBE_N * PROBE_N), ac);
    s->toneEnergy = tone * n;
    if (ac > 0 && tone >= TONE_BLOCK * ac) {
        const double bin = (10 * std::log10(signal / noise) - PROBE_EBN0_LOW) / PROBE_EBN0_STEP;
        s->ebn0Hist[int(std::clamp(bin, 0.0, PROBE_EBN0_BINS - 1.0))] = 1;
        s->toneBlocks = 1;
    } else {
        signal = 0;
    }
    s->clipped = probe_clipped(hist, n, lo, hi, double(s->sum) / n,
                               signal > 0 ? 2 * std::sqrt(signal) / PROBE_N : 0);
    const float scale = signal > 0 ? float(1 / std::sqrt(signal)) : 0.0f;
    for (int i = 0; i < n; i++) {
        detector[i] *= scale;
        strength[i] *= scale;
    }
    position += uint64_t(n);
}

const float *probe_measure_detector()
{
    return detector;
}

const float *probe_measure_strength()
{
    return strength;
}

int probe_measure_phase()
{
    return bestPhase;
}

void probe_sums_add(probe_sums *a, const probe_sums *b)
{
    a->samples += b->samples;
    a->sum += b->sum;
    a->sumSq += b->sumSq;
    if (b->samples) {
        a->peak = std::max(a->peak, b->peak);
        a->lo = a->samples == b->samples ? b->lo : std::min(a->lo, b->lo);
        a->hi = a->samples == b->samples ? b->hi : std::max(a->hi, b->hi);
    }
    a->clipped += b->clipped;
    a->railed += b->railed;
    for (int p = 0; p < 2; p++)
        for (int v = 0; v < 256; v++)
            a->parityHist[p][v] += b->parityHist[p][v];
    a->humEnergy[0] += b->humEnergy[0];
    a->humEnergy[1] += b->humEnergy[1];
    a->humSamples += b->humSamples;
    a->toneEnergy += b->toneEnergy;
    for (int i = 0; i < PROBE_EBN0_BINS; i++)
        a->ebn0Hist[i] += b->ebn0Hist[i];
    a->toneBlocks += b->toneBlocks;
    a->syncs += b->syncs;
    a->syncsInverted += b->syncsInverted;
    a->complemented += b->complemented;
    a->framed += b->framed;
    a->verified += b->verified;
}

void probe_figures_of(const probe_sums *s, probe_figures *f)
{
    const double n = double(s->samples);
    const double mean = n > 0 ? double(s->sum) / n : 0;
    const double ac = n > 0 ? std::max(0.0, double(s->sumSq) / n - mean * mean) / (128.0 * 128.0) : 0;
    f->seconds = n / PROBE_RATE;
    f->peakDb = 20 * std::log10(s->peak / 128.0);
    f->rmsDb = 10 * std::log10(ac);
    f->clipShare = n > 0 ? s->clipped / n : 0;
    f->railShare = n > 0 ? s->railed / n : 0;
    // A sine of amplitude A clipped at C spends the share p = 1 - (2 / pi)
    // asin(C / A) of its time at the clip level: A / C = 1 / cos(pi p / 2).
    f->clipExcessDb = 20 * std::log10(1 / std::cos(PI / 2 * std::min(f->clipShare, 0.95)));
    f->dc = mean / 128.0;
    f->toneShare = ac > 0 ? std::min(1.0, s->toneEnergy / (ac * n)) : 0;
    f->ebn0Db = NAN;
    uint64_t below = 0;
    for (int i = 0; i < PROBE_EBN0_BINS && s->toneBlocks; i++) {
        below += s->ebn0Hist[i];
        if (2 * below >= s->toneBlocks) {
            f->ebn0Db = PROBE_EBN0_LOW + (i + 0.5) * PROBE_EBN0_STEP;
            break;
        }
    }
    for (int k = 0; k < 2; k++)
        f->humShare[k] = ac > 0 && s->humSamples ? std::min(1.0, s->humEnergy[k] / (ac * s->humSamples)) : 0;
    f->lo = s->samples ? s->lo : 128;
    f->hi = s->samples ? s->hi : 128;
    f->syncs = double(s->syncs);
    f->syncRate = f->seconds > 0 ? s->syncs / f->seconds : 0;
    f->invertedShare = s->syncs ? double(s->syncsInverted) / s->syncs : 0;
    f->complemented = double(s->complemented);
    f->cwRate = f->seconds > 0 ? s->verified / f->seconds : 0;
    f->failShare = s->framed ? double(s->framed - s->verified) / s->framed : 0;
}
