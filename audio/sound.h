// SPDX-License-Identifier: GPL-2.0-or-later
// The sound reader of the programs that do more than decode between two
// blocks (the probe, the follower): blocks of the size they choose, about
// two seconds of them queued on the wave-input device, handed out one at
// a time in order, with a timeout and a stop flag; the end of the input
// and every failure come back as values, with the failure's text in the
// record. The reader prints nothing. One reader a process: the device is
// opened once (pelmora and pelmino read through the capture ring, audio.h).
#pragma once
#include <csignal>
#include <cstdint>

#include "wavein.h"

constexpr int32_t SOUND_MAX_BLOCKS = 256;  // blocks queued at most
constexpr int SOUND_FOREVER = -1;         // sound_read's timeout: no limit

// What sound_open is asked for.
struct sound_params {
    int32_t rate;         // frames per second, 1000 .. 192000
    int32_t channels;     // 1 mono, 2 stereo (two bytes a frame, left first)
    int32_t blockFrames;  // frames a block, 1 .. rate (a second)
    uint32_t latencyUs;   // a live device's buffer (wavein_use_latency); 0: the platform's own
    const char *device;   // the ALSA device when standard input is a terminal; null: "default"
};

// What sound_read gives instead of samples.
enum sound_stop {
    SOUND_ENDED = -1,   // the input stream ended normally (a recording read to its end)
    SOUND_FAILED = -2,  // the input failed: error (and wavFormat) say why
};

// One reader's state; the fields below the first three are its own.
struct sound_input {
    char error[256];     // after a failure (of sound_open or SOUND_FAILED): its text
    int32_t wavFormat;   // after SOUND_FAILED: a compressed WAV's format tag
                         // (wavein_wav_format), else -1
    int32_t channels;    // as opened
    HWAVEIN dev;
    int32_t blocks;      // blocks queued, 2 .. SOUND_MAX_BLOCKS
    int32_t cur;         // the block handed out next
    int32_t lent;        // the block handed out last, queued again at the next read; -1 none
    int stopped;         // 0, or the sound_stop value given once and given again
    uint8_t *data;       // the blocks' bytes, allocated by sound_open, never freed
    WAVEHDR hdr[SOUND_MAX_BLOCKS];
};

// Opens the sound input for p (the device as wavein.h chooses it:
// standard input when it is a pipe or a file, else ALSA's p->device),
// queues its blocks and starts the capture. Call once. Returns 0, or -1
// with s->error set (a format or block size out of range, no memory, or
// the device's failure: its name and the reason).
int sound_open(sound_input *s, const sound_params *p);

// Waits at most timeoutMs (0: not at all; SOUND_FOREVER, or any value
// below 0: no limit) for
// the next block, checking *stop (may be null) every few milliseconds
// meanwhile. Returns its number of frames (1 .. blockFrames, fewer only
// for the last block of a recording), with *data pointing to them until
// the next call (channels bytes a frame, 128 the zero line); 0 when time
// ran out or *stop was set first; or SOUND_ENDED or SOUND_FAILED, given
// again by every later call.
int sound_read(sound_input *s, int timeoutMs, const volatile sig_atomic_t *stop, const uint8_t **data);
