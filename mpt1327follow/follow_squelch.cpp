// SPDX-License-Identifier: GPL-2.0-or-later
// The carrier detector: sums over a window, judged at its end.
#include "follow_squelch.h"

namespace {

double sum = 0, sumSq = 0, diffSq = 0;
int count = 0;
int prev = 128;
int64_t quiet = 0;

// The window just ended: did it hold a carrier?
bool squelch_carrier()
{
    const double mean = sum / count;
    const double power = sumSq / count - mean * mean;
    if (power < SQUELCH_FLOOR * SQUELCH_FLOOR)
        return false;
    return diffSq / count < SQUELCH_NOISE_RATIO * power;
}

}  // namespace

void follow_squelch_reset()
{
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
