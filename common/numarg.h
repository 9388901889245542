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

// text[0 .. len) as a message may show it, into out[0 .. cch): at most 40
// bytes of it, each control byte as '?' (so that none reaches a terminal),
// and "..." after it when it was longer.
void numarg_shown(char *out, size_t cch, const char *text, size_t len);

// The message for a refused value, without a newline, into msg[0 .. cch):
//   bad value 'TEXT' for OPTION: ALLOWED
// TEXT shown as numarg_shown shows it.
void numarg_message(char *msg, size_t cch, const char *option, const char *text,
                    const char *allowed);
