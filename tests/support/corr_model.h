// SPDX-License-Identifier: GPL-2.0-or-later
// The demodulator as plainly stated, one sample at a time: the DC
// blocker; four channels, each with its reference table, a ring of the
// last N products and a running sum; each sample's decision from the two
// tones' strengths; the window count kept sample by sample; a symbol
// decision when the countdown runs out. The block loop in corr.cpp must
// decide exactly as this model with the magnitude detector and the DC
// blocker (the model test checks it); the benchmarks also run it as first
// designed and without the blocker. It calls the real sym_recovery_1200.
// Built without multiply-add contraction, like the demodulator.
#pragma once
#include <cstdint>

#include "corr.h"

enum corr_model_detector {
    CORR_MODEL_ROOT,  // sqrt(s*s + c*c), as the programs decide
    CORR_MODEL_ABS,   // |s| + |c|, as first designed
};

// Resets the model and builds its tables for params at sampleRate, with
// the given tone detector, and with the DC blocker when dcBlock is true
// (else the samples go to the correlators as they are). Returns 0, or -1
// when N = sampleRate / baudRate is not between 4 and 16.
int corr_model_setup(const fsk_params *params, int32_t sampleRate, corr_model_detector detector,
                     bool dcBlock);

// One sample (0..255, 128 the zero line) through the model.
void corr_model_sample(uint8_t b);

// The per-sample decision history (bit 0 newest) and the set decisions
// among the last N.
uint16_t corr_model_history();
uint8_t corr_model_ones();
