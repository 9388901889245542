// SPDX-License-Identifier: GPL-2.0-or-later
// Sound from standard input (or any file descriptor): raw unsigned 8-bit
// mono samples at the requested rate, or a WAV stream converted to them.
// Private to platform/ (programs use wavein.h); the fill runs on the
// capture thread only.
#pragma once
#include <cstdint>

// 1 when fd is a pipe or a regular file, else 0.
int wavein_stdin_usable(int fd);

// Takes fd as the source for samples at rate (1000 .. 192000) per second,
// mono (channels 1) or stereo (2: raw interleaved pairs, or a WAV file's
// first two channels, a mono file's one channel in both). Reads nothing
// yet: the first fill reads the stream's start.
void wavein_stdin_open(int fd, uint32_t rate, uint32_t channels = 1);

// Fills dst[0 .. cap) (cap > 0; stereo: whole frames, cap rounded down to
// an even number) and returns the bytes filled: cap, or
// fewer once, when the stream ends inside the block; 0 once it has ended;
// -1 on a read error or a WAV that cannot be read, with the cause's text
// in cause[0 .. cch). Blocks while a pipe has no data yet.
int32_t wavein_stdin_fill(uint8_t *dst, uint32_t cap, char *cause, uint32_t cch);

// 1 when a fill of cap bytes would not wait for input: the samples are
// read already, the stream holds them, or it has ended. 0 when it may
// wait (also before the first fill). An estimate for a converted WAV
// stream; used only to decide when to wake the program.
int wavein_stdin_ready(uint32_t cap);

// After a fill failed: the tag of the WAV stream's compressed format
// (0 .. 0xFFFF) when that is why, else -1.
int32_t wavein_stdin_compressed();
