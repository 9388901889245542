// SPDX-License-Identifier: GPL-2.0-or-later
// Ideal reference receiver for the generator's tests: it knows where each
// symbol starts and decides every bit by which tone, 1200 or 1800 Hz,
// correlates more strongly with the samples of that symbol.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Decides nbits symbols of spb samples each, the first starting at sample
// first of x (rate samples per second), and appends the bits to bits.
// Returns the smallest ratio of the stronger tone's energy to the weaker's.
double reference_bits(const std::vector<double> &x, size_t first, size_t nbits, int spb,
                      int rate, std::vector<uint8_t> *bits);

// Bits from first, first + 1, ... of bits as a 64-bit codeword.
uint64_t reference_codeword(const std::vector<uint8_t> &bits, size_t first);
