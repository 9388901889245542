// SPDX-License-Identifier: GPL-2.0-or-later
// Stereo from standard input through the wave-input calls: raw pairs as
// they are, a WAV file's two channels kept apart (at its rate and
// converted), a mono file's channel in both, and the formats refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "child.h"
#include "wav_build.h"
#include "wavein.h"

namespace {

WAVEFORMATEX stereo_format(DWORD rate, WORD channels = 2, WORD align = 2)
{
    return {WAVE_FORMAT_PCM, channels, rate, rate * align, align, 8, 0};
}

// In a child: opens standard input as stereo at 10800, reads it to its
// end in blocks of 108 bytes (54 frames) and writes every byte it got to
// standard output.
child_result stereo_drain(const std::string &input, child_stdin how = CHILD_PIPE)
{
    child_spec s;
    s.in = how;
    s.input = input;
    s.body = [] {
        WAVEFORMATEX f = stereo_format(10800);
        HWAVEIN dev = nullptr;
        if (waveInOpen(&dev, WAVE_MAPPER, &f, 0, 0, 0) != MMSYSERR_NOERROR)
            return 3;
        static char data[16][108];
        static WAVEHDR hdr[16];
        for (int i = 0; i < 16; i++) {
            hdr[i].lpData = data[i];
            hdr[i].dwBufferLength = 108;
            waveInPrepareHeader(dev, &hdr[i], sizeof(WAVEHDR));
            waveInAddBuffer(dev, &hdr[i], sizeof(WAVEHDR));
        }
        waveInStart(dev);
        for (int cur = 0;; cur = (cur + 1) % 16) {
            while (!(hdr[cur].dwFlags.load(std::memory_order_acquire) & WHDR_DONE))
                Sleep(10);
            waveInUnprepareHeader(dev, &hdr[cur], sizeof(WAVEHDR));
            const DWORD n = hdr[cur].dwBytesRecorded;
            if (n == 0)
                return wavein_stop_reason(dev) == WAVEIN_ENDED ? 0 : 4;
            if (write(1, data[cur], n) != ssize_t(n))
                return 5;
            waveInPrepareHeader(dev, &hdr[cur], sizeof(WAVEHDR));
            waveInAddBuffer(dev, &hdr[cur], sizeof(WAVEHDR));
        }
    };
    return child_run(&s);
}

std::string pairs(size_t frames)
{
    std::string s;
    for (size_t i = 0; i < frames; i++) {
        s += char(i % 251);
        s += char(255 - i % 241);
    }
    return s;
}

TEST(StereoStdin, RawPairsAsTheyAre)
{
    for (child_stdin how : {CHILD_PIPE, CHILD_FILE}) {
        const std::string in = pairs(10800 + 17);
        const child_result r = stereo_drain(in, how);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.out == in) << r.out.size() << " bytes of " << in.size();
    }
}

// 16-bit stereo and mono WAV at the requested rate: each channel's 8-bit
// samples exactly (a mono file's in both).
TEST(StereoStdin, WavChannelsKeptApart)
{
    const std::string in = pairs(2000);
    std::string s16, mono, monoTwice;
    for (size_t i = 0; i < in.size(); i++)
        s16 += wav_le16(uint16_t((int(uint8_t(in[i])) - 128) * 256));
    for (size_t i = 0; i < in.size(); i += 2) {
        mono += in[i];
        monoTwice += std::string(2, in[i]);
    }
    const struct { const char *name; std::string wav, expected; } cases[] = {
        {"s16 stereo", wav_riff(wav_chunk("fmt ", wav_fmt(1, 2, 10800, 16)) + wav_chunk("data", s16)), in},
        {"u8 mono", wav_riff(wav_chunk("fmt ", wav_fmt(1, 1, 10800, 8)) + wav_chunk("data", mono)), monoTwice},
    };
    for (const auto &c : cases) {
        const child_result r = stereo_drain(c.wav);
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_TRUE(r.out == c.expected) << c.name << ": " << r.out.size() << " bytes";
    }
}

// A 48 kHz stereo file with a tone on the left and silence on the right:
// converted to 10800, the tone stays left and the right stays silent.
TEST(StereoStdin, ConvertedChannelsStayApart)
{
    std::string d;
    const int n = 48000;
    for (int i = 0; i < n; i++)
        d += wav_le16(uint16_t(int16_t(std::lround(16000 * std::sin(2 * M_PI * 1000 * i / 48000.0))))) +
             wav_le16(0);
    const child_result r = stereo_drain(wav_riff(wav_chunk("fmt ", wav_fmt(1, 2, 48000, 16)) + wav_chunk("data", d)));
    ASSERT_EQ(r.status, 0);
    ASSERT_NEAR(double(r.out.size()), 2 * 10800, 64);
    double left = 0, right = 0;
    const size_t frames = r.out.size() / 2;
    for (size_t i = 1000; i < frames - 1000; i++) {
        left += std::pow(int(uint8_t(r.out[2 * i])) - 128, 2);
        right += std::pow(int(uint8_t(r.out[2 * i + 1])) - 128, 2);
    }
    left = std::sqrt(left / double(frames - 2000));
    right = std::sqrt(right / double(frames - 2000));
    EXPECT_NEAR(left, 128 * 16000 / 32768.0 / std::sqrt(2.0), 2);
    EXPECT_LT(right, 0.6);
}

TEST(StereoFormat, Checked)
{
    const struct { const char *name; WAVEFORMATEX f; MMRESULT expected; } cases[] = {
        {"mono", stereo_format(10800, 1, 1), MMSYSERR_NOERROR},
        {"stereo", stereo_format(10800), MMSYSERR_NOERROR},
        {"three channels", stereo_format(10800, 3, 3), WAVERR_BADFORMAT},
        {"stereo, align 1", stereo_format(10800, 2, 1), WAVERR_BADFORMAT},
        {"stereo, mono byte rate", {WAVE_FORMAT_PCM, 2, 10800, 10800, 2, 8, 0}, WAVERR_BADFORMAT},
    };
    for (const auto &c : cases)
        EXPECT_EQ(waveInOpen(nullptr, WAVE_MAPPER, &c.f, 0, 0, WAVE_FORMAT_QUERY), c.expected) << c.name;
}

}  // namespace
