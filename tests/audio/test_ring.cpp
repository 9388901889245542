// SPDX-License-Identifier: GPL-2.0-or-later
// The capture ring over samples on standard input: block sizes, the order
// in which blocks are handed out and refilled, the lent block, the end of
// the input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio_state.h"
#include "ring_run.h"

namespace {

struct order_case {
    int32_t rate;
    int32_t blockSize;
    bool paced;  // fed block by block through a pipe, so that the reader waits
};

// Reads until the end; per read "[k slot s n N ok]", where slot is the
// header whose block was lent and ok says the samples are the input's.
int ring_order(const order_case *c, const std::string &samples)
{
    const uint32_t total = uint32_t(samples.size());
    audio_params params = {c->rate, 0};
    if (audio_init("/dev/dsp", &params) != 0 || audio_read_begin() != 0)
        return -1;
    std::printf("[bs %d]", int(params.blockSize));
    uint32_t pos = 0;
    for (int k = 0;; k++) {
        uint8_t *data;
        const int n = audio_read(&data);
        if (n == 0)
            break;
        int slot = -1;
        for (int j = 0; j < iMaxHdr; j++)
            if (data == reinterpret_cast<uint8_t *>(WaveInHdr[j].lpData))
                slot = j;
        const bool ok = pos + uint32_t(n) <= total && std::memcmp(data, samples.data() + pos, size_t(n)) == 0;
        pos += uint32_t(n);
        std::printf("[%d slot %d n %d %s]", k, slot, n, ok ? "ok" : "bad");
    }
    std::printf("[ended %d]", audio_ended());
    return 0;
}

class RingOrder : public ::testing::TestWithParam<order_case> {};

TEST_P(RingOrder, HandsOutBlocksInRingOrderRefilledThenThePartialLastOne)
{
    const order_case c = GetParam();
    const std::string samples = ring_pattern(uint32_t(12 * c.blockSize + 500));
    std::string want = "[bs " + std::to_string(c.blockSize) + "]";
    for (int k = 0; k < 13; k++)
        want += "[" + std::to_string(k) + " slot " + std::to_string(k % 10) + " n " +
                std::to_string(k < 12 ? c.blockSize : 500) + " ok]";
    want += "[ended 1]";
    child_spec s;
    s.body = [&] { return ring_order(&c, samples); };
    s.in = c.paced ? CHILD_OPEN_PIPE : CHILD_FILE;
    s.input = samples;
    child ch = child_start(&s);
    for (size_t at = 0; c.paced && at < samples.size(); at += size_t(c.blockSize)) {
        ASSERT_TRUE(child_feed(&ch, samples.substr(at, size_t(c.blockSize))));
        usleep(2000);
    }
    child_close_input(&ch);
    std::string out;
    child_read_rest(&ch, &out);
    EXPECT_EQ(child_wait(&ch), 0);
    EXPECT_EQ(out, want);
}

INSTANTIATE_TEST_SUITE_P(Rates, RingOrder,
                         ::testing::Values(order_case{10800, 1080, false}, order_case{11025, 1102, true},
                                           order_case{8000, 800, false}),
                         [](const ::testing::TestParamInfo<order_case> &i) {
                             return std::to_string(i.param.rate) + (i.param.paced ? "Paced" : "");
                         });

// Reads block 0, lets the device fill all the others, and looks at block 0.
int ring_lent()
{
    audio_params params = {10800, 0};
    if (audio_init("/dev/dsp", &params) != 0 || audio_read_begin() != 0)
        return -1;
    uint8_t *data;
    const int n = audio_read(&data);
    const std::vector<uint8_t> copy(data, data + n);
    for (int j = 1; j < iMaxHdr; j++)
        while (!(WaveInHdr[j].dwFlags.load() & WHDR_DONE))
            Sleep(100);
    std::printf("[flags %u][%s]", unsigned(WaveInHdr[0].dwFlags.load()),
                std::memcmp(copy.data(), data, size_t(n)) == 0 ? "same" : "changed");
    const int n2 = audio_read(&data);
    std::printf("[next %d %s]", n2, data == reinterpret_cast<uint8_t *>(WaveInHdr[1].lpData) ? "block 1" : "?");
    return 0;
}

TEST(RingLent, TheLentBlockIsNotQueuedUntilTheNextRead)
{
    // Nine blocks full and waiting, the lent one neither prepared nor queued.
    const child_result r = ring_child(ring_lent, ring_pattern(100 * 1080));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "[flags 1][same][next 1080 block 1]");
}

struct end_case {
    const char *name;
    uint32_t count;
    const char *want;
};

class RingEnd : public ::testing::TestWithParam<end_case> {};

TEST_P(RingEnd, EndOfInputIsReportedAsEndedAfterTheLastSamples)
{
    const ring_run run = {nullptr, 10800, 20, 0};
    const child_result r =
        ring_child([&] { return ring_transcript(&run); }, std::string(GetParam().count, char(128)));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, RingEnd,
    ::testing::Values(
        end_case{"Partial", 2 * 1080 + 17,
                 "[init 0 1080][begin 0][read 1080][read 1080][read 17][read 0][ended 1 cur 4]"},
        end_case{"WholeBlocks", 2 * 1080, "[init 0 1080][begin 0][read 1080][read 1080][read 0][ended 1 cur 3]"},
        end_case{"Empty", 0, "[init 0 1080][begin 0][read 0][ended 1 cur 1]"}),
    [](const ::testing::TestParamInfo<end_case> &i) { return std::string(i.param.name); });

}  // namespace
