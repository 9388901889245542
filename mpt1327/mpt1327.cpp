// SPDX-License-Identifier: GPL-2.0-or-later
// Codeword register and its bit-serial frame check. The framing machine,
// which calls the program's handlers, is in mpt1327_framing.cpp, so that a
// program that only builds or checks codewords links no handlers.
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
