// SPDX-License-Identifier: GPL-2.0-or-later
// Standard input as the sound source: raw samples, WAV streams of every
// readable format, conversion of the rate, unreadable streams.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ring_run.h"
#include "wav_build.h"

namespace {

struct raw_case {
    const char *name;
    int32_t rate;
    size_t length;
    child_stdin how;
};

class RawStdin : public ::testing::TestWithParam<raw_case> {};

TEST_P(RawStdin, GivesExactlyItsSamplesThenEnds)
{
    const raw_case &c = GetParam();
    const std::string input = ring_pattern(c.length);
    drain_run run = {c.rate, 0, 0};
    const child_result r = ring_child([&] { return ring_drain(&run); }, input, c.how);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.size(), input.size());
    EXPECT_TRUE(r.out == input);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, RawStdin,
    ::testing::Values(raw_case{"File10800", 10800, 10800 * 2 + 123, CHILD_FILE},
                      raw_case{"Pipe10800", 10800, 1080 * 5, CHILD_PIPE},
                      raw_case{"File11025", 11025, 1102 * 4 + 1, CHILD_FILE},
                      raw_case{"Pipe11025", 11025, 1102 * 3 + 700, CHILD_PIPE},
                      raw_case{"ShorterThanAWavHeader", 10800, 5, CHILD_FILE},
                      raw_case{"Empty", 10800, 0, CHILD_PIPE}),
    [](const ::testing::TestParamInfo<raw_case> &i) { return std::string(i.param.name); });

// WAV streams at the requested rate, each holding the same 8-bit samples
// in another format: every one must come out as exactly those samples.
using wav_encoder = std::string (*)(const std::string &v);

int16_t stdin_s16(char v)
{
    return int16_t((int(uint8_t(v)) - 128) * 256);
}

std::string stdin_samples(const std::string &v, int bytes, bool isFloat)
{
    std::string out;
    for (char c : v) {
        const int32_t s = (int32_t(uint8_t(c)) - 128);
        if (isFloat) {
            const float x = float(s) / 128.0f;
            uint32_t bits;
            std::memcpy(&bits, &x, 4);
            out += wav_le32(bits);
        } else if (bytes == 1) {
            out += c;
        } else {
            const uint32_t u = uint32_t(s) << (8 * bytes - 8);
            out += std::string{char(u), char(u >> 8), char(u >> 16), char(u >> 24)}.substr(0, size_t(bytes));
        }
    }
    return out;
}

struct wav_case {
    const char *name;
    wav_encoder encode;
};

class WavStdin : public ::testing::TestWithParam<wav_case> {};

TEST_P(WavStdin, AtTheRequestedRateGivesExactlyItsSamples)
{
    const std::string v = ring_pattern(1080 * 2 + 333);
    drain_run run = {10800, 0, 0};
    for (child_stdin how : {CHILD_FILE, CHILD_PIPE}) {
        const child_result r = ring_child([&] { return ring_drain(&run); }, GetParam().encode(v), how);
        EXPECT_EQ(r.status, 0) << how;
        EXPECT_EQ(r.out.size(), v.size()) << how;
        EXPECT_TRUE(r.out == v) << how;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, WavStdin,
    ::testing::Values(
        wav_case{"U8SizeUnknown",
                 [](const std::string &v) {
                     return wav_riff(wav_chunk("fmt ", wav_fmt(1, 1, 10800, 8)) + "data" +
                                     wav_le32(0xFFFFFFFF) + v);
                 }},
        wav_case{"S16ThenTrailingChunk",
                 [](const std::string &v) {
                     return wav_riff(wav_chunk("fmt ", wav_fmt(1, 1, 10800, 16)) +
                                     wav_chunk("data", stdin_samples(v, 2, false)) +
                                     wav_chunk("LIST", "INFOjunk"));
                 }},
        wav_case{"S24AfterOddChunk",
                 [](const std::string &v) {
                     return wav_riff(wav_chunk("junk", "abc") + wav_chunk("fmt ", wav_fmt(1, 1, 10800, 24)) +
                                     wav_chunk("data", stdin_samples(v, 3, false)));
                 }},
        wav_case{"S32SizeZero",
                 [](const std::string &v) {
                     return wav_riff(wav_chunk("fmt ", wav_fmt(1, 1, 10800, 32)) + "data" + wav_le32(0) +
                                     stdin_samples(v, 4, false));
                 }},
        wav_case{"Float32",
                 [](const std::string &v) {
                     return wav_riff(wav_chunk("fmt ", wav_fmt(3, 1, 10800, 32)) +
                                     wav_chunk("data", stdin_samples(v, 4, true)));
                 }},
        wav_case{"ExtensibleFloat32",
                 [](const std::string &v) {
                     return wav_riff(wav_chunk("fmt ", wav_fmt_extensible(3, 1, 10800, 32)) +
                                     wav_chunk("data", stdin_samples(v, 4, true)));
                 }},
        wav_case{"ExtensibleS16StereoAveraged",
                 [](const std::string &v) {
                     std::string d;
                     for (char c : v) {
                         const int s = stdin_s16(c);
                         const int e = s > -32000 && s < 32000 ? 300 : 0;
                         d += wav_le16(uint16_t(s + e)) + wav_le16(uint16_t(s - e));
                     }
                     return wav_riff(wav_chunk("fmt ", wav_fmt_extensible(1, 2, 10800, 16)) +
                                     wav_chunk("data", d));
                 }}),
    [](const ::testing::TestParamInfo<wav_case> &i) { return std::string(i.param.name); });

// A tone converted from another rate: the same tone at the requested rate,
// at the level of the input (channels averaged), nothing else beside it.
struct tone_case {
    const char *name;
    uint32_t inRate;
    uint16_t channels;
    bool isFloat;
    int32_t outRate;
};

class ToneStdin : public ::testing::TestWithParam<tone_case> {};

std::string tone_wav(const tone_case &c, double seconds)
{
    const double f = 1200.0;
    const double gains[2] = {c.channels == 2 ? 0.6 : 0.5, 0.4};  // average 0.5
    std::string d;
    const uint32_t frames = uint32_t(seconds * c.inRate);
    for (uint32_t i = 0; i < frames; i++) {
        const double s = std::sin(2 * M_PI * f * i / c.inRate);
        for (uint16_t ch = 0; ch < c.channels; ch++) {
            const double x = gains[ch] * s;
            if (c.isFloat) {
                const float xf = float(x);
                uint32_t bits;
                std::memcpy(&bits, &xf, 4);
                d += wav_le32(bits);
            } else {
                d += wav_le16(uint16_t(int16_t(std::lrint(x * 32767))));
            }
        }
    }
    return wav_riff(wav_chunk("fmt ", wav_fmt(c.isFloat ? 3 : 1, c.channels, c.inRate, c.isFloat ? 32 : 16)) +
                    wav_chunk("data", d));
}

// Amplitude of the tone at f (per sample) in y[from .. to), around 128.
double tone_amplitude(const std::string &y, size_t from, size_t to, double f, double *residualRms)
{
    double c = 0, s = 0;
    for (size_t i = from; i < to; i++) {
        const double x = double(uint8_t(y[i])) - 128.0;
        c += x * std::cos(2 * M_PI * f * i);
        s += x * std::sin(2 * M_PI * f * i);
    }
    const double m = double(to - from);
    const double a = 2 * c / m, b = 2 * s / m;
    double r2 = 0;
    for (size_t i = from; i < to; i++) {
        const double e = double(uint8_t(y[i])) - 128.0 - a * std::cos(2 * M_PI * f * i) - b * std::sin(2 * M_PI * f * i);
        r2 += e * e;
    }
    if (residualRms)
        *residualRms = std::sqrt(r2 / m);
    return std::sqrt(a * a + b * b);
}

TEST_P(ToneStdin, IsTheSameToneAtTheRequestedRate)
{
    const tone_case &c = GetParam();
    drain_run run = {c.outRate, 0, 0};
    const child_result r = ring_child([&] { return ring_drain(&run); }, tone_wav(c, 1.5), CHILD_PIPE);
    ASSERT_EQ(r.status, 0);
    EXPECT_NEAR(double(r.out.size()), 1.5 * c.outRate, 3.0);
    ASSERT_GT(r.out.size(), 1000u);
    const size_t from = 300, to = r.out.size() - 300;
    double residual = 0;
    EXPECT_NEAR(tone_amplitude(r.out, from, to, 1200.0 / c.outRate, &residual), 64.0, 1.0);
    EXPECT_LT(residual, 0.8);  // rounding to 8 bits alone: 0.29
    EXPECT_LT(tone_amplitude(r.out, from, to, 1800.0 / c.outRate, nullptr), 0.3);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, ToneStdin,
    ::testing::Values(tone_case{"S16Stereo48000To10800", 48000, 2, false, 10800},
                      tone_case{"FloatMono44100To11025", 44100, 1, true, 11025},
                      tone_case{"S16Mono8000To10800", 8000, 1, false, 10800}),
    [](const ::testing::TestParamInfo<tone_case> &i) { return std::string(i.param.name); });

// Streams that cannot be read: the message says what is wrong, and the
// program exits with -1.
struct bad_case {
    const char *name;
    std::string bytes;
    const char *what;
};

const std::string FMT16 = wav_chunk("fmt ", wav_fmt(1, 1, 10800, 16));

class BadWavStdin : public ::testing::TestWithParam<bad_case> {};

TEST_P(BadWavStdin, FailsSayingWhy)
{
    drain_run run = {10800, 0, 0};
    for (child_stdin how : {CHILD_FILE, CHILD_PIPE}) {
        const child_result r = ring_child([&] { return ring_drain(&run); }, GetParam().bytes, how);
        EXPECT_EQ(r.status, 255) << how;
        EXPECT_EQ(r.out, std::string("Sound input failed: WAV on standard input: ") + GetParam().what) << how;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Headers, BadWavStdin,
    ::testing::Values(
        bad_case{"Compressed", wav_riff(wav_chunk("fmt ", wav_fmt(0x55, 1, 10800, 0, 1)) + wav_chunk("data", "xx")),
                 "compressed format 0x0055: only PCM and 32-bit float WAV can be read"},
        bad_case{"TruncatedRiffHeader", std::string("RIFF\x10\0\0\0WA", 10), "truncated: the stream ends inside the RIFF header"},
        bad_case{"TruncatedFmt", wav_riff(FMT16).substr(0, 12 + 8 + 10),
                 "truncated: the stream ends inside the 'fmt ' chunk"},
        bad_case{"NoDataChunk", wav_riff(FMT16), "truncated: the stream ends before the data chunk"},
        bad_case{"ChunkLargerThanTheStream", wav_riff(FMT16 + wav_chunk("LIST", "abcd", 0xFFFFFFFF)),
                 "truncated: the stream ends inside the 'LIST' chunk"},
        bad_case{"NotWave", std::string("RIFF\x10\0\0\0AVI ", 12) + FMT16, "RIFF form 'AVI ' is not WAVE"},
        bad_case{"DataBeforeFmt", wav_riff(wav_chunk("data", "abcd") + FMT16), "no fmt chunk before the data chunk"},
        bad_case{"FmtTooShort", wav_riff(wav_chunk("fmt ", wav_fmt(1, 1, 10800, 16).substr(0, 14))),
                 "fmt chunk of 14 bytes is too short"},
        bad_case{"FmtTooLarge", wav_riff(wav_chunk("fmt ", wav_fmt(1, 1, 10800, 16) + std::string(40, '\0'), 0x7FFFFFFF)),
                 "fmt chunk of 2147483647 bytes is too large"},
        bad_case{"NoChannels", wav_riff(wav_chunk("fmt ", wav_fmt(1, 0, 10800, 16)) + wav_chunk("data", "ab")),
                 "0 channels"},
        bad_case{"RateZero", wav_riff(wav_chunk("fmt ", wav_fmt(1, 1, 0, 16)) + wav_chunk("data", "ab")),
                 "sample rate 0"},
        bad_case{"TwelveBits", wav_riff(wav_chunk("fmt ", wav_fmt(1, 1, 10800, 12, 2)) + wav_chunk("data", "ab")),
                 "PCM of 12 bits per sample: only 8, 16, 24 or 32-bit PCM and 32-bit float"},
        bad_case{"Float64", wav_riff(wav_chunk("fmt ", wav_fmt(3, 1, 10800, 64)) + wav_chunk("data", "ab")),
                 "float of 64 bits per sample: only 8, 16, 24 or 32-bit PCM and 32-bit float"},
        bad_case{"AlignMismatch", wav_riff(wav_chunk("fmt ", wav_fmt(1, 2, 10800, 16, 2)) + wav_chunk("data", "ab")),
                 "block align 2 does not match 2 channels of 16 bits"},
        bad_case{"HugeFrames", wav_riff(wav_chunk("fmt ", wav_fmt(1, 8200, 10800, 16)) + wav_chunk("data", "ab")),
                 "frames of 16400 bytes (8200 channels) are too large"},
        bad_case{"UnknownSubformat",
                 wav_riff(wav_chunk("fmt ", wav_fmt_extensible(1, 1, 10800, 16, true)) + wav_chunk("data", "ab")),
                 "extensible format with an unknown subformat"},
        bad_case{"RateTooLow", wav_riff(wav_chunk("fmt ", wav_fmt(1, 1, 5, 16)) + wav_chunk("data", "ab")),
                 "sample rate 5 cannot be converted to 10800"}),
    [](const ::testing::TestParamInfo<bad_case> &i) { return std::string(i.param.name); });

// A live pipe (a receiver's audio through a converter): every block is
// handed out as soon as its samples have come, never held back to make up
// a run of blocks, though a file is read in runs.
TEST(PacedStdin, EachBlockIsHandedOutAsItsSamplesCome)
{
    const drain_run run = {10800, 0, 1};
    child_spec s;
    s.body = [&] { return ring_drain(&run); };
    s.in = CHILD_OPEN_PIPE;
    child ch = child_start(&s);
    const int blocks = 25;  // more than the ring holds, and than a run
    const std::string input = ring_pattern(1080 * blocks);
    std::string got;
    for (int k = 0; k < blocks; k++) {
        ASSERT_TRUE(child_feed(&ch, input.substr(1080 * k, 1080)));
        // This block's samples come back before any more are written.
        ASSERT_TRUE(child_read_until(&ch, input.substr(0, 1080 * (k + 1)), &got)) << "block " << k << " held back";
    }
    child_close_input(&ch);
    child_read_rest(&ch, &got);
    EXPECT_EQ(child_wait(&ch), 0);
    EXPECT_TRUE(got == input);
}

TEST(StdinReadError, FailsNamingTheCause)
{
    drain_run run = {10800, 0, 0};
    const child_result r = ring_child([&] { return ring_drain(&run); }, "samples", CHILD_UNREADABLE);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "Sound input failed: reading standard input: Bad file descriptor");
}

}  // namespace
