// SPDX-License-Identifier: GPL-2.0-or-later
// Audio output of the signal generator: samples (full scale +-1) as
// 8-bit unsigned or 16-bit signed little-endian PCM, raw or in a WAV file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr int WAVOUT_HEADER_BYTES = 44;

// One sample as PCM: 8 bits: 128 + 128 x rounded as the decoders' WAV
// input rounds (wav_round_u8: a half to the even value), limited to
// 0..255; 16 bits: 32768 x rounded (a half away from zero), limited to
// -32768..32767.
int wavout_quantise(double x, int bits);

// The header of a mono PCM WAV file of the given rate, sample width and
// number of samples (a pad byte follows odd-length 8-bit data). Returns 0,
// or -1 if the data would not fit in a WAV file.
int wavout_header(int rate, int bits, uint64_t samples, uint8_t h[WAVOUT_HEADER_BYTES]);

// Writes n samples to f as PCM of the given width. Returns 0 or -1.
int wavout_samples(FILE *f, const double *x, size_t n, int bits);

// Writes the pad byte that ends odd-length 8-bit data. Returns 0 or -1.
int wavout_finish(FILE *f, int bits, uint64_t samples);
