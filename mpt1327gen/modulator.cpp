// SPDX-License-Identifier: GPL-2.0-or-later
// FFSK modulator: every output sample k is taken at signal time
// k / (rate (1 + ppm 1e-6)); within a bit the carrier phase is that at the
// start of the bit plus 2 pi f (time into the bit), and the phase at the
// start of the next bit adds 2 pi f / 1200, so it never jumps. The tone
// then passes, when asked, FM at RF and a receiver, and the de-emphasis
// filter, and noise, DC offset and clipping follow in that order.
//
// FM at RF is simulated in complex baseband against the receiver's tuning
// at fmSteps steps an output sample (the tone taken at each step): the
// carrier's frequency is the mistuning plus the deviation times the tone
// over L; complex white noise is added at the carrier-to-noise ratio in
// the channel, a windowed-sinc filter of the channel's width is the IF,
// the discriminator takes the phase step from one IF sample to the next
// (a limiter-discriminator: the amplitude is ignored), and a windowed-sinc
// audio filter limits its output before every fmSteps-th step becomes an
// output sample, scaled so that the deviation gives L.
#include "modulator.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double TWO_PI = 6.283185307179586476925286766559;

// Uniform in (0, 1] from the top 53 bits of the generator.
double uniform(modulator_state *st)
{
    return static_cast<double>((st->rng() >> 11) + 1) * 0x1.0p-53;
}

// Standard normal value, Box-Muller, two values per pair of uniforms.
double gauss(modulator_state *st)
{
    if (st->haveSpare) {
        st->haveSpare = false;
        return st->spare;
    }
    const double r = std::sqrt(-2.0 * std::log(uniform(st)));
    const double a = TWO_PI * uniform(st);
    st->spare = r * std::sin(a);
    st->haveSpare = true;
    return r * std::cos(a);
}

// Windowed-sinc (Hamming) low-pass of the given cutoff at rate, unit gain
// at 0 Hz.
void lowpass_taps(double cutoff, double rate, double taps[MODULATOR_FM_TAPS])
{
    const int mid = MODULATOR_FM_TAPS / 2;
    double total = 0;
    for (int n = 0; n < MODULATOR_FM_TAPS; n++) {
        const double u = 2.0 * cutoff / rate * (n - mid);
        const double sinc = n == mid ? 1.0 : std::sin(TWO_PI / 2 * u) / (TWO_PI / 2 * u);
        taps[n] = sinc * (0.54 - 0.46 * std::cos(TWO_PI * n / (MODULATOR_FM_TAPS - 1)));
        total += taps[n];
    }
    for (int n = 0; n < MODULATOR_FM_TAPS; n++)
        taps[n] /= total;
}

// The filter taps over a history whose newest entry is at.
double filter(const double taps[MODULATOR_FM_TAPS], const double h[MODULATOR_FM_TAPS], int at)
{
    double y = 0;
    for (int n = 0; n < MODULATOR_FM_TAPS; n++)
        y += taps[n] * h[(at + MODULATOR_FM_TAPS - n) % MODULATOR_FM_TAPS];
    return y;
}

// The clean tone at the fmSteps steps of one output sample (x, the last at
// the sample's time) sent as FM at RF (carrier 1 when keyed, 0 when not)
// and received by a flat limiter-discriminator: the receiver's audio, full
// scale 1. Without carrier it is the discriminator's noise.
double fm_receive(modulator_state *st, const double *x, double carrier)
{
    const double stepRate = st->fsEff * st->fmSteps;
    for (int j = 0; j < st->fmSteps; j++) {
        const double hz = st->p.fmMistuneHz + MODULATOR_FM_DEVIATION_HZ * x[j] / st->p.level;
        st->fmTheta = std::remainder(st->fmTheta + TWO_PI * hz / stepRate, TWO_PI);
        st->fmAt = (st->fmAt + 1) % MODULATOR_FM_TAPS;
        st->fmI[st->fmAt] = carrier * std::cos(st->fmTheta) + st->fmSigma * gauss(st);
        st->fmQ[st->fmAt] = carrier * std::sin(st->fmTheta) + st->fmSigma * gauss(st);
        const double i = filter(st->fmIfTaps, st->fmI, st->fmAt);
        const double q = filter(st->fmIfTaps, st->fmQ, st->fmAt);
        // The phase step from the last IF sample: arg(z conj(zPrev)).
        const double step = std::atan2(q * st->fmPrevI - i * st->fmPrevQ,
                                       i * st->fmPrevI + q * st->fmPrevQ);
        st->fmPrevI = i;
        st->fmPrevQ = q;
        st->fmAudio[st->fmAt] = step * stepRate / TWO_PI;
    }
    // Only the last step becomes the output sample: the audio filter is
    // taken there alone.
    const double audio = filter(st->fmAudioTaps, st->fmAudio, st->fmAt);
    return audio / MODULATOR_FM_DEVIATION_HZ * st->p.level;
}

// Simulation steps an output sample: fmSteps with FM at RF, else 1.
int steps(const modulator_state *st)
{
    return st->p.fm ? st->fmSteps : 1;
}

// Takes one sample of the clean tone through the rest of the chain: x
// holds its values at the steps of the sample, the last at the sample's
// time (carrier: 1 keyed, 0 silent).
void emit(modulator_state *st, const double *x, double carrier, std::vector<double> *out)
{
    const double in = st->p.fm ? fm_receive(st, x, carrier) : x[0];
    st->lpY += st->lpA * (in - st->lpY);
    double y = st->lpGain * st->lpY;
    if (st->sigma > 0)
        y += st->sigma * gauss(st);
    y += st->p.dc;
    out->push_back(std::clamp(y, -st->p.clip, st->p.clip));
}

double tone(const modulator_state *st, uint8_t bit)
{
    return (bit ? MODULATOR_ONE_HZ : MODULATOR_ZERO_HZ) + st->p.toneOffset;
}

}  // namespace

modulator_params modulator_defaults()
{
    modulator_params p;
    p.rate = 10800;
    p.level = 0.5;
    p.noise = true;
    p.ebn0Db = 40.0;
    p.toneOffset = 0.0;
    p.clockPpm = 0.0;
    p.dc = 0.0;
    p.clip = 1.0;
    p.fm = false;
    p.fmCnrDb = 30.0;
    p.fmMistuneHz = 0.0;
    p.deemphUs = 0;
    p.phaseDeg = 0.0;
    p.seed = 1;
    return p;
}

double modulator_noise_sigma(double level, int rate, double ebn0Db)
{
    const double ebn0 = std::pow(10.0, ebn0Db / 10.0);
    return std::sqrt(level * level * rate / (4.0 * MODULATOR_BAUD * ebn0));
}

void modulator_init(modulator_state *st, const modulator_params *p)
{
    st->p = *p;
    st->fsEff = p->rate * (1.0 + p->clockPpm * 1e-6);
    st->t = 0.0;
    st->k = 0;
    st->phase = std::fmod(p->phaseDeg / 360.0 * TWO_PI, TWO_PI);
    if (st->phase < 0)
        st->phase += TWO_PI;
    st->sigma = p->noise ? modulator_noise_sigma(p->level, p->rate, p->ebn0Db) : 0.0;
    st->lpA = 1.0;
    st->lpGain = 1.0;
    if (p->deemphUs > 0) {
        // y[n] = y[n-1] + a (x[n] - y[n-1]) with a = 1 - exp(-1 / (tau fs)):
        // |H(w)|^2 = a^2 / (1 - 2 (1 - a) cos w + (1 - a)^2).
        const double a = 1.0 - std::exp(-1.0 / (p->deemphUs * 1e-6 * st->fsEff));
        const double w = TWO_PI * MODULATOR_DEEMPH_REF_HZ / st->fsEff;
        const double h2 = a * a / (1.0 - 2.0 * (1.0 - a) * std::cos(w) + (1.0 - a) * (1.0 - a));
        st->lpA = a;
        st->lpGain = 1.0 / std::sqrt(h2);
    }
    st->lpY = 0.0;
    st->fmSteps = std::min(static_cast<int>(std::ceil(40000.0 / st->fsEff)), MODULATOR_FM_MAX_STEPS);
    const double stepRate = st->fsEff * st->fmSteps;
    // Carrier power 1; noise of one-sided density N0 = 1 / (CNR channel)
    // over the whole step rate, half in I and half in Q.
    const double n0 = 1.0 / (std::pow(10.0, p->fmCnrDb / 10.0) * MODULATOR_FM_CHANNEL_HZ);
    st->fmSigma = std::sqrt(n0 * stepRate / 2.0);
    st->fmTheta = 0.0;
    st->fmPrevI = 1.0;
    st->fmPrevQ = 0.0;
    st->fmAt = 0;
    lowpass_taps(MODULATOR_FM_CHANNEL_HZ / 2, stepRate, st->fmIfTaps);
    lowpass_taps(std::min(MODULATOR_FM_AUDIO_HZ, 0.45 * st->fsEff), stepRate, st->fmAudioTaps);
    for (int n = 0; n < MODULATOR_FM_TAPS; n++)
        st->fmI[n] = st->fmQ[n] = st->fmAudio[n] = 0.0;
    st->rng.seed(p->seed);
    st->haveSpare = false;
    st->spare = 0.0;
}

size_t modulator_bits(modulator_state *st, const uint8_t *bits, size_t n,
                      std::vector<double> *out)
{
    if (n == 0)
        return 0;
    const double t0 = st->t;
    const double t1 = t0 + static_cast<double>(n) / MODULATOR_BAUD;
    size_t i = 0;              // bit of the last sample
    double phi = st->phase;    // carrier phase at the start of bit i
    size_t count = 0;
    for (;; st->k++, count++) {
        const double ts = static_cast<double>(st->k) / st->fsEff;
        if (ts >= t1)
            break;
        if (!out)
            continue;
        double x[MODULATOR_FM_MAX_STEPS];
        const int m = steps(st);
        for (int j = 0; j < m; j++) {
            const double at = (static_cast<double>(st->k) - static_cast<double>(m - 1 - j) / m) /
                              st->fsEff;
            const double u = (at - t0) * MODULATOR_BAUD;
            const size_t b = u <= 0 ? 0 : std::min(static_cast<size_t>(u), n - 1);
            for (; i < b; i++)
                phi = std::fmod(phi + TWO_PI * tone(st, bits[i]) / MODULATOR_BAUD, TWO_PI);
            const double into = at - t0 - static_cast<double>(i) / MODULATOR_BAUD;
            x[j] = st->p.level * std::cos(phi + TWO_PI * tone(st, bits[i]) * into);
        }
        emit(st, x, 1.0, out);
    }
    for (; i < n; i++)
        phi = std::fmod(phi + TWO_PI * tone(st, bits[i]) / MODULATOR_BAUD, TWO_PI);
    st->phase = phi;
    st->t = t1;
    return count;
}

size_t modulator_silence(modulator_state *st, double seconds, std::vector<double> *out)
{
    const double t1 = st->t + seconds;
    size_t count = 0;
    const double x[MODULATOR_FM_MAX_STEPS] = {};
    for (; static_cast<double>(st->k) / st->fsEff < t1; st->k++, count++)
        if (out)
            emit(st, x, 0.0, out);
    st->t = t1;
    return count;
}
