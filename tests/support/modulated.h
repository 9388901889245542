// Test support: codewords turned into the 8-bit samples a receiver hears,
// through the signal generator's modulator.
#pragma once
#include <cstdint>
#include <vector>

// A preamble of 64 alternate bits, the codewords (first sent bit first),
// then 32 alternate bits, modulated at 10800 samples per second with the
// carrier starting at phaseDeg and noise at Eb/N0 ebn0 dB (0: no noise),
// as unsigned 8-bit samples (128 the zero line).
std::vector<uint8_t> signal_samples(const std::vector<uint64_t> &codewords, double phaseDeg,
                                    double ebn0);
