// FFSK modulator: every output sample k is taken at signal time
// k / (rate (1 + ppm 1e-6)); within a bit the carrier phase is that at the
// start of the bit plus 2 pi f (time into the bit), and the phase at the
// start of the next bit adds 2 pi f / 1200, so it never jumps. The tone
// then passes the de-emphasis filter, and noise, DC offset and clipping
// follow in that order.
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

// Takes one sample of the clean tone x through the rest of the chain.
void emit(modulator_state *st, double x, std::vector<double> *out)
{
    st->lpY += st->lpA * (x - st->lpY);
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
        const double u = (ts - t0) * MODULATOR_BAUD;
        const size_t b = u <= 0 ? 0 : std::min(static_cast<size_t>(u), n - 1);
        for (; i < b; i++)
            phi = std::fmod(phi + TWO_PI * tone(st, bits[i]) / MODULATOR_BAUD, TWO_PI);
        const double into = ts - t0 - static_cast<double>(i) / MODULATOR_BAUD;
        emit(st, st->p.level * std::cos(phi + TWO_PI * tone(st, bits[i]) * into), out);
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
    for (; static_cast<double>(st->k) / st->fsEff < t1; st->k++, count++)
        if (out)
            emit(st, 0.0, out);
    st->t = t1;
    return count;
}
