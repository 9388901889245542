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

struct channel {
    double *table;  // reference, L entries
    double *ring;   // last N products of sample and reference
    double sum;     // running sum of ring
};

channel zeroSin, zeroCos, oneSin, oneCos;
int32_t N = 9;              // samples per symbol
int32_t L = 18;             // reference table length
int32_t tableIndex = 0;     // 0 .. L - 1
int32_t ringIndex = 0;      // tableIndex % N, kept alongside
uint16_t history = 0;       // per-sample decisions, bit 0 newest
uint16_t oldestMask = 0x100;
uint8_t ones = 0;           // set decisions among the last N
uint8_t countdown = 9;      // samples to the next symbol decision

constexpr double TWO_PI = 6.283185307179586;

void channel_free(channel *c)
{
    delete[] c->table;
    delete[] c->ring;
    c->table = nullptr;
    c->ring = nullptr;
}

bool channel_alloc(channel *c)
{
    channel_free(c);
    c->table = new (std::nothrow) double[L];
    c->ring = new (std::nothrow) double[N];
    c->sum = 0.0;
    if (!c->table || !c->ring)
        return false;
    for (int32_t i = 0; i < N; i++)
        c->ring[i] = 0.0;
    return true;
}

inline void channel_step(channel *c, double x)
{
    c->sum -= c->ring[ringIndex];
    c->ring[ringIndex] = c->table[tableIndex] * x;
    c->sum += c->ring[ringIndex];
}

inline double magnitude(const channel *s, const channel *c)
{
    return std::sqrt(s->sum * s->sum + c->sum * c->sum);
}

}  // namespace

int corr_setup(const fsk_params *params, int32_t sampleRate)
{
    tableIndex = 0;
    ringIndex = 0;
    history = 0;
    ones = 0;
    N = sampleRate / params->baudRate;
    L = N * params->tablePeriods;

    channel *all[] = {&zeroSin, &zeroCos, &oneSin, &oneCos};
    for (channel *c : all)
        if (!channel_alloc(c))
            return -1;

    const double zeroCycles = static_cast<double>(params->zeroFreq) / params->baudRate;
    const double oneCycles = static_cast<double>(params->oneFreq) / params->baudRate;
    for (int32_t i = 0; i < L; i++) {
        const double at = static_cast<double>(i) / N;
        const double zeroPhase = TWO_PI * zeroCycles * at;
        const double onePhase = TWO_PI * oneCycles * at;
        zeroSin.table[i] = std::sin(zeroPhase);
        zeroCos.table[i] = std::cos(zeroPhase);
        oneSin.table[i] = std::sin(onePhase);
        oneCos.table[i] = std::cos(onePhase);
    }

    countdown = static_cast<uint8_t>(N);
    oldestMask = static_cast<uint16_t>(1u << (N - 1));
    return 0;
}

void corr_sample(uint8_t b)
{
    const double x = (static_cast<int>(b) - 128) / 128.0;

    channel_step(&zeroSin, x);
    channel_step(&zeroCos, x);
    channel_step(&oneSin, x);
    channel_step(&oneCos, x);
    if (++tableIndex == L)
        tableIndex = 0;
    if (++ringIndex == N)
        ringIndex = 0;

    if (history & oldestMask)
        ones--;
    history = static_cast<uint16_t>(history << 1);

    const double d = magnitude(&oneSin, &oneCos) - magnitude(&zeroSin, &zeroCos);
    if (d > 0) {
        history |= 1;
        ones++;
    }

    if (--countdown == 0)
        countdown = static_cast<uint8_t>(sym_recovery_1200(history, ones, N));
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
        for (int i = 0; i < n; i++)
            corr_sample(data[i]);
    }
}
