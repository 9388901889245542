// SPDX-License-Identifier: GPL-2.0-or-later
// The demodulator loop as a program runs it: start-up order, the end of a
// recording, capture failures, and blocks of any length.
#include <gtest/gtest.h>

#include <cstdio>

#include "child.h"
#include "codeword.h"
#include "corr.h"
#include "mpt1327.h"
#include "signal_gen.h"
#include "wavein_wrap.h"

// Handlers that print what they are given, so a child's console shows it.
void mpt1327_setup() { std::printf("[setup]"); }
void on_system_codeword(uint16_t code) { std::printf("[S %04x]", code); }
void on_address_codeword(const mpt1327_reg *r)
{
    std::printf("[A %04x%04x%04x%04x]", r->w[0], r->w[1], r->w[2], r->w[3]);
}

namespace {

const fsk_params LINK = CORR_MPT1327_LINK;

std::vector<uint8_t> control_channel(int slots)
{
    std::vector<uint64_t> cws;
    for (int s = 0; s < slots; s++) {
        cws.push_back(codeword_system(0x0509, MPT1327_SYNC));
        cws.push_back(codeword_ack(1, static_cast<unsigned>(s), 3, s & 7));
    }
    return signal_samples(cws, 40, 40);
}

// Runs corr at rate in a child process, the wave-input calls following
// script (null: the calls as they are), with samples on its standard input.
child_result run_loop(const wavein_script *script, const std::string &samples, int32_t rate)
{
    child_spec s;
    s.body = [&] {
        if (script)
            wavein_wrap_use(script);
        corr(&LINK, rate);
        return 0;
    };
    s.in = CHILD_FILE;
    s.input = samples;
    return child_run(&s);
}

TEST(CorrLoop, EndOfRecordingAndAnyBlockLength)
{
    const std::vector<uint8_t> samples = control_channel(30);

    // The same samples fed one by one, without a capture.
    child_spec s;
    s.body = [&] {
        corr_setup(&LINK, 10800);
        for (uint8_t b : samples)
            corr_sample(b);
        return 0;
    };
    const child_result direct = child_run(&s);
    ASSERT_EQ(direct.out.find("[S 0509][A "), 0u) << direct.out;

    // Through the ring in blocks of 1080 (10800 per second) and of 1102
    // (11025: also 9 samples per symbol), the last block partial: the same
    // codewords, and exit status 0 at the end of the input.
    for (int32_t rate : {10800, 11025}) {
        const child_result r = run_loop(nullptr, std::string(samples.begin(), samples.end()), rate);
        EXPECT_EQ(r.status, 0) << rate;
        EXPECT_EQ(r.out, "[setup]" + direct.out) << rate;
    }
}

TEST(CorrLoop, CaptureFailuresEndTheProcessWithMinusOne)
{
    char text[256];
    waveInGetErrorTextA(MMSYSERR_ALLOCATED, text, sizeof text);
    const std::string allocated = text;
    waveInGetErrorTextA(MMSYSERR_NODRIVER, text, sizeof text);
    const std::string nodriver = text;

    wavein_script openFails = wavein_good_script(), startFails = openFails, readFails = openFails;
    openFails.openResult = MMSYSERR_ALLOCATED;
    startFails.startResult = MMSYSERR_ERROR;
    readFails.endResult = MMSYSERR_NODRIVER;
    const std::string silence(1080 * 40, char(128));
    const struct {
        const char *what;
        wavein_script script;
        std::string out;
    } cases[] = {
        // The profile is never loaded when the capture cannot be opened.
        {"open fails", openFails, allocated},
        {"start fails", startFails, "[setup]Failed to read sound data"},
        // Many good blocks, then the device fails.
        {"read fails", readFails, "[setup]" + nodriver},
    };
    for (const auto &c : cases) {
        const child_result r = run_loop(&c.script, silence, 10800);
        EXPECT_EQ(r.status, 255) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
    }
}

}  // namespace
