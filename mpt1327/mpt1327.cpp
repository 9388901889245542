// SPDX-License-Identifier: GPL-2.0-or-later
// Codeword register, bit-serial frame check and the two-state framing
// machine (hunt for the sync pattern, then collect 64 bits).
#include "mpt1327.h"

mpt1327_reg mpt1327_state = {};

// The four words are worked as the 16-bit lanes of one 64-bit value, w[0]
// the lowest: every lane moves up one place and takes the top bit of the
// lane above it, the top lane takes b. The same as shifting word by word,
// in a few operations a bit.
void mpt1327_shift(mpt1327_reg *reg, int b)
{
    uint16_t *w = reg->w;
    const uint64_t v = uint64_t(w[0]) | uint64_t(w[1]) << 16 | uint64_t(w[2]) << 32 |
                       uint64_t(w[3]) << 48;
    const uint64_t s = ((v << 1) & 0xFFFEFFFEFFFEFFFEull) | ((v >> 31) & 0x0000000100010001ull) |
                       uint64_t(b ? 1 : 0) << 48;
    w[0] = static_cast<uint16_t>(s);
    w[1] = static_cast<uint16_t>(s >> 16);
    w[2] = static_cast<uint16_t>(s >> 32);
    w[3] = static_cast<uint16_t>(s >> 48);
}

int getbit(int i, const mpt1327_reg *reg)
{
    const uint16_t mask = static_cast<uint16_t>(1u << (15 - i % 16));
    return (reg->w[i / 16] & mask) ? 1 : 0;
}

uint16_t mpt1327_fcs(const mpt1327_reg *reg)
{
    unsigned remainder = 0;
    unsigned parity = 0;
    for (int i = 0; i < 64; i++) {
        unsigned b = static_cast<unsigned>(getbit(i, reg));
        parity ^= b;
        if (i == 62)
            b ^= 1;
        if (i <= 62) {
            const unsigned f = ((remainder >> 14) & 1) ^ b;
            remainder = ((remainder << 1) & 0x7FFF) ^ (0x6815 & (0u - f));
        }
    }
    return static_cast<uint16_t>((parity << 15) | remainder);
}

void mpt1327(uint8_t bit, mpt1327_reg *state)
{
    mpt1327_shift(state, bit != 0);
    state->bitcount = static_cast<uint8_t>(state->bitcount + 1);

    switch (state->framing) {
    case 0:
        if (state->w[3] != MPT1327_SYNC && state->w[3] != MPT1327_SYNC_INV)
            return;
        if (mpt1327_fcs(state) == 0)
            on_system_codeword(state->w[0] & 0x7FFF);
        state->framing = 1;
        state->bitcount = 0;
        return;
    case 1:
        if (state->bitcount != 64)
            return;
        if (mpt1327_fcs(state) == 0)
            on_address_codeword(state);
        state->framing = 0;
        state->bitcount = 0;
        return;
    default:
        state->framing = 0;
        return;
    }
}
