// SPDX-License-Identifier: GPL-2.0-or-later
// Scenario text of the signal generator: one message a line, parsed into
// the slots and silences that the transmitter sends, and the built-in
// demo scenario. The format is described in docs/generator.md.
#pragma once
#include <cstdint>
#include <vector>

// What one event of a scenario sends.
enum scenario_kind {
    SCENARIO_SLOT,     // one slot: a system codeword, then an address codeword
    SCENARIO_SILENCE,  // no carrier for a while
};

// One event, in the order of sending. A repeated line gives one event per
// repetition.
struct scenario_event {
    scenario_kind kind;
    int line;          // scenario line it came from, from 1
    const char *name;  // slot: keyword of the address message ("aloha", "gtc", ...)
    uint64_t sys;      // slot: system codeword as sent, bit 0 in bit 63
    uint64_t addr;     // slot: address codeword as sent
    bool sysBad;       // slot: sys has bits flipped after sealing (fails the check)
    bool addrBad;      // slot: addr has bits flipped after sealing
    double seconds;    // silence: its duration
};

// Why a scenario was refused: the line and what is wrong with it.
struct scenario_error {
    int line;
    char text[160];
};

// Parses scenario text (lines ended by newlines, the last one optionally
// not) and appends its events to events. Returns 0, or -1 with err filled
// at the first bad line (events then holds those of the lines before it).
int scenario_parse(const char *text, std::vector<scenario_event> *events,
                   scenario_error *err);

// The built-in scenario "demo": a few minutes of two busy control channels.
const char *scenario_demo();

// 1 if the 64-bit codeword passes the frame check of the codeword layer.
int scenario_verifies(uint64_t cw);
