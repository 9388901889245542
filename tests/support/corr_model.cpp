// SPDX-License-Identifier: GPL-2.0-or-later
// The plain sample-by-sample demodulator.
#include "corr_model.h"

#include <cmath>
#include <vector>

#include "sym_recovery.h"

namespace {

constexpr double TWO_PI = 6.283185307179586;

// Zero sine, zero cosine, one sine, one cosine.
std::vector<double> table[4], ring[4];
double sum[4];
corr_model_detector detector = CORR_MODEL_ROOT;
bool blocker = true;
double xPrev, yPrev;  // the DC blocker's last input and output
int32_t N, L, tableIndex;
uint16_t history, oldestMask;
uint8_t ones, countdown;

double strength(double s, double c)
{
    if (detector == CORR_MODEL_ABS)
        return std::fabs(s) + std::fabs(c);
    return std::sqrt(s * s + c * c);
}

}  // namespace

int corr_model_setup(const fsk_params *params, int32_t sampleRate, corr_model_detector d,
                     bool dcBlock)
{
    N = sampleRate / params->baudRate;
    if (N < 4 || N > 16)
        return -1;
    L = N * params->tablePeriods;
    detector = d;
    blocker = dcBlock;
    xPrev = 0.0;
    yPrev = 0.0;
    tableIndex = 0;
    history = 0;
    ones = 0;
    oldestMask = static_cast<uint16_t>(1u << (N - 1));
    countdown = static_cast<uint8_t>(N);
    const double cycles[2] = {static_cast<double>(params->zeroFreq) / params->baudRate,
                              static_cast<double>(params->oneFreq) / params->baudRate};
    for (int c = 0; c < 4; c++) {
        sum[c] = 0.0;
        ring[c].assign(static_cast<size_t>(N), 0.0);
        table[c].clear();
        for (int32_t i = 0; i < L; i++) {
            const double phase = TWO_PI * cycles[c / 2] * (static_cast<double>(i) / N);
            table[c].push_back(c % 2 ? std::cos(phase) : std::sin(phase));
        }
    }
    return 0;
}

void corr_model_sample(uint8_t b)
{
    double x = (b - 128) / 128.0;
    if (blocker) {
        // y = (x - xPrev) + 0.995 yPrev: a one-pole DC blocker.
        const double y = (x - xPrev) + 0.995 * yPrev;
        xPrev = x;
        yPrev = y;
        x = y;
    }
    const int32_t k = tableIndex % N;
    for (int c = 0; c < 4; c++) {
        sum[c] = sum[c] - ring[c][k];
        ring[c][k] = table[c][tableIndex] * x;
        sum[c] = sum[c] + ring[c][k];
    }
    tableIndex = (tableIndex + 1) % L;
    if (history & oldestMask)
        ones--;
    history = static_cast<uint16_t>(history << 1);
    if (strength(sum[2], sum[3]) - strength(sum[0], sum[1]) > 0) {
        history |= 1;
        ones++;
    }
    if (--countdown == 0)
        countdown = static_cast<uint8_t>(sym_recovery_1200(history, ones, N));
}

uint16_t corr_model_history() { return history; }
uint8_t corr_model_ones() { return ones; }
