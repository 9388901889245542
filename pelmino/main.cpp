// SPDX-License-Identifier: GPL-2.0-or-later
// pelmino, the compact MPT 1327 control channel monitor: terse reports of
// the control channel heard on the sound input (or piped to standard
// input), on the console only. It takes no arguments.
#include "corr.h"

int main(int, char **)
{
    // 10800 samples per second: exactly 9 samples per 1200-baud symbol.
    constexpr int32_t sampleRate = 10800;
    fsk_params params = CORR_MPT1327_LINK;
    corr(&params, sampleRate);
}
