// SPDX-License-Identifier: GPL-2.0-or-later
// The wave-input calls of the capture ring, scripted: a test binary linked
// with test_wavein (-Wl,--wrap=waveInGetNumDevs,--wrap=waveInOpen,
// --wrap=waveInAddBuffer,--wrap=waveInStart,--wrap=wavein_stop_reason)
// sends those calls here. Until a script is chosen, and wherever the
// script leaves a call alone, they go on to the platform's device, which
// reads standard input: the samples come from there.
//
// Meant for a child process (child_run): the device and its capture
// thread live until the process ends, and one device can be opened per
// process.
#pragma once
#include <cstdint>

#include "wavein.h"

struct wavein_script {
    UINT numDevs;              // waveInGetNumDevs gives this
    MMRESULT queryResult;      // waveInOpen with WAVE_FORMAT_QUERY gives this (the format unchecked)
    MMRESULT openResult;       // other waveInOpen calls: this code, or the device opened when 0
    uint32_t addBufferFailAt;  // the k-th waveInAddBuffer (from 1; 0 never) gives
    MMRESULT addBufferResult;  //   this and queues nothing
    MMRESULT startResult;      // waveInStart: this code, or the capture started when 0
    MMRESULT endResult;        // when not 0, the end of the input is reported as this failure
};

// What the ring asked for, for the test to look at.
struct wavein_seen {
    uint32_t queries;       // waveInOpen calls with WAVE_FORMAT_QUERY
    uint32_t opens;         // other waveInOpen calls
    DWORD openFlags;        // fdwOpen of the last of those
    WAVEFORMATEX format;    // the format of the last waveInOpen call
};

// A script where every call succeeds, with one device.
wavein_script wavein_good_script();

// Follows *s (copied) from now on, in this process.
void wavein_wrap_use(const wavein_script *s);

// What was seen since the start of the process.
const wavein_seen *wavein_wrap_seen();
