// SPDX-License-Identifier: GPL-2.0-or-later
// The carrier detector on the sounds a receiver gives: silence and the
// discriminator's noise are no carrier; tones, signalling and speech-like
// sound are.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "follow_squelch.h"

namespace {

constexpr double RATE = 10800;

std::vector<uint8_t> u8(const std::vector<double> &x)
{
    std::vector<uint8_t> out;
    for (double v : x)
        out.push_back(uint8_t(std::lround(std::fmax(0, std::fmin(255, 128 + 127 * v)))));
    return out;
}

std::vector<double> tone(double hz, double level, int n)
{
    std::vector<double> x(n);
    for (int i = 0; i < n; i++)
        x[i] = level * std::sin(2 * M_PI * hz * i / RATE);
    return x;
}

// White noise, or with rising (first-difference, FM discriminator-like)
// spectrum.
std::vector<double> noise(double level, int n, bool rising)
{
    std::mt19937 rng(7);
    std::normal_distribution<double> g(0, level);
    std::vector<double> x(n);
    double prev = 0;
    for (int i = 0; i < n; i++) {
        const double v = g(rng);
        x[i] = rising ? (v - prev) / 2 : v;
        prev = v;
    }
    return x;
}

TEST(FollowSquelch, CarrierOrNot)
{
    const int n = int(RATE);  // a second
    std::vector<double> speech = tone(300, 0.2, n), two = tone(1200, 0.25, n);
    for (int i = 0; i < n; i++) {
        speech[i] += 0.1 * std::sin(2 * M_PI * 700 * i / RATE) + 0.05 * std::sin(2 * M_PI * 2100 * i / RATE);
        two[i] += 0.25 * std::sin(2 * M_PI * 1800 * i / RATE);
    }
    const struct { const char *name; std::vector<double> x; bool carrier; } cases[] = {
        {"silence", std::vector<double>(n, 0.0), false},
        {"hiss below the floor", noise(0.005, n, false), false},
        {"white noise", noise(0.3, n, false), false},
        {"discriminator noise", noise(0.3, n, true), false},
        {"1200 Hz", tone(1200, 0.5, n), true},
        {"1800 Hz", tone(1800, 0.5, n), true},
        {"both tones", two, true},
        {"speech-like", speech, true},
        {"quiet tone", tone(1000, 0.05, n), true},
    };
    for (const auto &c : cases) {
        follow_squelch_reset(false);
        const std::vector<uint8_t> s = u8(c.x);
        follow_squelch_block(s.data(), int(s.size()));
        if (c.carrier)
            EXPECT_LT(follow_squelch_quiet(), SQUELCH_WINDOW) << c.name;
        else
            EXPECT_EQ(follow_squelch_quiet(), n) << c.name;
    }
}

// Loud noise cut to the voice band (its differences small) passes the
// spectral test; against the level learnt from the same receiver's
// signalling it is no carrier, while sound at the signalling's level or
// below still is.
TEST(FollowSquelch, LouderThanTheSignallingIsNoCarrier)
{
    const int n = int(RATE);
    std::vector<double> muffled = noise(0.6, n + 4, false), speech = tone(400, 0.25, n);
    for (int i = 0; i < n; i++)
        muffled[i] = (muffled[i] + muffled[i + 1] + muffled[i + 2] + muffled[i + 3] + muffled[i + 4]) / 5 * 2;
    muffled.resize(n);
    const std::vector<uint8_t> fsk = u8(tone(1200, 0.35, 540)), loud = u8(muffled), quiet = u8(speech);
    for (int k = 0; k < 20; k++) {
        follow_squelch_learn(fsk.data(), 54, true);
        follow_squelch_learn(loud.data(), 54, false);  // blocks without a codeword: not learnt
    }
    const struct { const char *name; bool withReference; const std::vector<uint8_t> *x; bool carrier; } cases[] = {
        {"muffled noise, no reference", false, &loud, true},
        {"muffled noise against the signalling", true, &loud, false},
        {"speech below the signalling", true, &quiet, true},
    };
    for (const auto &c : cases) {
        follow_squelch_reset(c.withReference);
        follow_squelch_block(c.x->data(), int(c.x->size()));
        if (c.carrier)
            EXPECT_LT(follow_squelch_quiet(), SQUELCH_WINDOW) << c.name;
        else
            EXPECT_EQ(follow_squelch_quiet(), n) << c.name;
    }
}

TEST(FollowSquelch, QuietCountsFromTheLastCarrier)
{
    follow_squelch_reset(false);
    const std::vector<uint8_t> t = u8(tone(1200, 0.5, 10 * SQUELCH_WINDOW));
    const std::vector<uint8_t> q(7 * SQUELCH_WINDOW + 5, 128);
    follow_squelch_block(t.data(), int(t.size()));
    follow_squelch_block(q.data(), int(q.size()));
    EXPECT_EQ(follow_squelch_quiet(), 7 * SQUELCH_WINDOW + 5);
    // Block sizes do not matter.
    follow_squelch_reset(false);
    for (uint8_t b : t)
        follow_squelch_block(&b, 1);
    for (uint8_t b : q)
        follow_squelch_block(&b, 1);
    EXPECT_EQ(follow_squelch_quiet(), 7 * SQUELCH_WINDOW + 5);
    follow_squelch_block(t.data(), int(t.size()));
    EXPECT_LT(follow_squelch_quiet(), SQUELCH_WINDOW);
}

}  // namespace
