// SPDX-License-Identifier: GPL-2.0-or-later
// The compact monitor's audio_init: opens the device at once, asking for
// direct capture; it neither counts the devices nor queries the format.
#include "audio_state.h"

int audio_init(const char * /*deviceName*/, audio_params *params)
{
    audio_set_rate(params);
    WAVEFORMATEX wfx;
    audio_format(&wfx);
    const MMRESULT r = waveInOpen(&hWaveIn, WAVE_MAPPER, &wfx, 0, 0, WAVE_FORMAT_DIRECT);
    if (r != MMSYSERR_NOERROR) {
        audio_print_error(r);
        return -1;
    }
    params->blockSize = NUMPTS;
    return 0;
}
