// SPDX-License-Identifier: GPL-2.0-or-later
// A codeword layer that only records the bits it is given, bound at link
// time in place of the real one, so the demodulator's decisions can be
// read bit by bit.
#include "bit_spy.h"

std::vector<int> spy_bits;
mpt1327_reg mpt1327_state = {};

void mpt1327(uint8_t bit, mpt1327_reg *)
{
    spy_bits.push_back(bit ? 1 : 0);
}

void mpt1327_setup() {}
