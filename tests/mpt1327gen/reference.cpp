// SPDX-License-Identifier: GPL-2.0-or-later
// Reference receiver: non-coherent correlation of one symbol with each tone.
#include "reference.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace {

double tone_energy(const std::vector<double> &x, size_t from, int n, double hz, int rate)
{
    std::complex<double> acc = 0;
    for (int i = 0; i < n; i++)
        acc += x[from + static_cast<size_t>(i)] *
               std::polar(1.0, -2.0 * std::numbers::pi * hz * i / rate);
    return std::norm(acc);
}

}  // namespace

double reference_bits(const std::vector<double> &x, size_t first, size_t nbits, int spb,
                      int rate, std::vector<uint8_t> *bits)
{
    double minRatio = INFINITY;
    for (size_t b = 0; b < nbits; b++) {
        const size_t from = first + b * static_cast<size_t>(spb);
        const double one = tone_energy(x, from, spb, 1200.0, rate);
        const double zero = tone_energy(x, from, spb, 1800.0, rate);
        bits->push_back(one > zero ? 1 : 0);
        minRatio = std::min(minRatio, std::max(one, zero) / std::min(one, zero));
    }
    return minRatio;
}

uint64_t reference_codeword(const std::vector<uint8_t> &bits, size_t first)
{
    uint64_t cw = 0;
    for (size_t i = 0; i < 64; i++)
        cw = (cw << 1) | bits[first + i];
    return cw;
}
