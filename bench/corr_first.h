// A copy of the demodulator's per-sample step for the benchmarks only, with
// the tone detector selectable: the magnitude sqrt(s*s + c*c) the programs
// use, or |s| + |c| as the detector was first designed. With the magnitude
// it decides exactly as corr_sample does (sensitivity_sweep checks this);
// with |s| + |c| at 11025 samples per second it is the tracker as first
// designed. It calls the real sym_recovery_1200.
#pragma once
#include <cstdint>

#include "corr.h"

enum first_detector {
    DETECT_ROOT,  // sqrt(s*s + c*c), as the programs decide
    DETECT_ABS,   // |s| + |c|, as first designed
};

// Resets the copy's state and builds its tables (as corr_setup). 0 or -1.
int first_setup(const fsk_params *params, int32_t sampleRate, first_detector detector);

// One sample through the copy (as corr_sample).
void first_sample(uint8_t b);
