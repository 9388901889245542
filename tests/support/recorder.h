// SPDX-License-Identifier: GPL-2.0-or-later
// Handlers of the codeword layer for tests: they record every event in
// order, with the register words an address codeword arrived in.
#pragma once
#include <cstdint>
#include <vector>

#include "mpt1327.h"

struct recorded_event {
    bool system;       // true: system codeword; false: address codeword
    uint16_t code;     // system identity code
    uint64_t cw;       // address codeword as a 64-bit value, bit 0 first
};

extern std::vector<recorded_event> recorder_events;

// Clears the recorded events and puts the register back to all zero.
void recorder_reset();

// Feeds the 64 bits of cw, bit 0 first, into mpt1327.
void recorder_feed(uint64_t cw);
