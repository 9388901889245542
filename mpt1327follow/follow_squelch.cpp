// SPDX-License-Identifier: GPL-2.0-or-later
// The carrier detector: sums over a window, judged at its end.
#include "follow_squelch.h"

#include <cmath>

namespace {

double sum = 0, sumSq = 0, diffSq = 0;
int count = 0;
int prev = 128;
int64_t quiet = 0;
bool useReference = false;
double reference = 0;  // RMS of the control channel's signalling, 0: not known

// The window just ended: did it hold a carrier?
bool squelch_carrier()
{
    const double mean = sum / count;
    const double power = sumSq / count - mean * mean;
    if (power < SQUELCH_FLOOR * SQUELCH_FLOOR)
        return false;
    if (useReference && reference > 0 && power > SQUELCH_LOUD * SQUELCH_LOUD * reference * reference)
        return false;
    return diffSq / count < SQUELCH_NOISE_RATIO * power;
}

}  // namespace

void follow_squelch_learn(const uint8_t *data, int n, bool signalling)
{
    if (!signalling || n <= 0)
        return;
    double s = 0, s2 = 0;
    for (int i = 0; i < n; i++) {
        s += data[i];
        s2 += double(data[i]) * data[i];
    }
    const double mean = s / n;
    const double v = s2 / n - mean * mean;
    const double rms = v > 0 ? std::sqrt(v) : 0;
    reference = reference > 0 ? 0.9 * reference + 0.1 * rms : rms;
}

void follow_squelch_reset(bool withReference)
{
    useReference = withReference;
    sum = sumSq = diffSq = 0;
    count = 0;
    quiet = 0;
}

void follow_squelch_block(const uint8_t *data, int n)
{
    for (int i = 0; i < n; i++) {
        const int x = data[i];
        const int d = x - prev;
        prev = x;
        sum += x;
        sumSq += double(x * x);
        diffSq += double(d * d);
        if (++count < SQUELCH_WINDOW)
            continue;
        quiet = squelch_carrier() ? 0 : quiet + count;
        sum = sumSq = diffSq = 0;
        count = 0;
    }
}

int64_t follow_squelch_quiet()
{
    return quiet + count;
}
