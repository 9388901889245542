// SPDX-License-Identifier: GPL-2.0-or-later
// The codeword register, its bit numbering and the frame check.
#include <gtest/gtest.h>

#include "codeword.h"
#include "mpt1327.h"

namespace {

mpt1327_reg reg_of(uint16_t a, uint16_t b, uint16_t c, uint16_t d)
{
    mpt1327_reg r = {};
    r.w[0] = a;
    r.w[1] = b;
    r.w[2] = c;
    r.w[3] = d;
    return r;
}

mpt1327_reg reg_of(uint64_t cw)
{
    mpt1327_reg r;
    codeword_to_reg(cw, &r);
    return r;
}

// Codewords of every kind the builder makes, with fields at their extremes.
std::vector<uint64_t> built_codewords()
{
    std::vector<uint64_t> all;
    for (uint16_t code : {0x0000, 0x0001, 0x0509, 0x19A9, 0x7FFF})
        for (uint16_t sync : {MPT1327_SYNC, MPT1327_SYNC_INV})
            all.push_back(codeword_system(code, sync));
    for (unsigned func = 0; func < 8; func++) {
        all.push_back(codeword_ack(0x7F, 0x1FFF, 0x1234 & 0x1FFF, func));
        all.push_back(codeword_misc(1, 2, func, 1023));
    }
    all.push_back(codeword_gtc(0, 0, 0, 0, false));
    all.push_back(codeword_gtc(127, 8191, 8191, 1023, true));
    all.push_back(codeword_cleardown(1023, 1023));
    all.push_back(codeword_message(5, 6, 1, 1, 0, 0x3FFFF));
    return all;
}

TEST(FrameCheck, KnownRegisters)
{
    const struct { mpt1327_reg reg; uint16_t fcs; } cases[] = {
        {reg_of(0, 0, 0, 0), 0x6815},       // bit 62 inverted alone, no ones
        {reg_of(0, 0, 0, 0x0003), 0x0000},  // all-zero word with its check bits
        {reg_of(0, 0, 0, 0x0001), 0xE815},  // as all zero, but odd parity
    };
    for (const auto &c : cases)
        EXPECT_EQ(mpt1327_fcs(&c.reg), c.fcs);
}

TEST(FrameCheck, OnlyTheWordsEnterTheCheck)
{
    mpt1327_reg r = reg_of(0, 0, 0, 3);
    r.bitcount = 0xAB;
    r.framing = 7;
    EXPECT_EQ(mpt1327_fcs(&r), 0);
}

TEST(FrameCheck, EveryBuiltCodewordVerifies)
{
    for (uint64_t cw : built_codewords()) {
        const mpt1327_reg r = reg_of(cw);
        EXPECT_EQ(mpt1327_fcs(&r), 0) << std::hex << cw;
    }
}

TEST(FrameCheck, SystemCodewordCarriesCodeAndSync)
{
    for (uint16_t sync : {MPT1327_SYNC, MPT1327_SYNC_INV}) {
        const mpt1327_reg r = reg_of(codeword_system(0x19A9, sync));
        EXPECT_EQ(r.w[0], 0x19A9);  // bit 0 clear, then the code
        EXPECT_EQ(r.w[2], 0xAAAA);
        EXPECT_EQ(r.w[3], sync);
    }
}

TEST(FrameCheck, EverySingleBitErrorIsDetected)
{
    for (uint64_t cw : built_codewords()) {
        for (int bit = 0; bit < 64; bit++) {
            const mpt1327_reg r = reg_of(cw ^ (uint64_t{1} << (63 - bit)));
            const uint16_t fcs = mpt1327_fcs(&r);
            EXPECT_NE(fcs & 0x8000, 0) << std::hex << cw << " bit " << std::dec << bit;
            if (bit == 63) {
                EXPECT_EQ(fcs, 0x8000);
            }
        }
    }
}

TEST(Register, GetbitNumbering)
{
    const struct { mpt1327_reg reg; int bit; } cases[] = {
        {reg_of(0x8000, 0, 0, 0), 0},
        {reg_of(0x0001, 0, 0, 0), 15},
        {reg_of(0, 0x8000, 0, 0), 16},
        {reg_of(0, 0, 0x0100, 0), 39},
        {reg_of(0, 0, 0, 0x0001), 63},
    };
    for (const auto &c : cases)
        for (int i = 0; i < 64; i++)
            EXPECT_EQ(getbit(i, &c.reg), i == c.bit ? 1 : 0) << "bit " << c.bit << " at " << i;
}

TEST(Register, SixtyFourShiftsReplaceTheRegisterWhole)
{
    const uint64_t cw = 0x0123456789ABCDEFull;
    mpt1327_reg r = reg_of(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
    for (uint8_t b : codeword_bits(cw)) {
        mpt1327_shift(&r, b);
        EXPECT_EQ(getbit(63, &r), b);
    }
    EXPECT_EQ(r.w[0], 0x0123);
    EXPECT_EQ(r.w[1], 0x4567);
    EXPECT_EQ(r.w[2], 0x89AB);
    EXPECT_EQ(r.w[3], 0xCDEF);
    EXPECT_EQ(codeword_of_reg(&r), cw);
}

}  // namespace
