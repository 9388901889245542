// SPDX-License-Identifier: GPL-2.0-or-later
// Symbol decision by majority and the timing nudge after 1 bits.
#include <gtest/gtest.h>

#include <bit>

#include "codeword.h"
#include "recorder.h"
#include "sym_recovery.h"

namespace {

class SymRecovery : public ::testing::Test {
protected:
    void SetUp() override { recorder_reset(); }
};

TEST_F(SymRecovery, DecisionAndNudgeTable)
{
    const struct { uint16_t history; uint8_t ones; int bit; int32_t result; } cases[] = {
        {0x0F0, 4, 0, 9},   // bits 4-7: four ones are a 0
        {0x1FF, 9, 1, 9},   // a clean 1 symbol
        {0x1EF, 8, 1, 9},   // all but the middle
        {0x01F, 5, 1, 12},  // symbol in the newer half: decide later
        {0x1F0, 5, 1, 6},   // symbol in the older half: decide sooner
        {0x0C7, 5, 1, 6},   // bits 3 and 5 both clear
        {0x06E, 5, 1, 10},  // bits 1 and 7 both clear after the inner pairs
        {0x0FC, 6, 1, 8},   // bit 1 clear, bit 7 set
        {0xFE00, 0, 0, 9},  // bits above the window count for nothing
    };
    for (const auto &c : cases) {
        const uint16_t before = mpt1327_state.w[3];
        EXPECT_EQ(sym_recovery_1200(c.history, c.ones, 9), c.result) << std::hex << c.history;
        EXPECT_EQ(mpt1327_state.w[3], static_cast<uint16_t>((before << 1) | c.bit))
            << std::hex << c.history;
    }
}

TEST_F(SymRecovery, EveryWindowGivesAResultInRange)
{
    for (unsigned window = 0; window < 512; window++) {
        const uint8_t ones = static_cast<uint8_t>(std::popcount(window));
        const int32_t r = sym_recovery_1200(static_cast<uint16_t>(window), ones, 9);
        EXPECT_GE(r, 6) << window;
        EXPECT_LE(r, 12) << window;
        if (ones <= 4) {
            EXPECT_EQ(r, 9) << window;
        }
        EXPECT_EQ(mpt1327_state.w[3] & 1, ones > 4 ? 1 : 0) << window;
        // Bits 0, 4 and 8 never change the result.
        EXPECT_EQ(sym_recovery_1200(static_cast<uint16_t>(window ^ 0x111), ones, 9), r) << window;
    }
}

TEST_F(SymRecovery, BitReachesTheCodewordLayerBeforeTheResult)
{
    // Feed all but the last bit of a system codeword through the codeword
    // layer, then decide the last one with a window whose nudge is 0: the
    // system codeword event has been raised when the call returns.
    const uint64_t sys = codeword_system(0x0123, MPT1327_SYNC);
    const std::array<uint8_t, 64> bits = codeword_bits(sys);
    for (int i = 0; i < 63; i++)
        mpt1327(bits[i], &mpt1327_state);
    ASSERT_TRUE(recorder_events.empty());
    ASSERT_EQ(sys & 1, 1u);
    EXPECT_EQ(sym_recovery_1200(0x1FF, 9, 9), 9);
    ASSERT_EQ(recorder_events.size(), 1u);
    EXPECT_EQ(recorder_events[0].code, 0x0123);
}

}  // namespace
