// Linux stand-in for the Windows wave-input interface that the capture
// ring is written to: the calls, records and codes the ring relies on.
//
// One device at a time. It is chosen at waveInOpen:
//  - a test device, when one was selected with wavein_use_test_device;
//  - standard input, when it is a pipe or a regular file: raw unsigned
//    8-bit mono samples at the requested rate, or a WAV file (the stream
//    begins with RIFF/WAVE), converted to 8-bit mono at the requested rate;
//  - otherwise the ALSA capture device "default" (when built with ALSA).
// Like the Windows driver, the device has a capture thread of its own that
// fills the queued blocks in the order they were added and sets each
// block's WHDR_DONE bit. The done bit is the only hand-over: the thread
// stores dwBytesRecorded before it sets the bit (release), so a caller that
// has seen the bit (acquire) may read the count and the samples.
//
// When the input ends or fails, the device goes on marking every queued
// block done with 0 bytes recorded, so a caller never waits for ever;
// wavein_stop_reason then tells which it was.
#pragma once
#include <atomic>
#include <cstdint>

using UINT = uint32_t;
using DWORD = uint32_t;
using WORD = uint16_t;
using DWORD_PTR = uintptr_t;
using MMRESULT = uint32_t;
using HWAVEIN = struct wavein_device *;

// Capture format: PCM, channels, rate and sample size.
struct WAVEFORMATEX {
    WORD wFormatTag;        // WAVE_FORMAT_PCM
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;       // bytes per frame
    WORD wBitsPerSample;
    WORD cbSize;            // 0: no extra format bytes
};

// One capture block, owned by the caller, lent to the device while queued.
struct WAVEHDR {
    char *lpData;                  // the block's bytes
    DWORD dwBufferLength;          // its size
    DWORD dwBytesRecorded;         // set by the device before WHDR_DONE
    DWORD_PTR dwUser;              // not used by the device
    std::atomic<DWORD> dwFlags;    // WHDR_* bits; WHDR_DONE is the hand-over
    DWORD dwLoops;                 // not used by the device
    WAVEHDR *lpNext;               // the device's queue link
    DWORD_PTR reserved;
};

constexpr UINT WAVE_MAPPER = UINT(-1);      // let the platform choose the device
constexpr DWORD WAVE_FORMAT_QUERY = 1;      // test the format, open nothing
constexpr DWORD WAVE_FORMAT_DIRECT = 8;     // see waveInOpen
constexpr WORD WAVE_FORMAT_PCM = 1;

constexpr DWORD WHDR_DONE = 1;              // the block is full (or the input stopped)
constexpr DWORD WHDR_PREPARED = 2;
constexpr DWORD WHDR_INQUEUE = 16;          // queued on the device

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_BADERRNUM = 9;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;
// Codes of this platform: the device's own failure, whose text (naming the
// cause) the device stored when it failed; and the end of the input.
constexpr MMRESULT WAVEIN_ERR_DEVICE = 0x100;
constexpr MMRESULT WAVEIN_ENDED = 0x101;

// Number of wave-input devices: 1 when standard input is a pipe or a file
// or when the ALSA device "default" can be opened for capture, else 0.
UINT waveInGetNumDevs();

// Opens the device (uDeviceID WAVE_MAPPER or 0) for pwfx, which must be
// 8-bit PCM mono with nBlockAlign 1 and a rate of 1000 to 192000 per
// second, else WAVERR_BADFORMAT. dwCallback and dwInstance must be 0 (the
// caller polls). fdwOpen: WAVE_FORMAT_QUERY checks the format only (phwi
// may then be null); WAVE_FORMAT_DIRECT is accepted and changes nothing:
// ALSA is opened through its plug layer, which converts from the card's
// own format and rate, since hardly any card captures 8-bit mono at 10800
// or 11025 per second itself and refusing conversion would make most
// cards unusable. Returns MMSYSERR_NOERROR with *phwi set, or a code.
MMRESULT waveInOpen(HWAVEIN *phwi, UINT uDeviceID, const WAVEFORMATEX *pwfx,
                    DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen);

// Copies the text of mmrError (null-terminated, cut to cchText - 1
// characters) into pszText. MMSYSERR_BADERRNUM for an unknown code.
MMRESULT waveInGetErrorTextA(MMRESULT mmrError, char *pszText, UINT cchText);

// Marks pwh (lpData, dwBufferLength set; cbwh = sizeof(WAVEHDR)) prepared.
MMRESULT waveInPrepareHeader(HWAVEIN hwi, WAVEHDR *pwh, UINT cbwh);

// Queues a prepared block at the tail of the device's queue; clears its
// WHDR_DONE bit. WAVERR_UNPREPARED when it was not prepared.
MMRESULT waveInAddBuffer(HWAVEIN hwi, WAVEHDR *pwh, UINT cbwh);

// Starts the capture thread, which fills the queued blocks in order.
MMRESULT waveInStart(HWAVEIN hwi);

// Releases a done block's preparation. WAVERR_STILLPLAYING while queued.
MMRESULT waveInUnprepareHeader(HWAVEIN hwi, WAVEHDR *pwh, UINT cbwh);

// Why the device has stopped marking blocks with samples: MMSYSERR_NOERROR
// while it captures, WAVEIN_ENDED when the input stream ended normally, or
// the code of the failure (WAVEIN_ERR_DEVICE, or an injected code), whose
// text waveInGetErrorTextA gives. Meant for a done block with 0 bytes.
MMRESULT wavein_stop_reason(HWAVEIN hwi);

// Waits dwMilliseconds, or less: it returns as soon as the open device has
// a done block not yet unprepared, so a recording is read as fast as the
// machine allows, while a live device still paces the caller's polls.
void Sleep(DWORD dwMilliseconds);

// The system version; bit 31 is clear (NT family). With a test device
// selected, its version field.
DWORD GetVersion();

// A test device, for fault injection through the real ring code. Fill one
// in and call wavein_use_test_device before waveInGetNumDevs/waveInOpen,
// in a process of its own (a forked child or a death test: the device and
// its capture thread live until the process ends, and one device can be
// opened per process). It then answers every call:
//   - waveInGetNumDevs gives numDevs, GetVersion gives version;
//   - waveInOpen gives queryResult (WAVE_FORMAT_QUERY) or openResult;
//   - the addBufferFailAt-th call of waveInAddBuffer (counting from 1;
//     0 never) gives addBufferResult and queues nothing;
//   - waveInStart gives startResult (nothing starts unless it is 0);
//   - the capture thread delivers `count` samples (samples[i], or 128
//     when samples is null), filling each block to its length, waiting
//     blockMicros before completing each block; then the input ends
//     (a last partial block, then blocks of 0 bytes, WAVEIN_ENDED);
//   - after failAfterBlocks blocks with samples (0 never), the device
//     fails instead: blocks of 0 bytes, wavein_stop_reason gives
//     failResult. The ring's audio_read then prints the text of failResult
//     and returns 0, so a program on corr() exits with status -1.
// The stand-in writes the fields after "seen" into the caller's record, on
// the caller's thread, in waveInOpen.
//
// For example, a death test of a program loop that must exit with -1 when
// the capture fails after 50 good blocks:
//     wavein_test_device dev = {};
//     dev.numDevs = 1;
//     dev.count = 1000 * 1080;        // silence, more than will be read
//     dev.failAfterBlocks = 50;
//     dev.failResult = MMSYSERR_NODRIVER;
//     EXPECT_EXIT({ wavein_use_test_device(&dev); corr(&params, 10800); },
//                 ::testing::ExitedWithCode(255), "");
struct wavein_test_device {
    UINT numDevs;
    DWORD version;
    MMRESULT queryResult;
    MMRESULT openResult;
    uint32_t addBufferFailAt;
    MMRESULT addBufferResult;
    MMRESULT startResult;
    const uint8_t *samples;
    uint32_t count;
    uint32_t blockMicros;
    uint32_t failAfterBlocks;
    MMRESULT failResult;
    // seen
    uint32_t queries;       // waveInOpen calls with WAVE_FORMAT_QUERY
    uint32_t opens;         // other waveInOpen calls
    DWORD openFlags;        // fdwOpen of the last of those
    WAVEFORMATEX format;    // the format of the last waveInOpen call
};

// Selects dev for all later calls, before waveInOpen; null goes back to
// the real devices. The device follows a copy of dev and of its samples
// (kept to the end of the process), so the caller's storage may go away;
// only the "seen" fields are written back, into *dev, by waveInOpen.
void wavein_use_test_device(wavein_test_device *dev);
