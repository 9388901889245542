// SPDX-License-Identifier: GPL-2.0-or-later
// The tracker's audio_init: device count, format query, open flags, open
// errors, each through the scripted wave-input calls (the test is in
// test_init.cpp).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "audio.h"
#include "ring_run.h"

namespace {

// The columns after the rate are the device count, the format query's answer, the open's answer
// and the exit status. With no device neither query nor open runs (q 0 o 0). Of the query errors
// here, only WAVERR_BADFORMAT stops before the open; when query and open both fail, the message is
// the open's. Success reads 1102 samples, 11025 / 10 rounded down, and f 8 is WAVE_FORMAT_DIRECT.
INSTANTIATE_TEST_SUITE_P(
    Checked, AudioInit,
    ::testing::Values(
        init_case{"NoDevice", 11025, 0, 0, 0, 255, "No recording devices found[init -1][q 0 o 0 f 0]"},
        init_case{"FormatRefused", 11025, 1, WAVERR_BADFORMAT, 0, 255,
                  "The sound input does not take this format (8-bit PCM mono, 1000 to 192000 samples per "
                  "second)[init -1][q 1 o 0 f 0]"},
        init_case{"NtOpensDirect", 11025, 1, 0, 0, 0, "[init 0 1102][begin 0][read 1102][q 1 o 1 f 8]"},
        // Another query error does not stop it: the open decides.
        init_case{"QueryErrorGoesOnToOpen", 11025, 1, MMSYSERR_NODRIVER, 0, 0,
                  "[init 0 1102][begin 0][read 1102][q 1 o 1 f 8]"},
        init_case{"QueryErrorThenOpenFails", 11025, 1, MMSYSERR_NODRIVER, MMSYSERR_ALLOCATED, 255,
                  "The sound input device is already open[init -1][q 1 o 1 f 8]"},
        init_case{"OpenFails", 11025, 1, 0, MMSYSERR_NOMEM, 255,
                  "Not enough memory for the sound input[init -1][q 1 o 1 f 8]"},
        init_case{"OpenFailsWithUnknownCode", 11025, 1, 0, 1234, 255,
                  "Unknown sound input error 1234[init -1][q 1 o 1 f 8]"}),
    [](const ::testing::TestParamInfo<init_case> &i) { return std::string(i.param.name); });

int checked_format()
{
    const wavein_script script = wavein_good_script();
    wavein_wrap_use(&script);
    audio_params params = {11025, 0};
    audio_init("/dev/dsp", &params);
    // Recorded by the wrapped calls during audio_init, so it is looked at only afterwards.
    const WAVEFORMATEX &f = wavein_wrap_seen()->format;
    std::printf("%u %u %u %u %u %u %u", unsigned(f.wFormatTag), unsigned(f.nChannels),
                unsigned(f.nSamplesPerSec), unsigned(f.nAvgBytesPerSec), unsigned(f.nBlockAlign),
                unsigned(f.wBitsPerSample), unsigned(f.cbSize));
    return 0;
}

TEST(CheckedInitFormat, AsksFor8BitPcmMonoAtTheRate)
{
    // The input can be empty because the child stops after audio_init and reads no block.
    const child_result r = ring_child(checked_format, "");
    // In order: PCM tag, one channel, 11025 samples and 11025 bytes per second (equal, as a frame
    // is 1 byte), block alignment 1, 8 bits, no extra bytes.
    EXPECT_EQ(r.out, "1 1 11025 11025 1 8 0");
}

}  // namespace
