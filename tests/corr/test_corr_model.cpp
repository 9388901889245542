// SPDX-License-Identifier: GPL-2.0-or-later
// The block demodulator against the plain sample-by-sample model: the
// same bits at the same samples, and the same history and window count
// after every block, for blocks of any length.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "bit_spy.h"
#include "corr.h"
#include "corr_model.h"
#include "signal_gen.h"

namespace {

const fsk_params LINK = CORR_MPT1327_LINK;

// What a run left: the bits in order, and the history and window count
// after every block.
struct run_result {
    std::vector<int> bits;
    std::vector<uint32_t> states;
};

run_result run_plain(const std::vector<uint8_t> &s, const std::vector<size_t> &blocks, int32_t rate)
{
    spy_bits.clear();
    EXPECT_EQ(corr_model_setup(&LINK, rate, CORR_MODEL_ROOT, true), 0);
    run_result r;
    size_t at = 0;
    for (size_t n : blocks) {
        for (size_t i = 0; i < n; i++)
            corr_model_sample(s[at + i]);
        at += n;
        r.states.push_back(uint32_t(corr_model_history()) << 8 | corr_model_ones());
    }
    r.bits = spy_bits;
    return r;
}

run_result run_blocks(const std::vector<uint8_t> &s, const std::vector<size_t> &blocks, int32_t rate)
{
    spy_bits.clear();
    EXPECT_EQ(corr_setup(&LINK, rate), 0);
    run_result r;
    size_t at = 0;
    for (size_t n : blocks) {
        corr_block(s.data() + at, static_cast<int>(n));
        at += n;
        r.states.push_back(uint32_t(corr_history()) << 8 | corr_ones());
    }
    r.bits = spy_bits;
    return r;
}

// Block lengths covering s: single samples, lengths about a chunk and a
// capture block, and long runs.
std::vector<size_t> block_lengths(size_t total, std::mt19937 *rng)
{
    static const size_t lengths[] = {1, 2, 3, 5, 47, 48, 49, 95, 96, 97, 512, 1080, 1102, 4001};
    std::vector<size_t> out;
    for (size_t at = 0; at < total;) {
        size_t n = lengths[(*rng)() % std::size(lengths)];
        if (n > total - at)
            n = total - at;
        out.push_back(n);
        at += n;
    }
    return out;
}

TEST(CorrModel, BlocksDecideAsThePlainDemodulator)
{
    std::mt19937 rng(11);
    std::vector<uint64_t> cws;
    for (int i = 0; i < 24; i++)
        cws.push_back((uint64_t(rng()) << 32) | rng());

    std::vector<uint8_t> noise(60000), clipped(20000), lopsided(20000);
    for (uint8_t &b : noise)
        b = static_cast<uint8_t>(rng());
    for (size_t i = 0; i < clipped.size(); i++)  // full-scale square waves of either tone
        clipped[i] = ((i / 3) % 2) ^ ((i / 2000) % 2 ? (i / 9) % 2 : 0) ? 255 : 0;
    for (size_t i = 0; i < lopsided.size(); i++)  // full scale, 2 of 9 samples high: a DC
        lopsided[i] = i % 9 < 2 ? 255 : 0;

    // DC offsets through the DC blocker: constant (from the generator), a
    // step of 70 levels in the middle, and a slow ramp from -80 to +80.
    modulator_params dc = modulator_defaults();
    dc.level = 0.3;
    dc.ebn0Db = 20;
    dc.dc = 0.4;
    std::vector<uint8_t> step = signal_samples(cws, 20, 20), ramp = signal_samples(cws, 50, 10);
    for (size_t i = step.size() / 2; i < step.size(); i++)
        step[i] = static_cast<uint8_t>(std::min(step[i] + 70, 255));
    for (size_t i = 0; i < ramp.size(); i++) {
        const int v = ramp[i] - 80 + static_cast<int>(160 * i / ramp.size());
        ramp[i] = static_cast<uint8_t>(std::clamp(v, 0, 255));
    }

    const struct { const char *what; std::vector<uint8_t> samples; } signals[] = {
        {"clean", signal_samples(cws, 40, 0)},
        {"20 dB", signal_samples(cws, 10, 20)},
        {"10 dB", signal_samples(cws, 70, 10)},
        {"4 dB", signal_samples(cws, 0, 4)},
        {"random bytes", noise},
        {"silence", std::vector<uint8_t>(5000, 128)},
        {"clipped", clipped},
        {"lopsided square", lopsided},
        {"DC 0.4", signal_slots(cws, &dc)},
        {"DC step", step},
        {"DC ramp", ramp},
    };
    for (int32_t rate : {10800, 11025, 4800, 19200}) {
        for (const auto &sig : signals) {
            const std::vector<size_t> blocks = block_lengths(sig.samples.size(), &rng);
            const run_result plain = run_plain(sig.samples, blocks, rate);
            ASSERT_GT(plain.bits.size(), sig.samples.size() / (rate / 1200) / 2);
            const run_result r = run_blocks(sig.samples, blocks, rate);
            ASSERT_EQ(r.bits, plain.bits) << sig.what << ", " << rate << "/s";
            ASSERT_EQ(r.states, plain.states) << sig.what << ", " << rate << "/s";
        }
    }
}

TEST(CorrModel, RatesOutsideTheHistoryAreRefused)
{
    // N = 3 and N = 17 do not fit the 16-bit history with the window.
    EXPECT_EQ(corr_setup(&LINK, 3600), -1);
    EXPECT_EQ(corr_setup(&LINK, 20400), -1);
    EXPECT_EQ(corr_setup(&LINK, 4800), 0);
    EXPECT_EQ(corr_setup(&LINK, 19200), 0);
}

}  // namespace
