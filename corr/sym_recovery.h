// SPDX-License-Identifier: GPL-2.0-or-later
// Symbol decision and timing recovery at the end of every symbol period.
#pragma once
#include <cstdint>

// Decides the symbol's bit by majority (more than 4 of the per-sample
// decisions set), hands it to the codeword layer (mpt1327), and after a 1
// bit nudges the timing from the pairs of history bits about bit 4.
// history: per-sample decisions, bit 0 newest; ones: set decisions among
// the last N; N: samples per symbol (9). Result: N - 3 .. N + 3, the length
// of the next symbol period in samples.
int32_t sym_recovery_1200(uint16_t history, uint8_t ones, int32_t N);
