// SPDX-License-Identifier: GPL-2.0-or-later
// The wave-input stand-in: device choice, the block queue, the capture
// thread, the error texts, Sleep and GetVersion. The sources themselves
// (standard input, ALSA) live in wavein_stdin.cpp and wavein_alsa.cpp
// (wavein_alsa_none.cpp in a build without ALSA).
//
// The hand-over costs little beside the samples: when a recording is read
// (standard input), the capture thread waits until WAVEIN_STDIN_BATCH
// blocks are queued, or the program waits for one, and then fills the
// whole queue; it wakes a waiting program only when it has filled the
// queue or the next block's samples have not all arrived yet. A live pipe
// is thus handed out block by block as its samples come, a file in runs
// of blocks with few thread switches.
//
// The device record and its condition variables are allocated once and
// never freed, and the capture thread is detached: the programs end with
// exit() at any moment while the thread may be waiting or filling a block,
// so nothing it uses may be destroyed by static destructors. The one
// static lock is trivially destructible.
#include "wavein.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <new>
#include <thread>
#include <type_traits>

#include "wavein_alsa.h"
#include "wavein_stdin.h"

enum wavein_source {
    WAVEIN_SOURCE_STDIN,
    WAVEIN_SOURCE_ALSA,
};

// The open device. Every field but source and batch is guarded by
// waveinLock.
struct wavein_device {
    std::condition_variable toCapture;   // blocks were queued, or the program waits
    std::condition_variable toProgram;   // a block was completed
    WAVEHDR *head = nullptr;             // queued blocks, filled from the head
    WAVEHDR *tail = nullptr;
    uint32_t queued = 0;                 // blocks in the queue
    uint32_t pending = 0;                // done blocks not yet unprepared
    bool programWaits = false;           // a Sleep waits for a done block
    MMRESULT stop = MMSYSERR_NOERROR;
    bool started = false;
    wavein_source source = WAVEIN_SOURCE_STDIN;
    uint32_t batch = 1;                  // queued blocks that start a fill
};

namespace {

constexpr uint32_t WAVEIN_TEXT = 256;
constexpr uint32_t WAVEIN_STDIN_BATCH = 8;
constexpr DWORD WAVEIN_VERSION = 0x1DB10106;  // 6.1, build 7601, NT family

std::mutex waveinLock;
static_assert(std::is_trivially_destructible_v<std::mutex>,
              "the capture thread may hold the lock while the process exits");
wavein_device *waveinDev = nullptr;     // set once by waveInOpen
char waveinCause[WAVEIN_TEXT];          // WAVEIN_ERR_DEVICE's text

struct wavein_text {
    MMRESULT code;
    const char *text;
};

const wavein_text waveinTexts[] = {
    {MMSYSERR_NOERROR, "No error"},
    {MMSYSERR_ERROR, "Unspecified sound input error"},
    {MMSYSERR_BADDEVICEID, "The sound input device number is out of range"},
    {MMSYSERR_ALLOCATED, "The sound input device is already open"},
    {MMSYSERR_INVALHANDLE, "The sound input handle is not valid"},
    {MMSYSERR_NODRIVER, "No sound input driver is present"},
    {MMSYSERR_NOMEM, "Not enough memory for the sound input"},
    {MMSYSERR_BADERRNUM, "Unknown sound input error number"},
    {MMSYSERR_INVALFLAG, "Invalid sound input open flag"},
    {MMSYSERR_INVALPARAM, "Invalid sound input parameter"},
    {WAVERR_BADFORMAT,
     "The sound input does not take this format (8-bit PCM mono, 1000 to 192000 samples per second)"},
    {WAVERR_STILLPLAYING, "The sound block is still queued"},
    {WAVERR_UNPREPARED, "The sound block is not prepared"},
    {WAVEIN_ENDED, "The sound input stream has ended"},
};

void wavein_copy(char *dst, UINT cch, const char *src)
{
    std::snprintf(dst, cch, "%s", src);
}

bool wavein_format_ok(const WAVEFORMATEX *f)
{
    return f->wFormatTag == WAVE_FORMAT_PCM && (f->nChannels == 1 || f->nChannels == 2) &&
           f->wBitsPerSample == 8 && f->nBlockAlign == f->nChannels && f->nSamplesPerSec >= 1000 &&
           f->nSamplesPerSec <= 192000 && f->nAvgBytesPerSec == f->nSamplesPerSec * f->nChannels;
}

// The checks of every call on a block: the handle, the header, and that
// the block is not queued. MMSYSERR_NOERROR with *flags its flags, or the
// code.
MMRESULT wavein_check(HWAVEIN hwi, const WAVEHDR *pwh, UINT cbwh, DWORD *flags)
{
    if (!hwi || hwi != waveinDev)
        return MMSYSERR_INVALHANDLE;
    if (!pwh || cbwh != sizeof(WAVEHDR) || !pwh->lpData)
        return MMSYSERR_INVALPARAM;
    *flags = pwh->dwFlags.load(std::memory_order_acquire);
    return *flags & WHDR_INQUEUE ? WAVERR_STILLPLAYING : MMSYSERR_NOERROR;
}

// Fills one block from the device's source: the byte count, or 0 with
// *why set (and cause, for WAVEIN_ERR_DEVICE).
uint32_t wavein_fill(const wavein_device *d, WAVEHDR *h, MMRESULT *why, char *cause)
{
    uint8_t *dst = reinterpret_cast<uint8_t *>(h->lpData);
    int32_t n = 0;
    switch (d->source) {
    case WAVEIN_SOURCE_STDIN:
        n = wavein_stdin_fill(dst, h->dwBufferLength, cause, WAVEIN_TEXT);
        break;
    case WAVEIN_SOURCE_ALSA:
        n = wavein_alsa_fill(dst, h->dwBufferLength, cause, WAVEIN_TEXT);
        break;
    }
    if (n <= 0)
        *why = n == 0 ? WAVEIN_ENDED : WAVEIN_ERR_DEVICE;
    return n > 0 ? uint32_t(n) : 0;
}

// 1 when the source can fill a block of cap bytes at once, without
// waiting for its input; 0 when it may have to wait (and for the live
// source, which is always handed over block by block).
int wavein_ready(const wavein_device *d, uint32_t cap)
{
    return d->source == WAVEIN_SOURCE_STDIN ? wavein_stdin_ready(cap) : 0;
}

// The capture thread: fills the queued blocks in order, for ever. Once the
// input has stopped, every block is completed at once with 0 bytes.
void wavein_capture(wavein_device *d)
{
    char cause[WAVEIN_TEXT] = "";
    bool through = false;  // filling the queue through, not waiting for a batch
    for (;;) {
        WAVEHDR *h;
        MMRESULT why;
        {
            std::unique_lock<std::mutex> lock(waveinLock);
            d->toCapture.wait(lock, [d, through] {
                return d->head && (through || d->queued >= d->batch || d->programWaits);
            });
            h = d->head;
            why = d->stop;
        }
        const uint32_t n = why == MMSYSERR_NOERROR ? wavein_fill(d, h, &why, cause) : 0;
        h->dwBytesRecorded = n;
        bool waits;
        uint32_t nextCap = 0;
        {
            std::lock_guard<std::mutex> lock(waveinLock);
            if (n == 0 && d->stop == MMSYSERR_NOERROR) {
                d->stop = why;
                wavein_copy(waveinCause, WAVEIN_TEXT, cause);
            }
            d->head = h->lpNext;
            if (!d->head)
                d->tail = nullptr;
            d->queued--;
            d->pending++;
            h->dwFlags.store(WHDR_PREPARED | WHDR_DONE, std::memory_order_release);
            waits = d->programWaits;
            through = d->head != nullptr;
            if (through)
                nextCap = d->head->dwBufferLength;
        }
        if (waits && (!through || !wavein_ready(d, nextCap)))
            d->toProgram.notify_all();
    }
}

// Opens the source: standard input when it is a pipe or a file, else ALSA.
MMRESULT wavein_open_source(wavein_source *source, uint32_t rate, uint32_t channels)
{
    char cause[WAVEIN_TEXT];
    if (wavein_stdin_usable(0)) {
        wavein_stdin_open(0, rate, channels);
        *source = WAVEIN_SOURCE_STDIN;
        return MMSYSERR_NOERROR;
    }
    if (wavein_alsa_open(rate, cause, WAVEIN_TEXT, channels) == 0) {
        *source = WAVEIN_SOURCE_ALSA;
        return MMSYSERR_NOERROR;
    }
    std::lock_guard<std::mutex> lock(waveinLock);
    wavein_copy(waveinCause, WAVEIN_TEXT, cause);
    return WAVEIN_ERR_DEVICE;
}

}  // namespace

UINT waveInGetNumDevs()
{
    if (wavein_stdin_usable(0))
        return 1;
    return wavein_alsa_count();
}

void wavein_use_device(const char *name)
{
    wavein_alsa_use_device(name);
}

void wavein_use_latency(uint32_t microseconds)
{
    wavein_alsa_use_latency(std::clamp<uint32_t>(microseconds, 10000, 2000000));
}

int wavein_from_stdin()
{
    return wavein_stdin_usable(0);
}

MMRESULT waveInOpen(HWAVEIN *phwi, UINT uDeviceID, const WAVEFORMATEX *pwfx,
                    DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen)
{
    if (uDeviceID != WAVE_MAPPER && uDeviceID != 0)
        return MMSYSERR_BADDEVICEID;
    if (fdwOpen & ~(WAVE_FORMAT_QUERY | WAVE_FORMAT_DIRECT))
        return MMSYSERR_INVALFLAG;
    if (!pwfx || dwCallback || dwInstance)
        return MMSYSERR_INVALPARAM;
    if (!wavein_format_ok(pwfx))
        return WAVERR_BADFORMAT;
    if (fdwOpen & WAVE_FORMAT_QUERY)
        return MMSYSERR_NOERROR;
    if (!phwi)
        return MMSYSERR_INVALPARAM;
    if (waveinDev)
        return MMSYSERR_ALLOCATED;
    wavein_source source = WAVEIN_SOURCE_STDIN;
    const MMRESULT r = wavein_open_source(&source, pwfx->nSamplesPerSec, pwfx->nChannels);
    if (r != MMSYSERR_NOERROR)
        return r;
    wavein_device *d = new (std::nothrow) wavein_device;
    if (!d)
        return MMSYSERR_NOMEM;
    d->source = source;
    d->batch = source == WAVEIN_SOURCE_STDIN ? WAVEIN_STDIN_BATCH : 1;
    waveinDev = d;
    *phwi = d;
    return MMSYSERR_NOERROR;
}

MMRESULT waveInGetErrorTextA(MMRESULT mmrError, char *pszText, UINT cchText)
{
    if (!pszText || cchText == 0)
        return MMSYSERR_INVALPARAM;
    if (mmrError == WAVEIN_ERR_DEVICE) {
        std::lock_guard<std::mutex> lock(waveinLock);
        wavein_copy(pszText, cchText, waveinCause);
        return MMSYSERR_NOERROR;
    }
    for (const wavein_text &e : waveinTexts) {
        if (e.code == mmrError) {
            wavein_copy(pszText, cchText, e.text);
            return MMSYSERR_NOERROR;
        }
    }
    std::snprintf(pszText, cchText, "Unknown sound input error %u", unsigned(mmrError));
    return MMSYSERR_BADERRNUM;
}

MMRESULT waveInPrepareHeader(HWAVEIN hwi, WAVEHDR *pwh, UINT cbwh)
{
    DWORD flags;
    const MMRESULT r = wavein_check(hwi, pwh, cbwh, &flags);
    if (r != MMSYSERR_NOERROR)
        return r;
    pwh->dwFlags.fetch_or(WHDR_PREPARED, std::memory_order_relaxed);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInAddBuffer(HWAVEIN hwi, WAVEHDR *pwh, UINT cbwh)
{
    DWORD flags;
    const MMRESULT r = wavein_check(hwi, pwh, cbwh, &flags);
    if (r != MMSYSERR_NOERROR)
        return r;
    if (!(flags & WHDR_PREPARED))
        return WAVERR_UNPREPARED;
    pwh->dwFlags.store(WHDR_PREPARED | WHDR_INQUEUE, std::memory_order_relaxed);
    pwh->lpNext = nullptr;
    bool enough;
    {
        std::lock_guard<std::mutex> lock(waveinLock);
        if (hwi->tail)
            hwi->tail->lpNext = pwh;
        else
            hwi->head = pwh;
        hwi->tail = pwh;
        hwi->queued++;
        enough = hwi->queued >= hwi->batch;
    }
    if (enough)
        hwi->toCapture.notify_all();
    return MMSYSERR_NOERROR;
}

MMRESULT waveInStart(HWAVEIN hwi)
{
    if (!hwi || hwi != waveinDev)
        return MMSYSERR_INVALHANDLE;
    if (hwi->started)
        return MMSYSERR_NOERROR;
    try {
        std::thread(wavein_capture, hwi).detach();
    } catch (const std::system_error &) {
        return MMSYSERR_NOMEM;
    }
    hwi->started = true;
    return MMSYSERR_NOERROR;
}

MMRESULT waveInUnprepareHeader(HWAVEIN hwi, WAVEHDR *pwh, UINT cbwh)
{
    DWORD flags;
    const MMRESULT r = wavein_check(hwi, pwh, cbwh, &flags);
    if (r != MMSYSERR_NOERROR)
        return r;
    if (!(flags & WHDR_PREPARED))
        return MMSYSERR_NOERROR;
    if (flags & WHDR_DONE) {
        std::lock_guard<std::mutex> lock(waveinLock);
        hwi->pending--;
    }
    pwh->dwFlags.store(flags & ~WHDR_PREPARED, std::memory_order_relaxed);
    return MMSYSERR_NOERROR;
}

MMRESULT wavein_stop_reason(HWAVEIN hwi)
{
    if (!hwi || hwi != waveinDev)
        return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::mutex> lock(waveinLock);
    return hwi->stop;
}

int32_t wavein_wav_format(HWAVEIN hwi)
{
    if (wavein_stop_reason(hwi) != WAVEIN_ERR_DEVICE || hwi->source != WAVEIN_SOURCE_STDIN)
        return -1;
    return wavein_stdin_compressed();
}

void Sleep(DWORD dwMilliseconds)
{
    const auto wait = std::chrono::milliseconds(dwMilliseconds);
    wavein_device *d = waveinDev;
    if (!d) {
        std::this_thread::sleep_for(wait);
        return;
    }
    std::unique_lock<std::mutex> lock(waveinLock);
    if (d->pending > 0)
        return;
    d->programWaits = true;
    if (d->head)
        d->toCapture.notify_all();  // it may be waiting for a batch
    d->toProgram.wait_for(lock, wait, [d] { return d->pending > 0; });
    d->programWaits = false;
}

DWORD GetVersion()
{
    return WAVEIN_VERSION;
}
