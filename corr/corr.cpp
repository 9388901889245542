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
// the same on every compiler and processor. The block loop itself is in
// corr_loop.h; where the processor has AVX, its AVX build (corr_avx.cpp)
// is used.
#include "corr.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "audio.h"
#include "corr_loop.h"
#include "mpt1327.h"

corr_loop_state corr_state = {};

namespace {

constexpr double TWO_PI = 6.283185307179586;

int corrAvx = 0;  // 1: corr_block runs the AVX build of the loop

int corr_avx_available()
{
#if defined(CORR_HAVE_AVX)
    return __builtin_cpu_supports("avx") ? 1 : 0;
#else
    return 0;
#endif
}

}  // namespace

bool corr_one_stronger(double one, double zero)
{
    return corr_stronger(one, zero) != 0;
}

int corr_setup(const fsk_params *params, int32_t sampleRate)
{
    corr_loop_state *st = &corr_state;
    const int32_t N = sampleRate / params->baudRate;
    if (N < 4 || N > 16 || params->tablePeriods < 1)
        return -1;
    st->N = N;
    st->L = N * params->tablePeriods;
    st->tableIndex = 0;
    st->history = 0;
    st->ones = 0;
    st->countdown = static_cast<uint8_t>(N);
    st->oldestMask = static_cast<uint16_t>(1u << (N - 1));
    st->productsAt = 0;

    delete[] st->table;
    delete[] st->products;
    st->table = new (std::nothrow) corr_row[st->L + CORR_CHUNK - 1];
    st->products = new (std::nothrow) corr_row[CORR_KEPT + N + CORR_CHUNK];
    if (!st->table || !st->products)
        return -1;
    for (int32_t k = 0; k < N; k++)
        st->products[k] = corr_row{};
    st->sum = corr_row{};
    for (int b = 0; b < 256; b++)
        st->level[b] = (b - 128) / 128.0;

    const double zeroCycles = static_cast<double>(params->zeroFreq) / params->baudRate;
    const double oneCycles = static_cast<double>(params->oneFreq) / params->baudRate;
    for (int32_t i = 0; i < st->L; i++) {
        const double at = static_cast<double>(i) / N;
        const double zeroPhase = TWO_PI * zeroCycles * at;
        const double onePhase = TWO_PI * oneCycles * at;
        st->table[i] = corr_row{{std::sin(zeroPhase), std::cos(zeroPhase), std::sin(onePhase),
                                 std::cos(onePhase)}};
    }
    for (int32_t i = st->L; i < st->L + CORR_CHUNK - 1; i++)
        st->table[i] = st->table[i % st->L];

    corrAvx = corr_avx_available();
    return 0;
}

int corr_use_avx(int on)
{
    if (on && !corr_avx_available())
        return -1;
    corrAvx = on ? 1 : 0;
    return 0;
}

void corr_block(const uint8_t *data, int n)
{
#if defined(CORR_HAVE_AVX)
    if (corrAvx) {
        corr_block_avx(data, n);
        return;
    }
#endif
    corr_loop(&corr_state, data, n);
}

void corr_sample(uint8_t b)
{
    corr_block(&b, 1);
}

uint16_t corr_history() { return corr_state.history; }
uint8_t corr_ones() { return corr_state.ones; }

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
