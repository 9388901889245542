// The comparison copy of the per-sample step: the same four running
// correlations, tables, decision history and timing as corr.cpp, with the
// tone strength chosen at set-up. Built without multiply-add contraction,
// like the demodulator.
#include "corr_first.h"

#include <cmath>
#include <vector>

#include "sym_recovery.h"

namespace {

struct channel {
    std::vector<double> table;
    std::vector<double> ring;
    double sum;
};

channel zeroSin, zeroCos, oneSin, oneCos;
first_detector mode = DETECT_ROOT;
int32_t N = 9;
int32_t L = 18;
int32_t tableIndex = 0;
int32_t ringIndex = 0;
uint16_t history = 0;
uint16_t oldestMask = 0x100;
uint8_t ones = 0;
uint8_t countdown = 9;

constexpr double TWO_PI = 6.283185307179586;

inline void step(channel *c, double x)
{
    c->sum -= c->ring[ringIndex];
    c->ring[ringIndex] = c->table[tableIndex] * x;
    c->sum += c->ring[ringIndex];
}

inline double strength(const channel *s, const channel *c)
{
    if (mode == DETECT_ABS)
        return std::fabs(s->sum) + std::fabs(c->sum);
    return std::sqrt(s->sum * s->sum + c->sum * c->sum);
}

}  // namespace

int first_setup(const fsk_params *params, int32_t sampleRate, first_detector detector)
{
    mode = detector;
    tableIndex = 0;
    ringIndex = 0;
    history = 0;
    ones = 0;
    N = sampleRate / params->baudRate;
    L = N * params->tablePeriods;
    if (N < 4 || N > 16)
        return -1;
    for (channel *c : {&zeroSin, &zeroCos, &oneSin, &oneCos}) {
        c->table.assign(static_cast<size_t>(L), 0.0);
        c->ring.assign(static_cast<size_t>(N), 0.0);
        c->sum = 0.0;
    }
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

void first_sample(uint8_t b)
{
    const double x = (static_cast<int>(b) - 128) / 128.0;
    step(&zeroSin, x);
    step(&zeroCos, x);
    step(&oneSin, x);
    step(&oneCos, x);
    if (++tableIndex == L)
        tableIndex = 0;
    if (++ringIndex == N)
        ringIndex = 0;

    if (history & oldestMask)
        ones--;
    history = static_cast<uint16_t>(history << 1);
    const double d = strength(&oneSin, &oneCos) - strength(&zeroSin, &zeroCos);
    if (d > 0) {
        history |= 1;
        ones++;
    }
    if (--countdown == 0)
        countdown = static_cast<uint8_t>(sym_recovery_1200(history, ones, N));
}
