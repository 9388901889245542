// SPDX-License-Identifier: GPL-2.0-or-later
// The band's oscillators and noise. Time is shared by every carrier: the
// I/Q samples whose position in sound samples falls in the interval
// between sound samples k - 1 and k of a block are counted once per block
// (band_begin), and each carrier runs its oscillator over them with the
// frequency moving linearly across the interval.
#include "band_dsp.h"

#include <cmath>

namespace {

constexpr double TWO_PI = 6.283185307179586476925286766559;
constexpr double TWO_32 = 4294967296.0;
constexpr double FIXED = 65536.0;  // fraction bits of the frequency words

// xorshift64*: the noise's uniform bits.
uint64_t next_random(uint64_t *x)
{
    *x ^= *x >> 12;
    *x ^= *x << 25;
    *x ^= *x >> 27;
    return *x * 0x2545F4914F6CDD1DULL;
}

// A near-Gaussian value of mean 0 and variance 1: the sum of four uniform
// 16-bit values (Irwin-Hall), scaled.
inline float gaussian(uint64_t *x)
{
    const uint64_t r = next_random(x);
    const uint32_t sum = static_cast<uint32_t>((r & 0xFFFF) + ((r >> 16) & 0xFFFF) +
                                               ((r >> 32) & 0xFFFF) + (r >> 48));
    constexpr float MEAN = 2.0f * 65535.0f;
    constexpr float SCALE = 1.7320508f / 65536.0f;  // sqrt(12 / 4) per unit of 65536
    return (static_cast<float>(sum) - MEAN) * SCALE;
}

band_osc *find_osc(band_state *s, uint64_t id)
{
    for (band_osc &o : s->osc)
        if (o.id == id)
            return &o;
    s->osc.push_back({id, false, 0, 0.0});
    return &s->osc.back();
}

}  // namespace

void band_init(band_state *s, const band_params *p)
{
    s->p = *p;
    s->frac = 0;
    band_tune(s, p->center, p->rate, p->ppm);
    s->rng = p->seed * 0x9E3779B97F4A7C15ULL + 0x632BE59BD9B4E019ULL;
    if (s->rng == 0)
        s->rng = 1;
    for (int k = 0; k < (1 << BAND_SINE_BITS); k++) {
        const double a = TWO_PI * k / (1 << BAND_SINE_BITS);
        s->sine[k][0] = static_cast<float>(std::cos(a));
        s->sine[k][1] = static_cast<float>(std::sin(a));
    }
    s->osc.clear();
    s->n = 0;
}

void band_tune(band_state *s, int64_t center, int rate, double ppm)
{
    s->p.center = center;
    s->p.rate = rate;
    s->p.ppm = ppm;
    const double scale = 1.0 + ppm * 1e-6;
    s->fsTrue = rate * scale;
    s->loTrue = static_cast<double>(center) * scale;
    s->step = BAND_AUDIO_RATE / s->fsTrue;
    const double cnr = std::pow(10.0, s->p.cnrDb / 10.0);
    s->sigma = s->p.noise ? std::sqrt(BAND_CARRIER_LEVEL * BAND_CARRIER_LEVEL * rate /
                                      (BAND_CHANNEL_HZ * cnr) / 2.0)
                          : 0.0;
}

double band_offset_hz(const band_state *s, double hz)
{
    return (hz - s->loTrue) / (1.0 + s->p.ppm * 1e-6);
}

void band_begin(band_state *s, size_t len)
{
    s->count.resize(len);
    s->start.resize(len);
    size_t n = 0;
    for (size_t k = 0; k < len; k++) {
        // The I/Q samples at positions [0, 1) of the interval ending at
        // sound sample k.
        s->start[k] = s->frac;
        uint32_t c = 0;
        while (s->frac < 1.0) {
            c++;
            s->frac += s->step;
        }
        s->frac -= 1.0;
        s->count[k] = c;
        n += c;
    }
    s->n = n;
    s->i.assign(n, 0.0f);
    s->q.assign(n, 0.0f);
    for (band_osc &o : s->osc)
        o.used = false;
}

void band_add(band_state *s, uint64_t id, double hz, const double *audio, const uint8_t *on)
{
    band_osc *o = find_osc(s, id);
    o->used = true;
    const double perHz = TWO_32 / s->fsTrue;
    const double w0 = (hz - s->loTrue) * perHz;  // cycles per I/Q sample, times 2^32
    const double wDev = BAND_DEVIATION_HZ * perHz;
    constexpr int SHIFT = 32 - BAND_SINE_BITS;
    const float level = static_cast<float>(BAND_CARRIER_LEVEL);
    uint32_t ph = o->phase;
    double prev = o->last;
    size_t at = 0;
    float *bi = s->i.data();
    float *bq = s->q.data();
    for (size_t k = 0; k < s->count.size(); k++) {
        const uint32_t c = s->count[k];
        const double a = w0 + wDev * prev;
        const double d = wDev * (audio[k] - prev);
        // The frequency word in 1/65536 of a phase step, moving by dw a sample.
        int64_t w = static_cast<int64_t>((a + d * s->start[k]) * FIXED);
        const int64_t dw = static_cast<int64_t>(d * s->step * FIXED);
        prev = audio[k];
        if (!on[k]) {
            for (uint32_t m = 0; m < c; m++, w += dw)
                ph += static_cast<uint32_t>(w >> 16);
            at += c;
            continue;
        }
        for (uint32_t m = 0; m < c; m++, at++, w += dw) {
            ph += static_cast<uint32_t>(w >> 16);
            const float *t = s->sine[ph >> SHIFT];
            bi[at] += level * t[0];
            bq[at] += level * t[1];
        }
    }
    o->phase = ph;
    o->last = prev;
}

void band_end(band_state *s)
{
    if (s->sigma > 0) {
        const float sigma = static_cast<float>(s->sigma);
        for (size_t k = 0; k < s->n; k++) {
            s->i[k] += sigma * gaussian(&s->rng);
            s->q[k] += sigma * gaussian(&s->rng);
        }
    }
    for (size_t k = 0; k < s->osc.size();) {
        if (s->osc[k].used) {
            k++;
        } else {
            s->osc[k] = s->osc.back();
            s->osc.pop_back();
        }
    }
}
