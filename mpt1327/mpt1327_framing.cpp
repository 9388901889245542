// SPDX-License-Identifier: GPL-2.0-or-later
// The framing machine: hunt for the sync pattern, then collect the 64
// bits of an address codeword; after a sync pattern whose system codeword
// failed the check, a sync pattern whose system codeword passes takes the
// collection over (the rule is in mpt1327.h). Verified codewords go to
// the program's handlers, and what it saw to the counts (mpt1327_seen).
#include "mpt1327.h"

mpt1327_counts mpt1327_seen = {};

namespace {

bool sync_pattern(const mpt1327_reg *state)
{
    return state->w[3] == MPT1327_SYNC || state->w[3] == MPT1327_SYNC_INV;
}

// The sync pattern ending the register is taken: counted, its system
// codeword raised when verified, and the collection of the next 64 bits
// started (state 1 after a verified system codeword, 2 after a failed one).
void take_sync(mpt1327_reg *state, bool verified)
{
    mpt1327_seen.syncs++;
    mpt1327_seen.syncsInverted += state->w[3] == MPT1327_SYNC_INV;
    if (verified) {
        mpt1327_seen.systemVerified++;
        on_system_codeword(state->w[0] & 0x7FFF);
    }
    state->framing = verified ? 1 : 2;
    state->bitcount = 0;
}

}  // namespace

void mpt1327(uint8_t bit, mpt1327_reg *state)
{
    mpt1327_shift(state, bit != 0);
    state->bitcount = static_cast<uint8_t>(state->bitcount + 1);
    mpt1327_seen.bits++;

    switch (state->framing) {
    case 0:
        if (sync_pattern(state))
            take_sync(state, mpt1327_fcs(state) == 0);
        return;
    case 2:
        if (state->bitcount != 64) {
            if (sync_pattern(state) && mpt1327_fcs(state) == 0)
                take_sync(state, true);
            return;
        }
        [[fallthrough]];
    case 1:
        if (state->bitcount != 64)
            return;
        mpt1327_seen.addressFramed++;
        if (mpt1327_fcs(state) == 0) {
            mpt1327_seen.addressVerified++;
            on_address_codeword(state);
        }
        state->framing = 0;
        state->bitcount = 0;
        return;
    default:
        state->framing = 0;
        return;
    }
}
