// SPDX-License-Identifier: GPL-2.0-or-later
// Linux stand-in for the Windows wave-input interface that the capture
// ring is written to: the calls, records and codes the ring relies on.
//
// One device at a time. It is chosen at waveInOpen:
//  - standard input, when it is a pipe or a regular file: raw unsigned
//    8-bit mono samples at the requested rate, or a WAV file (the stream
//    begins with RIFF/WAVE), converted to 8-bit mono at the requested rate;
//  - otherwise the ALSA capture device "default", or the one named by
//    wavein_use_device (a build without ALSA has none, and says so).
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

// The calls have C linkage, so that a test binary can wrap them by their
// plain names (ld --wrap).
extern "C" {

// Number of wave-input devices: 1 when standard input is a pipe or a file
// or when the ALSA device "default" can be opened for capture, else 0.
UINT waveInGetNumDevs();

// Opens the device (uDeviceID WAVE_MAPPER or 0) for pwfx, which must be
// 8-bit PCM, mono (nBlockAlign 1) or stereo (nChannels 2, nBlockAlign 2,
// the two channels' bytes interleaved, left first), with
// nAvgBytesPerSec = rate * nBlockAlign and a rate of 1000 to 192000 per
// second, else WAVERR_BADFORMAT. Stereo from standard input: raw
// interleaved pairs, or a WAV file's first two channels (a mono file's one
// channel in both); from ALSA: two channels captured. dwCallback and dwInstance must be 0 (the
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
// WAVEIN_ERR_DEVICE when it failed, whose text waveInGetErrorTextA gives.
// Meant for a done block with 0 bytes.
MMRESULT wavein_stop_reason(HWAVEIN hwi);

// After the device failed (wavein_stop_reason WAVEIN_ERR_DEVICE): the
// format tag (0 .. 0xFFFF; an extensible format's subformat) of a WAV
// stream on standard input that was refused because its samples are
// compressed (0x0055 MP3, 0x0007 mu-law, ...), so that a program can name
// the format and the command that converts it; else -1.
int32_t wavein_wav_format(HWAVEIN hwi);

// Waits dwMilliseconds, or less: it returns as soon as the open device has
// a done block not yet unprepared, so a recording is read as fast as the
// machine allows, while a live device still paces the caller's polls.
void Sleep(DWORD dwMilliseconds);

// The system version; bit 31 is clear (NT family).
DWORD GetVersion();

}  // extern "C"

// The device choice, for programs with a --device option:
// Captures from the ALSA device name (kept, not copied; at most 255
// characters are shown in messages) instead of "default" when standard
// input is not a pipe or a file. Call before waveInGetNumDevs and
// waveInOpen.
void wavein_use_device(const char *name);
// The ALSA device's buffer in microseconds, 10 000 .. 2 000 000 (values
// outside are taken to the nearest end); 500 000, five of the capture
// ring's blocks, unless set. ALSA hands the samples over a quarter of it
// at a time, so a program that acts on sound as it comes (the follower)
// asks for less, at the cost of more wake-ups and less slack before an
// overrun. Call before waveInOpen.
void wavein_use_latency(uint32_t microseconds);
// 1 when the sound will come from standard input (a pipe or a regular
// file, raw or WAV), 0 when from the ALSA device.
int wavein_from_stdin();
