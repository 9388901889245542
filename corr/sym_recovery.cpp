// SPDX-License-Identifier: GPL-2.0-or-later
// Majority bit decision and early/late timing nudge for a 9-sample window.
//
// After a 1 bit the window is judged from pairs of decisions symmetric
// about its middle (bit 4), innermost first: the first pair that is not
// all ones tells which side the symbol edge lies on. The newer bit of that
// pair set means the symbol started late in the window, so the next
// decision is delayed; clear means it ended early, so it comes sooner.
//
// The bits decided here are close to random, so the rule is looked up in
// a table of the window's low eight bits, built from it at compile time,
// rather than followed branch by branch at every symbol.
#include "sym_recovery.h"

#include <array>

#include "mpt1327.h"

namespace {

// The nudge after a 1 bit for the window's bits 0 .. 7 (bits 0 and 4 play
// no part).
constexpr int nudge_of(unsigned window)
{
    constexpr struct { int newer, older, nudge; } pairs[] = {
        {3, 5, 3}, {2, 6, 2}, {1, 7, 1},
    };
    for (const auto &p : pairs) {
        const bool newer = (window >> p.newer) & 1;
        const bool older = (window >> p.older) & 1;
        if (newer && older)
            continue;
        return newer ? p.nudge : -p.nudge;
    }
    return 0;
}

constexpr std::array<int8_t, 256> nudges = [] {
    std::array<int8_t, 256> t{};
    for (unsigned w = 0; w < 256; w++)
        t[w] = static_cast<int8_t>(nudge_of(w));
    return t;
}();

}  // namespace

int32_t sym_recovery_1200(uint16_t history, uint8_t ones, int32_t N)
{
    const int bit = ones > 4 ? 1 : 0;
    mpt1327(static_cast<uint8_t>(bit), &mpt1327_state);
    return N + (bit ? nudges[history & 0xFF] : 0);
}
