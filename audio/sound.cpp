// SPDX-License-Identifier: GPL-2.0-or-later
// The sound reader: the blocks are queued on the device in order and
// handed out in that order; a block handed out is queued again only at
// the next read, so the device never writes into samples the program is
// still reading. While it waits, the reader sleeps in the device's Sleep,
// which returns as soon as a block is done, in steps short enough for the
// stop flag to be seen at once.
#include "sound.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <new>

namespace {

constexpr int32_t SOUND_QUEUE_SECONDS = 2;  // sound queued on the device
constexpr DWORD SOUND_STEP_MS = 10;         // longest sleep between two looks at *stop

// The device's text for code in s->error.
void sound_error(sound_input *s, MMRESULT code)
{
    waveInGetErrorTextA(code, s->error, sizeof s->error);
}

// Queues block i, empty: MMSYSERR_NOERROR or the device's code.
MMRESULT sound_queue(sound_input *s, int32_t i)
{
    WAVEHDR *h = &s->hdr[i];
    h->dwBytesRecorded = 0;
    const MMRESULT r = waveInPrepareHeader(s->dev, h, sizeof(WAVEHDR));
    return r != MMSYSERR_NOERROR ? r : waveInAddBuffer(s->dev, h, sizeof(WAVEHDR));
}

bool sound_done(const sound_input *s)
{
    return s->hdr[s->cur].dwFlags.load(std::memory_order_acquire) & WHDR_DONE;
}

// The end of the input or its failure, given from now on.
int sound_stopped(sound_input *s, int why)
{
    s->stopped = why;
    return why;
}

}  // namespace

int sound_open(sound_input *s, const sound_params *p)
{
    s->error[0] = 0;
    s->wavFormat = -1;
    s->channels = p->channels;
    s->dev = nullptr;
    s->cur = 0;
    s->lent = -1;
    s->stopped = 0;
    s->data = nullptr;
    if (p->blockFrames < 1 || p->blockFrames > p->rate) {
        std::snprintf(s->error, sizeof s->error, "Sound blocks of %d frames: 1 to a second's (%d)",
                      int(p->blockFrames), int(p->rate));
        return -1;
    }
    const WORD channels = WORD(p->channels);
    const WAVEFORMATEX wfx = {WAVE_FORMAT_PCM, channels, DWORD(p->rate), DWORD(p->rate) * channels,
                              channels, 8, 0};
    MMRESULT r = waveInOpen(nullptr, WAVE_MAPPER, &wfx, 0, 0, WAVE_FORMAT_QUERY);
    if (r != MMSYSERR_NOERROR) {
        sound_error(s, r);
        return -1;
    }
    const int32_t bytes = p->blockFrames * p->channels;
    s->blocks = std::clamp((SOUND_QUEUE_SECONDS * p->rate + p->blockFrames - 1) / p->blockFrames, 2,
                           SOUND_MAX_BLOCKS);
    s->data = new (std::nothrow) uint8_t[size_t(s->blocks) * size_t(bytes)];
    if (!s->data) {
        sound_error(s, MMSYSERR_NOMEM);
        return -1;
    }
    if (p->device)
        wavein_use_device(p->device);
    if (p->latencyUs)
        wavein_use_latency(p->latencyUs);
    r = waveInOpen(&s->dev, WAVE_MAPPER, &wfx, 0, 0, 0);
    for (int32_t i = 0; r == MMSYSERR_NOERROR && i < s->blocks; i++) {
        WAVEHDR *h = &s->hdr[i];
        h->lpData = reinterpret_cast<char *>(s->data + size_t(i) * size_t(bytes));
        h->dwBufferLength = DWORD(bytes);
        h->dwUser = 0;
        h->dwFlags.store(0, std::memory_order_relaxed);
        h->dwLoops = 0;
        r = sound_queue(s, i);
    }
    if (r == MMSYSERR_NOERROR)
        r = waveInStart(s->dev);
    if (r != MMSYSERR_NOERROR) {
        sound_error(s, r);
        return -1;
    }
    return 0;
}

int sound_read(sound_input *s, int timeoutMs, const volatile sig_atomic_t *stop, const uint8_t **data)
{
    if (s->stopped)
        return s->stopped;
    if (s->lent >= 0) {
        const MMRESULT r = sound_queue(s, s->lent);
        if (r != MMSYSERR_NOERROR) {
            sound_error(s, r);
            return sound_stopped(s, SOUND_FAILED);
        }
        s->lent = -1;
    }
    if (!sound_done(s)) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if ((stop && *stop) || timeoutMs == 0)
                return 0;
            DWORD step = SOUND_STEP_MS;
            if (timeoutMs > 0) {
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
                if (left.count() <= 0)
                    return 0;
                step = DWORD(std::min<int64_t>(left.count(), step));
            }
            Sleep(step);
            if (sound_done(s))
                break;
        }
    }
    WAVEHDR *h = &s->hdr[s->cur];
    waveInUnprepareHeader(s->dev, h, sizeof(WAVEHDR));
    const int frames = int(h->dwBytesRecorded) / s->channels;
    if (frames == 0) {
        const MMRESULT why = wavein_stop_reason(s->dev);
        if (why == WAVEIN_ENDED)
            return sound_stopped(s, SOUND_ENDED);
        sound_error(s, why);
        s->wavFormat = wavein_wav_format(s->dev);
        return sound_stopped(s, SOUND_FAILED);
    }
    *data = reinterpret_cast<const uint8_t *>(h->lpData);
    s->lent = s->cur;
    s->cur = (s->cur + 1) % s->blocks;
    return frames;
}
