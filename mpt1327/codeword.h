// SPDX-License-Identifier: GPL-2.0-or-later
// Codeword builder: valid MPT 1327 codewords from their fields, for the
// signal generator and the tests. A codeword is held as a 64-bit value
// whose most significant bit is codeword bit 0 (the first transmitted),
// so it loads into the register as w[0] = bits 63..48 of the value.
#pragma once
#include <array>
#include <cstdint>

#include "mpt1327.h"

// Fills bits 48-62 with the check bits of the 48 information bits held in
// bits 0-47 (the top 48 bits of info), inverts bit 62 and sets bit 63 for
// even parity. Bits 48-63 of info are ignored. The result always verifies.
uint64_t codeword_seal(uint64_t info);

// Loads a codeword into a register (bitcount and framing cleared).
void codeword_to_reg(uint64_t cw, mpt1327_reg *reg);

// The codeword held whole in the four words of reg (the inverse of
// codeword_to_reg; bitcount and framing are not read).
uint64_t codeword_of_reg(const mpt1327_reg *reg);

// The 64 bits of cw in the order sent, each 0 or 1: element 0 is codeword
// bit 0, the most significant bit of cw.
std::array<uint8_t, 64> codeword_bits(uint64_t cw);

// System codeword: bit 0 clear, code (15 bits) in bits 1-15, tail in bits
// 32-47 (0xAAAA, the preamble pattern, on real channels), and bits 16-31
// chosen so that the check bits and parity are sync (0xC4D7 or 0x3B28).
uint64_t codeword_system(uint16_t code, uint16_t sync, uint16_t tail = 0xAAAA);

// Address codeword other than a go to channel: bit 0 and bit 21 set,
// prefix (7 bits), ident1 (13), category (3), type (2), function (3) and
// the 18-bit parameter field of bits 30-47.
uint64_t codeword_message(unsigned pfix, unsigned ident1, unsigned cat, unsigned type,
                          unsigned func, unsigned param);

// Go to channel: bit 21 clear, data (bit 22), channel (10 bits, 23-32),
// ident2 (13 bits, 33-45).
uint64_t codeword_gtc(unsigned pfix, unsigned ident1, unsigned ident2, unsigned chan,
                      bool data);

// Acknowledgement (category 0, type 1) with function func and the calling
// ident2 in bits 30-42.
uint64_t codeword_ack(unsigned pfix, unsigned ident1, unsigned ident2, unsigned func);

// Miscellaneous message (category 0, type 3) with function func and a
// channel (10 bits) in bits 30-39, as maintenance (1) and move (3) carry it.
uint64_t codeword_misc(unsigned pfix, unsigned ident1, unsigned func, unsigned chan);

// Clear down: channel (bits 1-10), control channel (bits 11-20), bit 21
// set, category, type and function as given, and the pattern 1010...
// in bits 36-47.
uint64_t codeword_cleardown(unsigned chan, unsigned cont, unsigned cat = 3, unsigned type = 0,
                            unsigned func = 0);

// The 18-bit parameter field that marks a clear down (bits 36..46 even).
constexpr unsigned CODEWORD_CLEARDOWN_PARAM = 0xAAA;
