// SPDX-License-Identifier: GPL-2.0-or-later
// WAV sample formats: reading a "fmt " chunk and turning frames of any
// supported format into mono samples (-1 to 1) and those into unsigned
// 8-bit samples (the 8-bit quantiser the generator uses too). No I/O:
// wavein_stdin.cpp reads the stream.
#pragma once
#include <cstdint>

// Frames larger than this are refused (the reader's buffer holds at least
// four of them).
constexpr uint32_t WAV_MAX_FRAME = 16384;

// A readable sample format.
struct wav_format {
    uint32_t channels;    // 1 .. WAV_MAX_FRAME / bytes
    uint32_t rate;        // frames per second, > 0
    uint32_t bytes;       // per sample: 1, 2, 3 or 4
    uint32_t frameBytes;  // channels * bytes
    bool isFloat;         // 32-bit IEEE float, else integer PCM
};

// Reads a fmt chunk of size bytes, whose first min(size, 40) bytes are at
// p (nothing after them is looked at). PCM of 8 (unsigned), 16, 24 or 32 bits, 32-bit
// float, and WAVE_FORMAT_EXTENSIBLE with those subformats. Returns 0 with
// *f set, or -1 with a text saying what is wrong in cause[0 .. cch).
// *compressed is the tag of a compressed format refused (0 .. 0xFFFF, an
// extensible format's subformat: 0x0055 MP3, 0x0007 mu-law, ...), so that
// a caller can name it, else -1.
int wav_parse_fmt(const uint8_t *p, uint32_t size, wav_format *f, int32_t *compressed, char *cause,
                  uint32_t cch);

// Converts `frames` frames at src to mono by averaging the channels:
// dst[i] in -1 .. 1 (full scale of the format is 1).
void wav_to_mono(const uint8_t *src, uint32_t frames, const wav_format *f, float *dst);

// A sample on the unsigned 8-bit scale (128 + 128 x for x of full scale
// 1) as a byte: the nearest whole number, a half to the even one (lrint in
// the default rounding mode: 128.5 gives 128, 129.5 gives 130), limited to
// 0 .. 255, infinities too; a NaN gives 128. The one 8-bit quantiser of
// the decoders' WAV input and the generator's output.
uint8_t wav_round_u8(double y);

// The frames as stereo: dst[2i] channel 0 of frame i, dst[2i + 1] its
// channel 1 (channel 0 again for a mono format), each -1 .. 1.
void wav_to_stereo(const uint8_t *src, uint32_t frames, const wav_format *f, float *dst);

// A mono sample (-1 .. 1, clipped beyond, infinities too) as unsigned
// 8-bit, 128 the zero line: 128 + 128 x computed in float, then
// wav_round_u8.
uint8_t wav_to_u8(float x);
