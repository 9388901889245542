// SPDX-License-Identifier: GPL-2.0-or-later
// The capture ring's module state and helpers, shared by audio.cpp and
// the two audio_init variants (audio_init_checked.cpp, audio_init_direct.cpp).
#pragma once
#include <cstdint>

#include "audio.h"
#include "wavein.h"

extern HWAVEIN hWaveIn;           // the open input device, set by audio_init
extern int32_t sampleRate;        // samples per second
extern int32_t NUMPTS;            // samples (bytes) per block: sampleRate / 10
constexpr int32_t iMaxHdr = 10;   // blocks in the ring
extern WAVEHDR WaveInHdr[iMaxHdr];  // header i owns block i
extern int32_t iCurrInHdr;        // the block audio_read hands out next, 0 .. 9

// Sets sampleRate to params->rate and NUMPTS to a tenth of it.
void audio_set_rate(const audio_params *params);

// Fills *wfx with the capture format: 8-bit PCM mono at sampleRate.
void audio_format(WAVEFORMATEX *wfx);

// Prints the platform's text for code, without a newline.
void audio_print_error(MMRESULT code);
