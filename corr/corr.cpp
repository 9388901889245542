// SPDX-License-Identifier: GPL-2.0-or-later
// Tone correlator (the loop that feeds it the capture ring's blocks is
// corr_loop.cpp).
//
// Four running correlations over the last N samples (sine and cosine of
// each tone) are kept up to date with one subtraction and one addition per
// sample. A tone's strength is the magnitude sqrt(s*s + c*c) of its two
// correlations, which does not depend on the phase of the received carrier
// against the references: a continuous-phase transmitter holds one phase
// for a whole transmission, so a detector that depended on it would lose
// strong signals at unlucky phases. The sample rate gives a whole number of
// samples per symbol (10800 / 1200 = 9), so the symbol windows stay on the
// received symbols between timing corrections.
//
// A first-order DC blocker in front of the correlators,
// y = (x - xPrev) + 0.995 yPrev, takes out any constant or slowly moving
// offset of the sound: the 1800 Hz references make 1.5 cycles in the
// 9-sample window, so a DC offset d would add up to 2d to the zero tone's
// magnitude (the 1200 Hz window, one whole cycle, cancels it), and an
// offset of about half the tone's peak already stops decoding. Receivers
// give one when a flat discriminator output is off tune (a DC of
// mistuning / deviation of the tone's peak), and so do DC-coupled sound
// inputs. Its corner is about 8.6 Hz at 10 800 samples per second; it
// passes both tones within 0.03 dB and half a degree.
//
// Every partial result is rounded to double in the order written (the
// module is built without multiply-add contraction), so the decisions are
// the same on every compiler and processor.
#include "corr.h"

#include <cmath>
#include <cstring>
#include <new>

#include "sym_recovery.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

constexpr double TWO_PI = 6.283185307179586;

// Samples worked as one chunk: their decisions and the 16 before them fit
// one 64-bit history word.
constexpr int32_t CHUNK = 48;

// Products kept: the buffer holds KEPT + N + CHUNK rows and is moved back
// to its start only when a chunk would run past its end.
constexpr int32_t KEPT = 512;

// Just above 1 + 2^-40: when one squared magnitude exceeds the other by
// this factor, their square roots differ by far more than their rounding.
constexpr double ROOT_APART = 1.0 + 1.0 / (1ull << 40);

// One row of the four channels: sine and cosine of the zero tone
// (1800 Hz), then sine and cosine of the one tone (1200 Hz).
struct alignas(32) row {
    double c[4];
};

row *table;            // references: L rows, then rows 0 .. CHUNK - 2 again
row *products;         // products of sample and reference, oldest first
int32_t productsAt;    // products[productsAt] is the oldest of the last N
row sum;               // running sums of the last N products
double level[256];     // sample value b as (b - 128) / 128
double xPrev, yPrev;   // the DC blocker's last input and output
int32_t N;             // samples per symbol, 4 .. 16
int32_t L;             // reference rows
int32_t tableIndex;    // reference row of the next sample, 0 .. L - 1
uint16_t history;      // per-sample decisions, bit 0 newest
uint16_t oldestMask;   // the oldest decision of the window in history
uint8_t ones;          // set decisions among the last N
uint8_t countdown;     // samples to the next symbol decision (0: 256)

// sqrt(one) - sqrt(zero) > 0 holds for finite non-negative doubles exactly
// when sqrt(one) > sqrt(zero), and that follows from
// one > zero * ROOT_APART without taking a root; only the rare pair closer
// than that needs the roots themselves.
inline unsigned stronger(double one, double zero)
{
    const unsigned apart = one > zero * ROOT_APART;
    const unsigned above = one > zero;
    if (__builtin_expect(apart == above, 1))
        return apart;
    return std::sqrt(one) - std::sqrt(zero) > 0;
}

// Set bits among the low 16 of v.
inline unsigned popcount16(unsigned v)
{
    v = v - ((v >> 1) & 0x5555);
    v = (v & 0x3333) + ((v >> 2) & 0x3333);
    v = (v + (v >> 4)) & 0x0F0F;
    return (v + (v >> 8)) & 0x1F;
}

// The four channels as two pairs of lanes, (sine, cosine) of each tone.
typedef double lanes __attribute__((vector_size(16), __may_alias__));
typedef long long lane_mask __attribute__((vector_size(16)));
struct sums {
    lanes zero;
    lanes one;
};

inline sums sums_load(const row *r)
{
    const lanes *v = reinterpret_cast<const lanes *>(r);
    return {v[0], v[1]};
}

inline void sums_store(row *r, sums s)
{
    lanes *v = reinterpret_cast<lanes *>(r);
    v[0] = s.zero;
    v[1] = s.one;
}

// One sample value x through the DC blocker, whose last input and output
// are *xp and *yp.
inline double dc_block(double x, double *xp, double *yp)
{
    const double y = (x - *xp) + CORR_DC_POLE * *yp;
    *xp = x;
    *yp = y;
    return y;
}

// One sample into the sums: the product of x and the reference row ref,
// kept in *kept; the product old of N samples ago leaves the sums first.
inline sums sums_step(sums s, double x, const row *ref, const row *old, row *kept)
{
    const lanes xx = {x, x};
    const sums r = sums_load(ref), o = sums_load(old);
    const sums product = {r.zero * xx, r.one * xx};
    sums_store(kept, product);
    return {s.zero - o.zero + product.zero, s.one - o.one + product.one};
}

// Lane 0 of a comparison as bit 0, lane 1 as bit 1.
inline unsigned lane_bits(lane_mask m)
{
#if defined(__SSE2__)
    return static_cast<unsigned>(_mm_movemask_pd(reinterpret_cast<__m128d>(m)));
#else
    return static_cast<unsigned>((m[0] & 1) | (m[1] & 2));
#endif
}

// The decisions of two consecutive samples from their sums: bit 1 the
// earlier sample's, bit 0 the later's. Lane 0 is the later sample.
inline unsigned decide2(const sums *earlier, const sums *later)
{
    const lanes zs = {later->zero[0], earlier->zero[0]};
    const lanes zc = {later->zero[1], earlier->zero[1]};
    const lanes os = {later->one[0], earlier->one[0]};
    const lanes oc = {later->one[1], earlier->one[1]};
    const lanes zero = zs * zs + zc * zc;
    const lanes one = os * os + oc * oc;
    const lane_mask apart = one > zero * ROOT_APART;
    const lane_mask above = one > zero;
    if (__builtin_expect(lane_bits(apart ^ above) == 0, 1))
        return lane_bits(apart);
    return stronger(one[0], zero[0]) | stronger(one[1], zero[1]) << 1;
}

// The decisions of four consecutive samples a (earliest) .. d: bit 3 is
// a's, bit 0 d's.
inline unsigned decide4(sums a, sums b, sums c, sums d)
{
    return decide2(&a, &b) << 2 | decide2(&c, &d);
}

// The window of N decisions in the history word.
inline unsigned window()
{
    return (static_cast<unsigned>(oldestMask) << 1) - 1;
}

// The symbol decisions that fall in a chunk of m samples whose decisions
// end history word hist (bit 0 the chunk's last sample). *due is the
// chunk index of the next one; on return, that of the next chunk.
inline void symbols(uint64_t hist, int32_t m, uint32_t *due)
{
    const unsigned w = window();
    uint32_t at = *due;
    while (at < static_cast<uint32_t>(m)) {
        history = static_cast<uint16_t>(hist >> (m - 1 - static_cast<int32_t>(at)));
        ones = static_cast<uint8_t>(popcount16(history & w));
        const uint8_t next = static_cast<uint8_t>(sym_recovery_1200(history, ones, N));
        at += next ? next : 256u;
    }
    *due = at - static_cast<uint32_t>(m);
}

}  // namespace

unsigned corr_decide4(const double s[4][4])
{
    row rows[4];
    for (int j = 0; j < 4; j++)
        for (int c = 0; c < 4; c++)
            rows[j].c[c] = s[j][c];
    return decide4(sums_load(&rows[0]), sums_load(&rows[1]), sums_load(&rows[2]),
                   sums_load(&rows[3]));
}

int corr_setup(const fsk_params *params, int32_t sampleRate)
{
    const int32_t n = sampleRate / params->baudRate;
    if (n < 4 || n > 16 || params->tablePeriods < 1)
        return -1;
    N = n;
    L = N * params->tablePeriods;
    tableIndex = 0;
    history = 0;
    ones = 0;
    countdown = static_cast<uint8_t>(N);
    oldestMask = static_cast<uint16_t>(1u << (N - 1));
    productsAt = 0;
    xPrev = 0.0;
    yPrev = 0.0;

    delete[] table;
    delete[] products;
    table = new (std::nothrow) row[L + CHUNK - 1];
    products = new (std::nothrow) row[KEPT + N + CHUNK];
    if (!table || !products)
        return -1;
    for (int32_t k = 0; k < N; k++)
        products[k] = row{};
    sum = row{};
    for (int b = 0; b < 256; b++)
        level[b] = (b - 128) / 128.0;

    const double zeroCycles = static_cast<double>(params->zeroFreq) / params->baudRate;
    const double oneCycles = static_cast<double>(params->oneFreq) / params->baudRate;
    for (int32_t i = 0; i < L; i++) {
        const double at = static_cast<double>(i) / N;
        const double zeroPhase = TWO_PI * zeroCycles * at;
        const double onePhase = TWO_PI * oneCycles * at;
        table[i] = row{{std::sin(zeroPhase), std::cos(zeroPhase), std::sin(onePhase),
                        std::cos(onePhase)}};
    }
    for (int32_t i = L; i < L + CHUNK - 1; i++)
        table[i] = table[i % L];
    return 0;
}

// The steps of the plain sample-by-sample demodulator, as this loop does
// them:
// - x = (b - 128) / 128: the level table; then the DC blocker, whose y
//   goes on as x.
// - Each channel's sum loses ring entry k and gains table[tableIndex] * x,
//   which becomes entry k: the products sit in a straight buffer instead
//   of a ring (old[k] the one N samples back, kept[k] the new one), and
//   the four sums are two pairs of lanes; the same operations in the same
//   order, so the same values.
// - tableIndex advances and wraps at L: the table is repeated past its
//   end, so ref[k] needs no wrap inside a chunk.
// - The decision sqrt(one) - sqrt(zero) > 0 is shifted into history:
//   decide4 makes it for four samples at once, and a chunk's decisions
//   gather in the 64-bit word hist.
// - ones (set decisions of the window) and the countdown to the symbol
//   decision: symbols() reads history and ones out of hist at each
//   symbol's sample, once the next chunk's sums are under way, so the
//   timing recovery and the codeword layer run beside the chain of
//   additions instead of stalling it; due is the countdown.
void corr_block(const uint8_t *data, int n)
{
    sums s = sums_load(&sum);
    uint64_t hist = history;
    double xp = xPrev, yp = yPrev;
    uint32_t due = countdown ? countdown - 1u : 255u;
    int32_t ti = tableIndex, oldest = productsAt;
    uint64_t chunkHist = 0;  // the last chunk's decisions, its symbols still to come
    int32_t chunkLength = 0;

    for (int at = 0; at < n;) {
        const int32_t m = n - at < CHUNK ? n - at : CHUNK;
        const uint8_t *x = data + at;
        const row *ref = table + ti;
        const row *old = products + oldest;
        row *kept = products + oldest + N;
        int32_t k = 0;
        for (; k + 3 < m; k += 4) {
            const double y0 = dc_block(level[x[k]], &xp, &yp);
            const double y1 = dc_block(level[x[k + 1]], &xp, &yp);
            const double y2 = dc_block(level[x[k + 2]], &xp, &yp);
            const double y3 = dc_block(level[x[k + 3]], &xp, &yp);
            const sums a = sums_step(s, y0, &ref[k], &old[k], &kept[k]);
            const sums b = sums_step(a, y1, &ref[k + 1], &old[k + 1], &kept[k + 1]);
            const sums c = sums_step(b, y2, &ref[k + 2], &old[k + 2], &kept[k + 2]);
            s = sums_step(c, y3, &ref[k + 3], &old[k + 3], &kept[k + 3]);
            hist = hist << 4 | decide4(a, b, c, s);
        }
        if (k < m) {
            // One to three samples left: the last is repeated to make four.
            const int32_t r = m - k;
            sums w[4];
            for (int32_t j = 0; j < r; j++) {
                const double y = dc_block(level[x[k + j]], &xp, &yp);
                s = sums_step(s, y, &ref[k + j], &old[k + j], &kept[k + j]);
                w[j] = s;
            }
            for (int32_t j = r; j < 4; j++)
                w[j] = s;
            hist = hist << r | decide4(w[0], w[1], w[2], w[3]) >> (4 - r);
        }

        if (chunkLength)
            symbols(chunkHist, chunkLength, &due);
        chunkHist = hist;
        chunkLength = m;

        oldest += m;
        if (oldest > KEPT) {
            std::memmove(products, products + oldest, static_cast<size_t>(N) * sizeof(row));
            oldest = 0;
        }
        ti += m;
        while (ti >= L)
            ti -= L;
        at += m;
    }
    if (chunkLength)
        symbols(chunkHist, chunkLength, &due);

    sums_store(&sum, s);
    xPrev = xp;
    yPrev = yp;
    productsAt = oldest;
    tableIndex = ti;
    history = static_cast<uint16_t>(hist);
    ones = static_cast<uint8_t>(popcount16(history & window()));
    countdown = static_cast<uint8_t>(due + 1);
}

void corr_sample(uint8_t b)
{
    corr_block(&b, 1);
}

uint16_t corr_history() { return history; }
uint8_t corr_ones() { return ones; }
