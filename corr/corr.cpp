// Tone correlator and demodulator loop.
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
// Every partial result is rounded to double in the order written (the
// module is built without multiply-add contraction), so the decisions are
// the same on every compiler and processor.
#include "corr.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "audio.h"
#include "mpt1327.h"
#include "sym_recovery.h"

namespace {

// The four correlation channels as two pairs of lanes, (sine, cosine) of
// the zero tone (1800 Hz) and of the one tone (1200 Hz). The lanes are
// computed side by side with the same IEEE operations, in the same order,
// as one channel at a time would be.
typedef double lanes __attribute__((vector_size(16)));
struct channels {
    lanes zero;  // sine, cosine of the zero tone
    lanes one;   // sine, cosine of the one tone
};

channels *table = nullptr;  // references, L rows
channels *ring = nullptr;   // last N products of sample and reference
channels sum;               // running sums of the rings
double level[256];          // sample value b as (b - 128) / 128

int32_t N = 9;              // samples per symbol
int32_t L = 18;             // reference table length
int32_t tableIndex = 0;     // 0 .. L - 1
int32_t ringIndex = 0;      // tableIndex % N, kept alongside
uint16_t history = 0;       // per-sample decisions, bit 0 newest
uint16_t oldestMask = 0x100;
uint8_t ones = 0;           // set decisions among the last N
uint8_t countdown = 9;      // samples to the next symbol decision

constexpr double TWO_PI = 6.283185307179586;

// Just above 1 + 2^-40: when one squared magnitude exceeds the other by
// this factor, their square roots differ by far more than their rounding.
constexpr double ROOT_APART = 1.0 + 1.0 / (1ull << 40);

}  // namespace

// sqrt(one) - sqrt(zero) > 0 holds for finite non-negative doubles exactly
// when sqrt(one) > sqrt(zero), and that follows from one > zero * ROOT_APART
// without taking a root; only the rare pair closer than that needs the
// roots themselves.
static inline unsigned one_stronger(double one, double zero)
{
    const unsigned apart = one > zero * ROOT_APART;
    const unsigned above = one > zero;
    if (__builtin_expect(apart == above, 1))
        return apart;
    return std::sqrt(one) - std::sqrt(zero) > 0;
}

bool corr_one_stronger(double one, double zero)
{
    return one_stronger(one, zero) != 0;
}

int corr_setup(const fsk_params *params, int32_t sampleRate)
{
    tableIndex = 0;
    ringIndex = 0;
    history = 0;
    ones = 0;
    N = sampleRate / params->baudRate;
    L = N * params->tablePeriods;

    delete[] table;
    delete[] ring;
    table = new (std::nothrow) channels[L];
    ring = new (std::nothrow) channels[N];
    if (!table || !ring)
        return -1;
    const lanes zeros = {0.0, 0.0};
    for (int32_t k = 0; k < N; k++)
        ring[k] = {zeros, zeros};
    sum = {zeros, zeros};
    for (int b = 0; b < 256; b++)
        level[b] = (b - 128) / 128.0;

    const double zeroCycles = static_cast<double>(params->zeroFreq) / params->baudRate;
    const double oneCycles = static_cast<double>(params->oneFreq) / params->baudRate;
    for (int32_t i = 0; i < L; i++) {
        const double at = static_cast<double>(i) / N;
        const double zeroPhase = TWO_PI * zeroCycles * at;
        const double onePhase = TWO_PI * oneCycles * at;
        table[i].zero = lanes{std::sin(zeroPhase), std::cos(zeroPhase)};
        table[i].one = lanes{std::sin(onePhase), std::cos(onePhase)};
    }

    countdown = static_cast<uint8_t>(N);
    oldestMask = static_cast<uint16_t>(1u << (N - 1));
    return 0;
}

void corr_block(const uint8_t *data, int n)
{
    // The state lives in locals for the block, so that it stays in
    // registers; it is written back before every symbol decision, which
    // may call into the codeword layer, and at the end.
    lanes zero = sum.zero, one = sum.one;
    int32_t ti = tableIndex, ri = ringIndex;
    unsigned hist = history, count = ones, down = countdown;
    const unsigned oldest = oldestMask;
    const int32_t n_ = N, l_ = L;
    const channels *const tab = table;
    channels *const rng = ring;

    for (int i = 0; i < n; i++) {
        const double x = level[data[i]];
        const lanes xx = {x, x};
        const channels *t = &tab[ti];
        channels *r = &rng[ri];
        zero -= r->zero;
        r->zero = t->zero * xx;
        zero += r->zero;
        one -= r->one;
        r->one = t->one * xx;
        one += r->one;
        if (++ti == l_)
            ti = 0;
        if (++ri == n_)
            ri = 0;

        count -= (hist & oldest) != 0;  // the oldest decision leaves the window
        const lanes z2 = zero * zero, o2 = one * one;
        const unsigned decision = one_stronger(o2[0] + o2[1], z2[0] + z2[1]);
        hist = ((hist << 1) | decision) & 0xFFFF;
        count += decision;

        down = (down - 1) & 0xFF;
        if (down == 0) {
            sum = {zero, one};
            tableIndex = ti;
            ringIndex = ri;
            history = static_cast<uint16_t>(hist);
            ones = static_cast<uint8_t>(count);
            down = static_cast<uint8_t>(sym_recovery_1200(history, ones, n_));
        }
    }
    sum = {zero, one};
    tableIndex = ti;
    ringIndex = ri;
    history = static_cast<uint16_t>(hist);
    ones = static_cast<uint8_t>(count);
    countdown = static_cast<uint8_t>(down);
}

void corr_sample(uint8_t b)
{
    corr_block(&b, 1);
}

uint16_t corr_history() { return history; }
uint8_t corr_ones() { return ones; }

void corr(const fsk_params *params, int32_t sampleRate)
{
    audio_params ap = {sampleRate, 0};
    if (audio_init("/dev/dsp", &ap) != 0)
        std::exit(-1);
    mpt1327_setup();
    if (corr_setup(params, sampleRate) != 0) {
        std::fputs("Out of memory!", stdout);
        std::exit(-1);
    }
    if (audio_read_begin() != 0)
        std::exit(-1);
    for (;;) {
        uint8_t *data = nullptr;
        const int n = audio_read(&data);
        if (n == 0)
            std::exit(audio_ended() ? 0 : -1);
        corr_block(data, n);
    }
}
