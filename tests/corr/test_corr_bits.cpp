// SPDX-License-Identifier: GPL-2.0-or-later
// The demodulator's per-sample decisions and bit timing.
#include <gtest/gtest.h>

#include <cmath>

#include "bit_spy.h"
#include "corr.h"

namespace {

const fsk_params LINK = CORR_MPT1327_LINK;

void start(int32_t rate = 10800)
{
    spy_bits.clear();
    ASSERT_EQ(corr_setup(&LINK, rate), 0);
}

uint8_t tone_sample(double freq, double rate, int n, double phaseDeg)
{
    const double x = 100.0 * std::sin(2 * M_PI * freq * n / rate + phaseDeg * M_PI / 180);
    return static_cast<uint8_t>(std::lround(128 + x));
}

TEST(CorrBits, SilenceGivesAZeroBitEveryNineSamples)
{
    start();
    for (int i = 0; i < 8; i++)
        corr_sample(128);
    EXPECT_TRUE(spy_bits.empty());  // eight samples: no bit yet
    corr_sample(128);
    EXPECT_EQ(spy_bits.size(), 1u);  // the ninth gives the first
    for (int i = 9; i < 100; i++)
        corr_sample(128);
    EXPECT_EQ(spy_bits, std::vector<int>(11, 0));  // 100 samples: 11 bits
    EXPECT_EQ(corr_history(), 0);                  // D = 0 exactly is a 0 decision
    EXPECT_EQ(corr_ones(), 0);
}

TEST(CorrBits, SteadyTonesAtAnyPhase)
{
    for (int32_t rate : {10800, 11025}) {
        for (double phase = 0; phase < 360; phase += 30) {
            for (const auto &[freq, bit] : {std::pair{1200.0, 1}, std::pair{1800.0, 0}}) {
                start(rate);
                for (int n = 0; n < 9 * 40; n++)
                    corr_sample(tone_sample(freq, rate, n, phase));
                ASSERT_GE(spy_bits.size(), 30u);
                for (size_t i = 1; i < spy_bits.size(); i++)
                    ASSERT_EQ(spy_bits[i], bit) << rate << " Hz, " << freq << " Hz tone, phase "
                                                << phase << ", bit " << i;
            }
        }
    }
}

}  // namespace
