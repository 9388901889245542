// SPDX-License-Identifier: GPL-2.0-or-later
// The two-state framing machine: hunt for the sync pattern, then collect
// the 64 bits of an address codeword; verified codewords go to the
// program's handlers, and what it saw to the counts (mpt1327_seen).
#include "mpt1327.h"

mpt1327_counts mpt1327_seen = {};

void mpt1327(uint8_t bit, mpt1327_reg *state)
{
    mpt1327_shift(state, bit != 0);
    state->bitcount = static_cast<uint8_t>(state->bitcount + 1);
    mpt1327_seen.bits++;

    switch (state->framing) {
    case 0:
        if (state->w[3] != MPT1327_SYNC && state->w[3] != MPT1327_SYNC_INV)
            return;
        mpt1327_seen.syncs++;
        mpt1327_seen.syncsInverted += state->w[3] == MPT1327_SYNC_INV;
        if (mpt1327_fcs(state) == 0) {
            mpt1327_seen.systemVerified++;
            on_system_codeword(state->w[0] & 0x7FFF);
        }
        state->framing = 1;
        state->bitcount = 0;
        return;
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
