// SPDX-License-Identifier: GPL-2.0-or-later
// The demodulator loop of pelmora and pelmino: the capture ring's blocks
// through corr_block. An object of its own, so that a program that feeds
// the demodulator itself links no capture ring.
#include <cstdio>
#include <cstdlib>

#include "audio.h"
#include "corr.h"
#include "mpt1327.h"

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
