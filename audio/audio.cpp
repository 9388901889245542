// SPDX-License-Identifier: GPL-2.0-or-later
// The capture block ring: ten blocks of NUMPTS bytes, queued on the
// device and handed out in order 0 .. 9, 0, ...
//
// The lent block: audio_read queues the block it handed out last time
// only at its next call, so the device never writes into a block that the
// caller is still reading; the device meanwhile has the other nine.
#include <cstdio>
#include <new>

#include "audio_state.h"

HWAVEIN hWaveIn = nullptr;
int32_t sampleRate = 0;
int32_t NUMPTS = 0;
WAVEHDR WaveInHdr[iMaxHdr];
int32_t iCurrInHdr = 0;

namespace {

int32_t iLentHdr = -1;  // the block lent to the caller, -1 for none
int audioEnded = 0;     // the last 0 from audio_read was the end of the input

// Header h as it is queued: empty, flags clear, lpData kept.
void audio_reset_header(WAVEHDR *h)
{
    h->dwBufferLength = DWORD(NUMPTS);
    h->dwBytesRecorded = 0;
    h->dwUser = 0;
    h->dwFlags.store(0, std::memory_order_relaxed);
    h->dwLoops = 0;
}

// Prepares and queues header h: 0, or -1 after "Sound buffer error".
int audio_queue(WAVEHDR *h)
{
    waveInPrepareHeader(hWaveIn, h, sizeof(WAVEHDR));
    if (waveInAddBuffer(hWaveIn, h, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
        std::printf("Sound buffer error");
        return -1;
    }
    return 0;
}

}  // namespace

void audio_set_rate(const audio_params *params)
{
    sampleRate = params->rate;
    NUMPTS = sampleRate / 10;
}

void audio_format(WAVEFORMATEX *wfx)
{
    wfx->wFormatTag = WAVE_FORMAT_PCM;
    wfx->nChannels = 1;
    wfx->nSamplesPerSec = DWORD(sampleRate);
    wfx->nAvgBytesPerSec = DWORD(sampleRate);
    wfx->nBlockAlign = 1;
    wfx->wBitsPerSample = 8;
    wfx->cbSize = 0;
}

void audio_print_error(MMRESULT code)
{
    char text[256];
    waveInGetErrorTextA(code, text, sizeof text);
    std::printf("%s", text);
}

int audio_read_begin()
{
    for (int32_t i = 0; i < iMaxHdr; i++) {
        uint8_t *block = new (std::nothrow) uint8_t[NUMPTS];
        if (!block) {
            std::printf("Out of memory!");
            return -1;
        }
        WaveInHdr[i].lpData = reinterpret_cast<char *>(block);
        audio_reset_header(&WaveInHdr[i]);
        if (audio_queue(&WaveInHdr[i]) != 0)
            return -1;
    }
    if (waveInStart(hWaveIn) != MMSYSERR_NOERROR) {
        std::printf("Failed to read sound data");
        return -1;
    }
    iCurrInHdr = 0;
    iLentHdr = -1;
    return 0;
}

int audio_read(uint8_t **data)
{
    audioEnded = 0;
    if (iLentHdr >= 0) {
        audio_reset_header(&WaveInHdr[iLentHdr]);
        if (audio_queue(&WaveInHdr[iLentHdr]) != 0)
            return 0;
        iLentHdr = -1;
    }
    WAVEHDR *h = &WaveInHdr[iCurrInHdr];
    if (!(h->dwFlags.load(std::memory_order_acquire) & WHDR_DONE)) {
        // Everything reported so far is shown while the program waits.
        std::fflush(stdout);
        while (!(h->dwFlags.load(std::memory_order_acquire) & WHDR_DONE))
            Sleep(100);
    }
    waveInUnprepareHeader(hWaveIn, h, sizeof(WAVEHDR));
    const int n = int(h->dwBytesRecorded);
    *data = reinterpret_cast<uint8_t *>(h->lpData);
    iLentHdr = iCurrInHdr;
    iCurrInHdr = (iCurrInHdr + 1) % iMaxHdr;
    if (n == 0) {
        const MMRESULT why = wavein_stop_reason(hWaveIn);
        if (why == WAVEIN_ENDED)
            audioEnded = 1;
        else
            audio_print_error(why);
    }
    return n;
}

int audio_ended()
{
    return audioEnded;
}
