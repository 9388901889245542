// SPDX-License-Identifier: GPL-2.0-or-later
// Signals for the benchmarks and sweeps: bursts of control-channel slots
// whose address codewords are all different, so a decoder's reports can be
// matched to what was sent.
#pragma once
#include <cstdint>
#include <vector>

#include "scenario.h"

// System code of every slot.
constexpr uint16_t BENCH_SYSTEM_CODE = 0x0509;

// The address codeword of slot i (i < 2^20): an aloha, an acknowledgement
// or a go to channel in turn, prefix and ident1 taken from i.
uint64_t bench_address(uint32_t i);

// Slot i as the transmitter sends it: [system codeword][bench_address(i)].
scenario_event bench_slot(uint32_t i);

// A burst of slots 0 .. slots - 1 after a preamble, at 10800 samples per
// second with noise at ebn0 dB Eb/N0 (seed 1), as unsigned 8-bit samples.
std::vector<uint8_t> bench_burst_samples(uint32_t slots, double ebn0);
