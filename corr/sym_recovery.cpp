// Majority bit decision and early/late timing nudge for a 9-sample window.
//
// After a 1 bit the window is judged from pairs of decisions symmetric
// about its middle (bit 4), innermost first: the first pair that is not
// all ones tells which side the symbol edge lies on. The newer bit of that
// pair set means the symbol started late in the window, so the next
// decision is delayed; clear means it ended early, so it comes sooner.
#include "sym_recovery.h"

#include "mpt1327.h"

int32_t sym_recovery_1200(uint16_t history, uint8_t ones, int32_t N)
{
    const int bit = ones > 4 ? 1 : 0;
    mpt1327(static_cast<uint8_t>(bit), &mpt1327_state);
    if (!bit)
        return N;

    static const struct { int newer, older, nudge; } pairs[] = {
        {3, 5, 3}, {2, 6, 2}, {1, 7, 1},
    };
    for (const auto &p : pairs) {
        const bool newer = (history >> p.newer) & 1;
        const bool older = (history >> p.older) & 1;
        if (newer && older)
            continue;
        return N + (newer ? p.nudge : -p.nudge);
    }
    return N;
}
