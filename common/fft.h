// SPDX-License-Identifier: GPL-2.0-or-later
// Discrete Fourier transform of a power-of-two length, in place: the
// probe's spectra and the tests' spectra of the simulated band.
#pragma once
#include <complex>

// Replaces a[0 .. n) by its forward transform, sum of a[i] e^(-2 pi j i k / n)
// (unscaled), by the iterative radix-2 algorithm; n is a power of two,
// 1 .. 2^30.
void fft_radix2(std::complex<double> *a, int n);
