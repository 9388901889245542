// The block loop's four-sample decision, reached directly: sums[j] holds
// sample j's running sums (zero sine, zero cosine, one sine, one cosine),
// sample 0 the earliest; the result has sample 0's decision in bit 3.
// ties_decide4_avx exists where the library has its AVX build and may
// only be called when the processor has AVX.
#pragma once

unsigned ties_decide4_base(const double sums[4][4]);
unsigned ties_decide4_avx(const double sums[4][4]);
