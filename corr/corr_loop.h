// The demodulator's block loop, shared by corr.cpp (built for the
// baseline instruction set) and corr_avx.cpp (built for AVX): everything
// here but the state record has internal linkage, so each unit gets the
// loop compiled for its own instruction set. Both do the same IEEE
// operations in the same order and decide alike, bit for bit.
//
// The loop works a chunk of up to CORR_CHUNK samples at a time. For each
// sample the four running sums take out the product of sample and
// reference from N samples ago and add this one's (in that order); each
// group of four samples is then decided together. The per-sample
// decisions of a chunk gather in one 64-bit history word, and the symbol
// decisions that fall in the chunk are read from it once the next chunk's
// sums are under way: the symbol path (timing recovery and codeword
// layer) then runs beside the long chain of additions instead of stalling
// it.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

#include "sym_recovery.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

// Samples worked as one chunk: their decisions and the 16 before them fit
// one 64-bit history word.
constexpr int32_t CORR_CHUNK = 48;

// Products kept: the buffer holds CORR_KEPT + N + CORR_CHUNK rows and is
// moved back to its start only when a chunk would run past its end.
constexpr int32_t CORR_KEPT = 512;

// One row of the four channels: sine and cosine of the zero tone
// (1800 Hz), then sine and cosine of the one tone (1200 Hz).
struct alignas(32) corr_row {
    double c[4];
};

// The demodulator's state, one record shared by both builds of the loop.
struct corr_loop_state {
    corr_row *table;     // references: L rows, then rows 0 .. CORR_CHUNK - 2 again
    corr_row *products;  // products of sample and reference, oldest first
    int32_t productsAt;  // products[productsAt] is the oldest of the last N
    corr_row sum;        // running sums of the last N products
    double level[256];   // sample value b as (b - 128) / 128
    int32_t N;           // samples per symbol, 4 .. 16
    int32_t L;           // reference rows
    int32_t tableIndex;  // reference row of the next sample, 0 .. L - 1
    uint16_t history;    // per-sample decisions, bit 0 newest
    uint16_t oldestMask; // the oldest decision of the window in history
    uint8_t ones;        // set decisions among the last N
    uint8_t countdown;   // samples to the next symbol decision (0: 256)
};

extern corr_loop_state corr_state;

// corr_loop built for AVX (corr_avx.cpp), where the library has that build.
void corr_block_avx(const uint8_t *data, int n);

// Just above 1 + 2^-40: when one squared magnitude exceeds the other by
// this factor, their square roots differ by far more than their rounding.
constexpr double CORR_ROOT_APART = 1.0 + 1.0 / (1ull << 40);

// sqrt(one) - sqrt(zero) > 0 holds for finite non-negative doubles exactly
// when sqrt(one) > sqrt(zero), and that follows from
// one > zero * CORR_ROOT_APART without taking a root; only the rare pair
// closer than that needs the roots themselves.
static inline unsigned corr_stronger(double one, double zero)
{
    const unsigned apart = one > zero * CORR_ROOT_APART;
    const unsigned above = one > zero;
    if (__builtin_expect(apart == above, 1))
        return apart;
    return std::sqrt(one) - std::sqrt(zero) > 0;
}

// Set bits among the low 16 of v.
static inline unsigned corr_popcount16(unsigned v)
{
    v = v - ((v >> 1) & 0x5555);
    v = (v & 0x3333) + ((v >> 2) & 0x3333);
    v = (v + (v >> 4)) & 0x0F0F;
    return (v + (v >> 8)) & 0x1F;
}

#if defined(__AVX__)

// The four channels as the lanes of one vector.
typedef double corr_quad __attribute__((vector_size(32), __may_alias__));
typedef long long corr_quad_mask __attribute__((vector_size(32)));
typedef corr_quad corr_sums;

static inline corr_sums corr_sums_load(const corr_row *r)
{
    return *reinterpret_cast<const corr_quad *>(r);
}

static inline void corr_sums_store(corr_row *r, corr_sums s)
{
    *reinterpret_cast<corr_quad *>(r) = s;
}

// One sample into the sums: the product of x and the reference row ref,
// kept in *kept; the product old of N samples ago leaves the sums first.
static inline corr_sums corr_sums_step(corr_sums s, double x, const corr_row *ref,
                                       const corr_row *old, corr_row *kept)
{
    const corr_quad xx = {x, x, x, x};
    const corr_quad product = corr_sums_load(ref) * xx;
    corr_sums_store(kept, product);
    return s - corr_sums_load(old) + product;
}

__attribute__((noinline)) static unsigned corr_decide_rare(corr_quad one, corr_quad zero)
{
    unsigned bits = 0;
    for (int j = 0; j < 4; j++)
        bits |= corr_stronger(one[j], zero[j]) << j;
    return bits;
}

// The decisions of four consecutive samples a (earliest) .. d from their
// sums, each as corr_stronger decides it: bit 3 is a's, bit 0 d's, as they
// are shifted into the history. Lane j of the magnitudes is sample d - j.
static inline unsigned corr_decide4(corr_sums a, corr_sums b, corr_sums c, corr_sums d)
{
    const corr_quad qa = a * a, qb = b * b, qc = c * c, qd = d * d;
    // (zero d, zero c, one d, one c) and (zero b, zero a, one b, one a),
    // each the sine's square plus the cosine's.
    const corr_quad dc = __builtin_shufflevector(qd, qc, 0, 4, 2, 6) +
                         __builtin_shufflevector(qd, qc, 1, 5, 3, 7);
    const corr_quad ba = __builtin_shufflevector(qb, qa, 0, 4, 2, 6) +
                         __builtin_shufflevector(qb, qa, 1, 5, 3, 7);
    const corr_quad zero = __builtin_shufflevector(dc, ba, 0, 1, 4, 5);
    const corr_quad one = __builtin_shufflevector(dc, ba, 2, 3, 6, 7);
    const corr_quad_mask apart = one > zero * CORR_ROOT_APART;
    const corr_quad_mask above = one > zero;
    if (__builtin_expect(_mm256_movemask_pd(reinterpret_cast<__m256d>(apart ^ above)) == 0, 1))
        return static_cast<unsigned>(_mm256_movemask_pd(reinterpret_cast<__m256d>(apart)));
    return corr_decide_rare(one, zero);
}

#else

// The four channels as two pairs of lanes, (sine, cosine) of each tone.
typedef double corr_lanes __attribute__((vector_size(16), __may_alias__));
typedef long long corr_lane_mask __attribute__((vector_size(16)));
struct corr_sums {
    corr_lanes zero;
    corr_lanes one;
};

static inline corr_sums corr_sums_load(const corr_row *r)
{
    const corr_lanes *v = reinterpret_cast<const corr_lanes *>(r);
    return {v[0], v[1]};
}

static inline void corr_sums_store(corr_row *r, corr_sums s)
{
    corr_lanes *v = reinterpret_cast<corr_lanes *>(r);
    v[0] = s.zero;
    v[1] = s.one;
}

// One sample into the sums: the product of x and the reference row ref,
// kept in *kept; the product old of N samples ago leaves the sums first.
static inline corr_sums corr_sums_step(corr_sums s, double x, const corr_row *ref,
                                       const corr_row *old, corr_row *kept)
{
    const corr_lanes xx = {x, x};
    const corr_sums r = corr_sums_load(ref), o = corr_sums_load(old);
    const corr_sums product = {r.zero * xx, r.one * xx};
    corr_sums_store(kept, product);
    return {s.zero - o.zero + product.zero, s.one - o.one + product.one};
}

// Lane 0 of a comparison as bit 0, lane 1 as bit 1.
static inline unsigned corr_lane_bits(corr_lane_mask m)
{
#if defined(__SSE2__)
    return static_cast<unsigned>(_mm_movemask_pd(reinterpret_cast<__m128d>(m)));
#else
    return static_cast<unsigned>((m[0] & 1) | (m[1] & 2));
#endif
}

// The decisions of two consecutive samples from their sums: bit 1 the
// earlier sample's, bit 0 the later's. Lane 0 is the later sample.
static inline unsigned corr_decide2(const corr_sums *earlier, const corr_sums *later)
{
    const corr_lanes zs = {later->zero[0], earlier->zero[0]};
    const corr_lanes zc = {later->zero[1], earlier->zero[1]};
    const corr_lanes os = {later->one[0], earlier->one[0]};
    const corr_lanes oc = {later->one[1], earlier->one[1]};
    const corr_lanes zero = zs * zs + zc * zc;
    const corr_lanes one = os * os + oc * oc;
    const corr_lane_mask apart = one > zero * CORR_ROOT_APART;
    const corr_lane_mask above = one > zero;
    if (__builtin_expect(corr_lane_bits(apart ^ above) == 0, 1))
        return corr_lane_bits(apart);
    return corr_stronger(one[0], zero[0]) | corr_stronger(one[1], zero[1]) << 1;
}

// The decisions of four consecutive samples a (earliest) .. d: bit 3 is
// a's, bit 0 d's.
static inline unsigned corr_decide4(corr_sums a, corr_sums b, corr_sums c, corr_sums d)
{
    return corr_decide2(&a, &b) << 2 | corr_decide2(&c, &d);
}

#endif

// The window of N decisions in the history word.
static inline unsigned corr_window(const corr_loop_state *st)
{
    return (static_cast<unsigned>(st->oldestMask) << 1) - 1;
}

// The symbol decisions that fall in a chunk of m samples whose decisions
// end history word hist (bit 0 the chunk's last sample). *due is the
// chunk index of the next one; on return, that of the next chunk.
static inline void corr_symbols(corr_loop_state *st, uint64_t hist, int32_t m, uint32_t *due)
{
    const unsigned window = corr_window(st);
    uint32_t at = *due;
    while (at < static_cast<uint32_t>(m)) {
        st->history = static_cast<uint16_t>(hist >> (m - 1 - static_cast<int32_t>(at)));
        st->ones = static_cast<uint8_t>(corr_popcount16(st->history & window));
        const uint8_t next = static_cast<uint8_t>(sym_recovery_1200(st->history, st->ones, st->N));
        at += next ? next : 256u;
    }
    *due = at - static_cast<uint32_t>(m);
}

// n samples through the correlators and the symbol decisions.
static inline void corr_loop(corr_loop_state *st, const uint8_t *data, int n)
{
    corr_sums s = corr_sums_load(&st->sum);
    uint64_t hist = st->history;
    uint32_t due = st->countdown ? st->countdown - 1u : 255u;
    int32_t ti = st->tableIndex, oldest = st->productsAt;
    const int32_t N = st->N, L = st->L;
    const double *level = st->level;
    uint64_t chunkHist = 0;  // the last chunk's decisions, its symbols still to come
    int32_t chunkLength = 0;

    for (int at = 0; at < n;) {
        const int32_t m = n - at < CORR_CHUNK ? n - at : CORR_CHUNK;
        const uint8_t *x = data + at;
        const corr_row *ref = st->table + ti;
        const corr_row *old = st->products + oldest;
        corr_row *kept = st->products + oldest + N;
        int32_t k = 0;
        for (; k + 3 < m; k += 4) {
            const corr_sums a = corr_sums_step(s, level[x[k]], &ref[k], &old[k], &kept[k]);
            const corr_sums b = corr_sums_step(a, level[x[k + 1]], &ref[k + 1], &old[k + 1], &kept[k + 1]);
            const corr_sums c = corr_sums_step(b, level[x[k + 2]], &ref[k + 2], &old[k + 2], &kept[k + 2]);
            s = corr_sums_step(c, level[x[k + 3]], &ref[k + 3], &old[k + 3], &kept[k + 3]);
            hist = hist << 4 | corr_decide4(a, b, c, s);
        }
        if (k < m) {
            // One to three samples left: the last is repeated to make four.
            const int32_t r = m - k;
            corr_sums w[4];
            for (int32_t j = 0; j < r; j++) {
                s = corr_sums_step(s, level[x[k + j]], &ref[k + j], &old[k + j], &kept[k + j]);
                w[j] = s;
            }
            for (int32_t j = r; j < 4; j++)
                w[j] = s;
            hist = hist << r | corr_decide4(w[0], w[1], w[2], w[3]) >> (4 - r);
        }

        if (chunkLength)
            corr_symbols(st, chunkHist, chunkLength, &due);
        chunkHist = hist;
        chunkLength = m;

        oldest += m;
        if (oldest > CORR_KEPT) {
            std::memmove(st->products, st->products + oldest, static_cast<size_t>(N) * sizeof(corr_row));
            oldest = 0;
        }
        ti += m;
        while (ti >= L)
            ti -= L;
        at += m;
    }
    if (chunkLength)
        corr_symbols(st, chunkHist, chunkLength, &due);

    corr_sums_store(&st->sum, s);
    st->productsAt = oldest;
    st->tableIndex = ti;
    st->history = static_cast<uint16_t>(hist);
    st->ones = static_cast<uint8_t>(corr_popcount16(st->history & corr_window(st)));
    st->countdown = static_cast<uint8_t>(due + 1);
}
