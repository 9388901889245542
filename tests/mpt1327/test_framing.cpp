// SPDX-License-Identifier: GPL-2.0-or-later
// The framing machine: hunting for the sync pattern, collecting 64 bits,
// and the events it raises.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "codeword.h"
#include "recorder.h"

namespace {

const uint64_t SYS_A = codeword_system(0x19A9, MPT1327_SYNC);
const uint64_t ALOHA = codeword_message(0x2A, 0x1555, 0, 0, 0, 0x1234);
const uint64_t GTC = codeword_gtc(7, 100, 200, 300, false);

class Framing : public ::testing::Test {
protected:
    void SetUp() override { recorder_reset(); }
};

TEST_F(Framing, SystemThenAddressCodeword)
{
    recorder_feed(SYS_A);
    recorder_feed(ALOHA);
    ASSERT_EQ(recorder_events.size(), 2u);
    EXPECT_TRUE(recorder_events[0].system);
    EXPECT_EQ(recorder_events[0].code, 0x19A9);
    EXPECT_FALSE(recorder_events[1].system);
    EXPECT_EQ(recorder_events[1].cw, ALOHA);
    EXPECT_EQ(mpt1327_state.framing, 0);
    EXPECT_EQ(mpt1327_state.bitcount, 0);
}

TEST_F(Framing, BothSyncPatternsAreAlike)
{
    for (uint16_t sync : {MPT1327_SYNC, MPT1327_SYNC_INV}) {
        recorder_reset();
        recorder_feed(codeword_system(0x0509, sync));
        recorder_feed(GTC);
        ASSERT_EQ(recorder_events.size(), 2u) << std::hex << sync;
        EXPECT_EQ(recorder_events[0].code, 0x0509);
        EXPECT_EQ(recorder_events[1].cw, GTC);
    }
}

TEST_F(Framing, EqualSystemCodewordsRaiseAnEventEach)
{
    for (int i = 0; i < 2; i++) {
        recorder_feed(SYS_A);
        recorder_feed(ALOHA);
    }
    ASSERT_EQ(recorder_events.size(), 4u);
    EXPECT_TRUE(recorder_events[0].system && recorder_events[2].system);
    EXPECT_EQ(recorder_events[0].code, recorder_events[2].code);
}

TEST_F(Framing, FailedSystemCheckStillStartsCollection)
{
    recorder_feed(SYS_A ^ (uint64_t{1} << 40));  // sync intact, check broken
    EXPECT_TRUE(recorder_events.empty());
    EXPECT_EQ(mpt1327_state.framing, 2);
    recorder_feed(ALOHA);
    ASSERT_EQ(recorder_events.size(), 1u);
    EXPECT_EQ(recorder_events[0].cw, ALOHA);
}

TEST_F(Framing, FailedAddressCodewordReturnsToHunting)
{
    recorder_feed(SYS_A);
    recorder_feed(ALOHA ^ 1);
    EXPECT_EQ(recorder_events.size(), 1u);
    EXPECT_EQ(mpt1327_state.framing, 0);
    recorder_feed(SYS_A);
    recorder_feed(ALOHA);
    EXPECT_EQ(recorder_events.size(), 3u);
}

TEST_F(Framing, BitAfterTheCollectionIsTestedAtOnce)
{
    // A codeword whose last 15 bits begin a sync pattern: the sync is then
    // completed by the first bit after the collection ends.
    const uint64_t sys = codeword_system(0x0001, MPT1327_SYNC);
    recorder_feed(SYS_A);
    recorder_feed(sys >> 1);  // 64 bits: the address slot holds sys shifted by one
    EXPECT_EQ(mpt1327_state.framing, 0);
    mpt1327(static_cast<uint8_t>(sys & 1), &mpt1327_state);
    ASSERT_EQ(recorder_events.size(), 2u);
    EXPECT_TRUE(recorder_events[1].system);
    EXPECT_EQ(recorder_events[1].code, 0x0001);
}

TEST_F(Framing, SyncWhileCollectingIsIgnored)
{
    recorder_feed(SYS_A);
    // 64 collected bits: the last 16 of the first 48 form a sync pattern,
    // which is ignored; the collection ends after its 64th bit.
    const uint64_t slot = (uint64_t{MPT1327_SYNC} << 16) | 0x1234;
    const std::array<uint8_t, 64> bits = codeword_bits(slot);
    for (int i = 0; i < 64; i++) {
        mpt1327(bits[i], &mpt1327_state);
        if (i < 63) {
            EXPECT_EQ(mpt1327_state.framing, 1) << "bit " << i;
        }
    }
    EXPECT_EQ(mpt1327_state.framing, 0);
    EXPECT_EQ(recorder_events.size(), 1u);
}

TEST_F(Framing, AnyNonZeroBitValueShiftsInAOne)
{
    for (uint8_t v : {1, 2, 255}) {
        recorder_reset();
        mpt1327(v, &mpt1327_state);
        EXPECT_EQ(mpt1327_state.w[3], 1) << int(v);
    }
    mpt1327(0, &mpt1327_state);
    EXPECT_EQ(mpt1327_state.w[3], 2);
}

TEST_F(Framing, BitcountWrapsWhileHuntingWithoutEffect)
{
    for (int i = 0; i < 300; i++)
        mpt1327(0, &mpt1327_state);
    EXPECT_EQ(mpt1327_state.bitcount, 300 % 256);
    EXPECT_EQ(mpt1327_state.framing, 0);
    EXPECT_TRUE(recorder_events.empty());  // an all-zero register is no sync
    recorder_feed(SYS_A);
    recorder_feed(ALOHA);
    EXPECT_EQ(recorder_events.size(), 2u);
}

// A codeword whose first 48 bits follow the 16-bit sync pattern sync so
// that those 64 bits are a codeword that passes the check and ends in a
// sync pattern: fed right after a system codeword (which ends in sync),
// its 48th bit completes a verified system codeword inside the 64 bits
// collected. The codeword itself passes the check too.
uint64_t hides_a_system_codeword(uint16_t sync)
{
    for (uint64_t x = 1;; x++) {
        const uint64_t inner = codeword_seal(uint64_t{sync} << 48 | x << 16);
        const uint16_t tail = static_cast<uint16_t>(inner);
        if (tail == MPT1327_SYNC || tail == MPT1327_SYNC_INV)
            return codeword_seal(inner << 16);
    }
}

// Bits from..to - 1 of cw, in the order sent, after *bits.
void add_bits(std::vector<uint8_t> *bits, uint64_t cw, int from = 0, int to = 64)
{
    const std::array<uint8_t, 64> b = codeword_bits(cw);
    bits->insert(bits->end(), b.begin() + from, b.begin() + to);
}

const uint64_t SYS_0509 = codeword_system(0x0509, MPT1327_SYNC);
const uint64_t GTC_639 = codeword_gtc(52, 3271, 3279, 639, false);
const uint64_t GTC_640 = codeword_gtc(52, 3272, 3280, 640, false);
const uint64_t HIDES = hides_a_system_codeword(MPT1327_SYNC);
const uint64_t DAMAGED_SYS = SYS_0509 ^ (uint64_t{1} << 40);  // sync intact, check broken
const uint64_t SYNC_INSIDE = codeword_seal(uint64_t{0x8000} << 48 | uint64_t{MPT1327_SYNC} << 32);

struct stream_case {
    const char *name;
    std::vector<uint8_t> bits;
    std::vector<uint64_t> want;  // the events: a system codeword as its code, an address one whole
    uint64_t syncs;              // sync patterns taken
};

std::vector<uint8_t> stream_of(std::initializer_list<uint64_t> cws)
{
    std::vector<uint8_t> bits;
    for (uint64_t cw : cws)
        add_bits(&bits, cw);
    return bits;
}

// Where a sync pattern whose system codeword passes takes over a
// collection, and every case where it must not.
TEST_F(Framing, VerifiedSyncTakesOverOnlyAfterAFailedOne)
{
    const stream_case cases[] = {
        // The go-to-channel's last 13 bits and the next system codeword's
        // first 3 read 3b28: the false sync fails, the real one 61 bits on
        // takes over, and the second go-to-channel is reported.
        {"go-to-channels back to back", stream_of({SYS_0509, GTC_639, SYS_0509, GTC_640, SYS_0509, ALOHA}),
         {0x0509, GTC_639, 0x0509, GTC_640, 0x0509, ALOHA}, 4},
        {"a damaged system codeword before a good address codeword", stream_of({DAMAGED_SYS, ALOHA, SYS_0509, GTC_640}),
         {ALOHA, 0x0509, GTC_640}, 2},
        {"a failing sync pattern while collecting after a damaged one", stream_of({DAMAGED_SYS, SYNC_INSIDE}),
         {SYNC_INSIDE}, 1},
        {"a verified system codeword inside the 64 bits after a verified one", stream_of({SYS_0509, HIDES}),
         {0x0509, HIDES}, 1},
        // (Its code: the bits after the first, which is the sync pattern's.)
        {"the same after a damaged one: it takes over", stream_of({DAMAGED_SYS, HIDES}),
         {MPT1327_SYNC & 0x7FFF}, 2},
    };
    for (const stream_case &c : cases) {
        SCOPED_TRACE(c.name);
        recorder_reset();
        const uint64_t syncs = mpt1327_seen.syncs;
        for (uint8_t b : c.bits)
            mpt1327(b, &mpt1327_state);
        std::vector<uint64_t> got;
        for (const recorded_event &e : recorder_events)
            got.push_back(e.system ? e.code : e.cw);
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(mpt1327_seen.syncs - syncs, c.syncs);
    }
}

// The framing machine's counts over a stream: what it took as sync
// words, inverted ones among them, and the codewords framed and verified.
TEST_F(Framing, CountsWhatItSaw)
{
    const struct {
        const char *name;
        std::vector<uint64_t> stream;
        mpt1327_counts want;  // bits, syncs, inverted, system verified, address framed, verified
    } cases[] = {
        {"a slot", {SYS_A, ALOHA}, {128, 1, 0, 1, 1, 1}},
        {"the inverted pattern", {codeword_system(0x0509, MPT1327_SYNC_INV), GTC}, {128, 1, 1, 1, 1, 1}},
        {"a damaged system codeword", {SYS_A ^ (uint64_t{1} << 40), ALOHA}, {128, 1, 0, 0, 1, 1}},
        {"a damaged address codeword", {SYS_A, ALOHA ^ 1, SYS_A, ALOHA}, {256, 2, 0, 2, 2, 1}},
        {"no sync pattern", {0, 0, 0}, {192, 0, 0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        recorder_reset();
        const mpt1327_counts before = mpt1327_seen;
        for (uint64_t cw : c.stream)
            recorder_feed(cw);
        const mpt1327_counts &now = mpt1327_seen;
        EXPECT_EQ(now.bits - before.bits, c.want.bits);
        EXPECT_EQ(now.syncs - before.syncs, c.want.syncs);
        EXPECT_EQ(now.syncsInverted - before.syncsInverted, c.want.syncsInverted);
        EXPECT_EQ(now.systemVerified - before.systemVerified, c.want.systemVerified);
        EXPECT_EQ(now.addressFramed - before.addressFramed, c.want.addressFramed);
        EXPECT_EQ(now.addressVerified - before.addressVerified, c.want.addressVerified);
        // The verified ones are the events raised.
        EXPECT_EQ(recorder_events.size(), c.want.systemVerified + c.want.addressVerified);
    }
}

}  // namespace
