// SPDX-License-Identifier: GPL-2.0-or-later
// Sound from the ALSA capture device "default" (which PulseAudio and
// PipeWire also serve), as unsigned 8-bit mono at the requested rate.
// Private to platform/ (programs use wavein.h); the fill runs on the
// capture thread only.
#pragma once
#include <cstdint>

// Captures from the ALSA device name (kept, not copied) instead of
// "default"; call before waveInGetNumDevs and waveInOpen. The texts below
// that say "default" mean this device then.
void wavein_alsa_use_device(const char *name);

// Sets the device's buffer to us microseconds (10 000 .. 2 000 000; 500 000
// unless set), of which ALSA hands over a quarter at a time; call before
// wavein_alsa_open.
void wavein_alsa_use_latency(uint32_t us);

// 1 when "default" exists for capture (it opens, or it is busy), else 0.
uint32_t wavein_alsa_count();

// Opens "default" for capture of 8-bit mono (channels 1) or stereo (2,
// frames of two interleaved bytes) at rate (1000 .. 192000) per second
// through the plug layer. 0, or -1 with the cause's text in
// cause[0 .. cch).
int wavein_alsa_open(uint32_t rate, char *cause, uint32_t cch, uint32_t channels = 1);

// Fills dst[0 .. cap) with samples and returns cap, recovering from
// overruns and suspends on the way; -1 when the device has failed for good
// or its recovery keeps failing, with the cause's text in cause[0 .. cch).
int32_t wavein_alsa_fill(uint8_t *dst, uint32_t cap, char *cause, uint32_t cch);
