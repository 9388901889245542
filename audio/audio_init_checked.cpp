// SPDX-License-Identifier: GPL-2.0-or-later
// The tracker's audio_init: makes sure a recording device exists and takes
// the format, then opens it, asking for direct capture on NT-family
// systems only (bit 31 of GetVersion clear).
#include <cstdio>

#include "audio_state.h"

int audio_init(const char * /*deviceName*/, audio_params *params)
{
    audio_set_rate(params);
    if (waveInGetNumDevs() == 0) {
        std::printf("No recording devices found");
        return -1;
    }
    WAVEFORMATEX wfx;
    audio_format(&wfx);
    MMRESULT r = waveInOpen(&hWaveIn, WAVE_MAPPER, &wfx, 0, 0, WAVE_FORMAT_QUERY);
    if (r == WAVERR_BADFORMAT) {
        audio_print_error(r);
        return -1;
    }
    const DWORD flags = (GetVersion() & 0x80000000u) ? 0 : WAVE_FORMAT_DIRECT;
    r = waveInOpen(&hWaveIn, WAVE_MAPPER, &wfx, 0, 0, flags);
    if (r != MMSYSERR_NOERROR) {
        audio_print_error(r);
        return -1;
    }
    params->blockSize = NUMPTS;
    return 0;
}
