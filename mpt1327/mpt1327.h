// SPDX-License-Identifier: GPL-2.0-or-later
// Codeword layer: the 64-bit codeword register, its frame check and the
// framing state machine that turns decided bits into verified codewords.
//
// Bit numbering: register bit i (0..63) is bit (15 - i % 16) of w[i / 16];
// bit 0 is the most significant bit of w[0], the oldest bit held, and the
// first transmitted bit of a codeword held whole.
#pragma once
#include <cstdint>

struct mpt1327_reg {
    uint16_t w[4];     // w[0] oldest 16 bits .. w[3] newest 16 bits
    uint8_t bitcount;  // bits shifted in since framing last cleared it (mod 256)
    uint8_t framing;   // 0 hunting for sync; collecting an address codeword after a
                       // system codeword that passed the check (1) or failed it (2)
};

// The one register of the program; all zero at start.
extern mpt1327_reg mpt1327_state;

// What the framing machine has seen since the program started: counts kept
// by mpt1327 (as plain data: no call, nothing to bind) for the programs
// that watch the decoding rather than act on it (the probe, the false
// report sweep). A program reads it, or a difference of two copies, when
// it likes; mpt1327 updates it before it raises an event, so a handler
// sees its own codeword counted.
struct mpt1327_counts {
    uint64_t bits;             // bits taken
    uint64_t syncs;            // sync patterns taken, each framing a system codeword
    uint64_t syncsInverted;    // of them, MPT1327_SYNC_INV
    uint64_t systemVerified;   // system codewords that passed the check
    uint64_t addressFramed;    // address codewords framed: 64 bits collected
    uint64_t addressVerified;  // of them, those that passed the check
};

extern mpt1327_counts mpt1327_seen;

// Synchronisation patterns that end a control channel system codeword.
constexpr uint16_t MPT1327_SYNC = 0xC4D7;
constexpr uint16_t MPT1327_SYNC_INV = 0x3B28;

// Shifts bit b (0 or 1) into reg as register bit 63; bit 0 falls out.
void mpt1327_shift(mpt1327_reg *reg, int b);

// Register bit i (0..63) of reg: 1 if set, 0 if clear.
int getbit(int i, const mpt1327_reg *reg);

// Frame check of the four words of reg: bit 15 the parity of all 64 bits,
// bits 0..14 the remainder of the cyclic check (generator 0x6815, bit 62
// inverted). 0, and only 0, means a valid codeword.
uint16_t mpt1327_fcs(const mpt1327_reg *reg);

// The framing machine and the program's handlers have C linkage, so that
// a test binary can wrap them by their plain names (ld --wrap).
extern "C" {

// The framing rule. Hunting, the machine takes every sync pattern (C4D7 or
// 3B28 as the register's newest 16 bits): the register then holds a system
// codeword, raised when it passes the check, and the next 64 bits are
// collected as an address codeword, raised when they pass the check,
// whatever the system codeword was (a damaged system codeword does not
// lose the good address codeword after it). While collecting after a
// system codeword that passed, nothing interrupts the 64 bits. While
// collecting after one that failed, a sync pattern whose system codeword
// passes takes over: that system codeword is raised and the 64 bits are
// collected from it. So a false sync, made by the bits across a codeword
// boundary (an address codeword's last bits and the next system
// codeword's first), no longer hides the real sync pattern later in the
// collection and the address codeword after it. A sync pattern whose
// system codeword fails is ignored while collecting. After the 64th bit
// the machine hunts again from the next bit.
//
// Takes one decided bit (0 shifts in 0, any other value 1) into state and
// runs the framing machine; raises at most one of the two events below.
void mpt1327(uint8_t bit, mpt1327_reg *state);

// Supplied by each program (bound at link time).
// Profile load, called once by the demodulator at start-up.
void mpt1327_setup();
// A verified system codeword with its 15-bit system identity code.
void on_system_codeword(uint16_t code);
// A verified address codeword; reg holds exactly its 64 bits, read only.
void on_address_codeword(const mpt1327_reg *reg);

}  // extern "C"
