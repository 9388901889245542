// SPDX-License-Identifier: GPL-2.0-or-later
// Radix-2 FFT: bit-reversed reordering, then butterflies of growing length.
#include "fft.h"

#include <utility>

void fft_radix2(std::complex<double> *a, int n)
{
    constexpr double PI = 3.141592653589793;
    for (int i = 1, j = 0; i < n; i++) {
        int bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (int len = 2; len <= n; len <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2 * PI / len);
        for (int i = 0; i < n; i += len) {
            std::complex<double> w = 1;
            for (int k = 0; k < len / 2; k++, w *= step) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}
