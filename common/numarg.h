// SPDX-License-Identifier: GPL-2.0-or-later
// Range-checked readers of the numbers that programs take on their
// command lines (and in their input files). Each takes the whole text or
// nothing: no leading blanks, no sign where the range has none, nothing
// after the number, and a value outside [lo, hi] is refused rather than
// cut to the range.
#pragma once
#include <cstddef>
#include <cstdint>

// text as a decimal whole number in [lo, hi]: 0 with *out set, or -1.
int numarg_int(const char *text, long long lo, long long hi, long long *out);

// text as a decimal whole number, 0 .. hi, no sign: 0 with *out set, or -1.
int numarg_uint(const char *text, uint64_t hi, uint64_t *out);

// text as a finite decimal number (decimals and exponent allowed) in
// [lo, hi]: 0 with *out set, or -1.
int numarg_real(const char *text, double lo, double hi, double *out);

// The message for a refused value, without a newline, into msg[0 .. cch):
//   bad value 'TEXT' for OPTION: ALLOWED
// TEXT cut to 40 characters, its control bytes shown as '?'.
void numarg_message(char *msg, size_t cch, const char *option, const char *text,
                    const char *allowed);
