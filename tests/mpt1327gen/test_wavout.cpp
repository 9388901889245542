// SPDX-License-Identifier: GPL-2.0-or-later
// Audio output: PCM quantisation and the WAV header, read back field by
// field as a WAV reader would.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "wav.h"
#include "wavout.h"

namespace {

uint32_t le32(const uint8_t *p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

unsigned le16(const uint8_t *p)
{
    return p[0] | p[1] << 8;
}

TEST(WavOut, HeaderDescribesMonoPcm)
{
    const struct { int rate, bits; uint64_t samples; uint32_t data, riff; } cases[] = {
        {48000, 16, 1000, 2000, 2036},
        {10800, 8, 1001, 1001, 1038},  // odd data: a pad byte counts in the RIFF size
        {11025, 8, 0, 0, 36},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rate);
        uint8_t h[WAVOUT_HEADER_BYTES];
        ASSERT_EQ(wavout_header(c.rate, c.bits, c.samples, h), 0);
        EXPECT_EQ(std::memcmp(h, "RIFF", 4), 0);
        EXPECT_EQ(le32(h + 4), c.riff);
        EXPECT_EQ(std::memcmp(h + 8, "WAVEfmt ", 8), 0);
        EXPECT_EQ(le32(h + 16), 16u);
        EXPECT_EQ(le16(h + 20), 1u);  // PCM
        EXPECT_EQ(le16(h + 22), 1u);  // mono
        EXPECT_EQ(le32(h + 24), static_cast<uint32_t>(c.rate));
        EXPECT_EQ(le32(h + 28), static_cast<uint32_t>(c.rate * c.bits / 8));
        EXPECT_EQ(le16(h + 32), static_cast<unsigned>(c.bits / 8));
        EXPECT_EQ(le16(h + 34), static_cast<unsigned>(c.bits));
        EXPECT_EQ(std::memcmp(h + 36, "data", 4), 0);
        EXPECT_EQ(le32(h + 40), c.data);
    }
    uint8_t h[WAVOUT_HEADER_BYTES];
    EXPECT_EQ(wavout_header(48000, 16, 2147483629, h), 0);
    EXPECT_EQ(wavout_header(48000, 16, 2147483630, h), -1);  // over 4 GiB of RIFF
}

TEST(WavOut, QuantisationRoundsAndLimits)
{
    const struct { double x; int bits, v; } cases[] = {
        {0, 8, 128},      {0.5, 8, 192},    {-0.5, 8, 64},        {-1, 8, 0},
        {1, 8, 255},      {3, 8, 255},      {-0.0039, 8, 128},    {0.0040, 8, 129},
        {0, 16, 0},       {0.5, 16, 16384}, {-1, 16, -32768},     {1, 16, 32767},
        {-2, 16, -32768}, {1e-4, 16, 3},    {-3.1e-5, 16, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wavout_quantise(c.x, c.bits), c.v) << c.x << " at " << c.bits;
}

// The generator's 8-bit samples are those the decoders make of the same
// level read from a WAV file: one quantiser, halves to the even value
// (1/256 is 128.5 on the 8-bit scale and gives 128). The levels are whole
// and half steps of the 8-bit scale and the quarters between, exact in
// float, from beyond -1 to beyond 1.
TEST(WavOut, EightBitSamplesAreThoseTheDecodersMake)
{
    EXPECT_EQ(wavout_quantise(1.0 / 256, 8), 128);
    EXPECT_EQ(wavout_quantise(3.0 / 256, 8), 130);
    EXPECT_EQ(wavout_quantise(-1.0 / 256, 8), 128);
    for (int q = -4 * 300; q <= 4 * 300; q++) {
        const double x = q / (4.0 * 128);
        EXPECT_EQ(wavout_quantise(x, 8), wav_to_u8(static_cast<float>(x))) << x;
    }
}

TEST(WavOut, SamplesAreLittleEndianAndOddDataIsPadded)
{
    const double x[] = {-1, 0.5, 0};
    const struct { int bits; std::vector<uint8_t> bytes; } cases[] = {
        {16, {0x00, 0x80, 0x00, 0x40, 0x00, 0x00}},
        {8, {0, 192, 128, 0}},  // three samples and the pad byte
    };
    for (const auto &c : cases) {
        FILE *f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(wavout_samples(f, x, 3, c.bits), 0);
        ASSERT_EQ(wavout_finish(f, c.bits, 3), 0);
        std::rewind(f);
        std::vector<uint8_t> got(16);
        got.resize(std::fread(got.data(), 1, got.size(), f));
        std::fclose(f);
        EXPECT_EQ(got, c.bytes) << c.bits;
    }
}

}  // namespace
