// SPDX-License-Identifier: GPL-2.0-or-later
// Capture block ring: ten blocks of a tenth of a second of 8-bit unsigned
// mono samples (128 the zero line), handed out one at a time, in order.
// Call audio_init once, audio_read_begin once, then audio_read for ever.
#pragma once
#include <cstdint>

// What the demodulator asks of the capture layer.
struct audio_params {
    int32_t rate;       // in: samples per second
    int32_t blockSize;  // out, on success: samples per capture block (rate / 10)
};

// Opens the sound input at params->rate. deviceName is not used: the
// platform chooses the device. Each program links its own variant (the
// tracker's checks the devices and the format first; the compact monitor's
// opens at once). Returns 0 with params->blockSize set, or -1 after
// printing a message (no newline).
int audio_init(const char *deviceName, audio_params *params);

// Allocates and queues the ten blocks and starts capture. 0, or -1 after
// printing a message.
int audio_read_begin();

// Waits for the next block in ring order and lends it: *data points to its
// samples until the next call. Standard output is flushed before it waits,
// so whatever the program has written is shown while no sound comes (live,
// at the latest a block, a tenth of a second, after it was written).
// Returns the number of samples, or 0 when the capture failed (after
// printing a message) or the input stream ended (audio_ended() then tells
// which).
int audio_read(uint8_t **data);

// 1 when the last audio_read returned 0 because the input stream ended
// normally (a recording read to its end), else 0.
int audio_ended();
