// SPDX-License-Identifier: GPL-2.0-or-later
// Test and benchmark signals: codewords sent by the signal generator's
// transmitter and modulator, as the 8-bit samples a receiver hears.
#pragma once
#include <cstdint>
#include <vector>

#include "modulator.h"

// Samples x (full scale +-1) as unsigned 8-bit samples, 128 the zero line.
std::vector<uint8_t> signal_u8(const std::vector<double> &x);

// The codewords taken in pairs as slots [system][address] (an odd last
// one with an all-zero address codeword), sent after a preamble of 64
// alternate bits and followed by 32 bit periods without carrier, with
// the modulator parameters p, as unsigned 8-bit samples.
std::vector<uint8_t> signal_slots(const std::vector<uint64_t> &codewords,
                                  const modulator_params *p);

// signal_slots with modulator_defaults (10800 samples per second, level
// 0.5) but the carrier starting at phaseDeg and noise at Eb/N0 ebn0 dB
// (0: no noise).
std::vector<uint8_t> signal_samples(const std::vector<uint64_t> &codewords, double phaseDeg,
                                    double ebn0);
