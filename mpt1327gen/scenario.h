// SPDX-License-Identifier: GPL-2.0-or-later
// Scenario text of the signal generator: one message a line, read from a
// stream a line at a time and turned into the slots and silences that the
// transmitter sends, and the built-in demo scenario. The format is
// described in docs/generator.md.
#pragma once
#include <cstdint>
#include <cstdio>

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
    double seconds;    // silence: its duration; gtc slot: the call's for= duration
                       // (only the simulated receiver reads it), 0 without
};

// Why a scenario was refused: the line and what is wrong with it.
struct scenario_error {
    int line;
    char text[160];
};

// Longest line taken, in bytes without its newline; a longer one is refused.
constexpr int SCENARIO_MAX_LINE = 4096;

// Reader of one scenario stream: what is carried from line to line. Memory
// stays that of this record however long the scenario is: a repeated line
// is held once and given as many times as it says.
struct scenario_reader {
    FILE *f;              // the scenario text, read from where it stood when opened
    int line;             // number of the last line read, from 1
    bool haveSys;         // a sys line has been read
    uint64_t sys;         // system codeword of the slots that follow
    scenario_event ev;    // event of the last sending line
    uint32_t left;        // times ev is still to be given
    char text[SCENARIO_MAX_LINE + 1];  // the last line read, NUL-terminated
};

// Starts reading the scenario text in f (lines ended by newlines, the last
// one optionally not) at line 1. The caller opens and closes f.
void scenario_open(scenario_reader *r, FILE *f);

// Gives the next event of the scenario: 1 with *ev filled, 0 at its end,
// or -1 with err filled at the first bad line, or when reading fails (the
// line being read, and the cause). A line is refused when it is longer
// than SCENARIO_MAX_LINE, holds a control byte other than tab and carriage
// return (binary data), or does not follow the format. Nothing is to be
// read after -1.
int scenario_next(scenario_reader *r, scenario_event *ev, scenario_error *err);

// The built-in scenario "demo": a few minutes of two busy control channels.
const char *scenario_demo();

// 1 if the 64-bit codeword passes the frame check of the codeword layer.
int scenario_verifies(uint64_t cw);
