// SPDX-License-Identifier: GPL-2.0-or-later
// The demodulator with the real codeword layer: a generated control
// channel decodes in full at every carrier phase and with a DC offset,
// and weak signals decode in part.
#include <gtest/gtest.h>

#include <vector>

#include "codeword.h"
#include "corr.h"
#include "corr_model.h"
#include "recorder.h"
#include "signal_gen.h"

namespace {

const fsk_params LINK = CORR_MPT1327_LINK;

// Slots of [system codeword][address codeword] after a preamble: system
// 0x0509 with a varied address codeword in each slot.
std::vector<uint64_t> slot_codewords(int slots)
{
    std::vector<uint64_t> cws;
    for (int s = 0; s < slots; s++) {
        cws.push_back(codeword_system(0x0509, s % 3 ? MPT1327_SYNC : MPT1327_SYNC_INV));
        const unsigned v = static_cast<unsigned>(s) * 2654435761u;
        cws.push_back(s % 2 ? codeword_gtc(v & 0x7F, (v >> 7) & 0x1FFF, (v >> 3) & 0x1FFF,
                                           (v >> 20) & 0x3FF, s % 4 == 1)
                            : codeword_ack(v & 0x7F, (v >> 7) & 0x1FFF, (v >> 3) & 0x1FFF, v & 7));
    }
    return cws;
}

void decode(const std::vector<uint8_t> &samples)
{
    recorder_reset();
    ASSERT_EQ(corr_setup(&LINK, 10800), 0);
    corr_block(samples.data(), static_cast<int>(samples.size()));
}

// The same through the plain model without the DC blocker: the
// demodulator as it was before the blocker came.
void decode_unblocked(const std::vector<uint8_t> &samples)
{
    recorder_reset();
    ASSERT_EQ(corr_model_setup(&LINK, 10800, CORR_MODEL_ROOT, false), 0);
    for (uint8_t b : samples)
        corr_model_sample(b);
}

TEST(CorrDecode, EveryCodewordAtEveryCarrierPhase)
{
    const std::vector<uint64_t> cws = slot_codewords(40);
    for (int phase = 0; phase <= 180; phase += 15) {
        decode(signal_samples(cws, phase, 40));
        ASSERT_EQ(recorder_events.size(), cws.size()) << "phase " << phase;
        for (size_t i = 0; i < cws.size(); i++) {
            if (i % 2 == 0)
                EXPECT_EQ(recorder_events[i].code, 0x0509) << "phase " << phase << " slot " << i / 2;
            else
                EXPECT_EQ(recorder_events[i].cw, cws[i]) << "phase " << phase << " slot " << i / 2;
        }
    }
}

TEST(CorrDecode, CleanSignalAtLockingPhasesAndWeakSignals)
{
    // Without noise the timing locks at these phases; at 12 dB most but
    // not all codewords come through.
    const std::vector<uint64_t> cws = slot_codewords(200);
    decode(signal_samples(cws, 0, 0));
    EXPECT_EQ(recorder_events.size(), cws.size());
    decode(signal_samples(cws, 30, 12));
    EXPECT_GE(recorder_events.size(), cws.size() * 6 / 10);
    EXPECT_LT(recorder_events.size(), cws.size());
}

TEST(CorrDecode, EveryCodewordWithADcOffset)
{
    // A strong tone at 0.2 of full scale with a DC offset of 0.5, 1 and 2
    // of its peak (and -1): the DC blocker takes it out; without it, the
    // 1800 Hz correlator sees the offset as tone: at 0.5 of the peak some
    // codewords are lost (11 of these 200), and from about 0.6 on little
    // or nothing decodes.
    const std::vector<uint64_t> cws = slot_codewords(100);
    const struct { double ofPeak; size_t unblockedAtMost; } cases[] = {
        {0.5, cws.size() * 97 / 100}, {1.0, 0}, {2.0, 0}, {-1.0, 0},
    };
    for (const auto &c : cases) {
        modulator_params p = modulator_defaults();
        p.level = 0.2;
        p.ebn0Db = 30;
        p.dc = c.ofPeak * p.level;
        const std::vector<uint8_t> samples = signal_slots(cws, &p);
        decode(samples);
        EXPECT_EQ(recorder_events.size(), cws.size()) << "DC " << c.ofPeak << " of the peak";
        decode_unblocked(samples);
        EXPECT_LE(recorder_events.size(), c.unblockedAtMost) << "DC " << c.ofPeak << " of the peak";
    }
}

}  // namespace
