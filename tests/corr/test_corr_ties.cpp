// SPDX-License-Identifier: GPL-2.0-or-later
// The block loop's four-sample decision where the two tones are nearly
// equal: magnitudes a few steps of a double apart, where comparing the
// squares is not enough and the roots must be taken.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "corr.h"

namespace {

bool exact(const double s[4])
{
    return std::sqrt(s[2] * s[2] + s[3] * s[3]) - std::sqrt(s[0] * s[0] + s[1] * s[1]) > 0;
}

TEST(CorrTies, EdgesOfTheDecision)
{
    // Rows of four samples: silence (a decision of exactly 0 is a 0), the
    // smallest magnitudes, equal tones and tones swapped between channels.
    const double sums[][4][4] = {
        {{0, 0, 0, 0}, {1e-150, 0, 0, 0}, {0, 0, 1e-150, 0}, {0, 0, 0, 4.9e-324}},
        {{2, 0, 2, 0}, {0, 2, 2, 0}, {3, 4, 4, 3}, {-3, 4, 0, 5}},
        {{1, 1, 1, std::nextafter(1.0, 2.0)}, {1, 1, std::nextafter(1.0, 0.0), 1},
         {1, 0, 0, -1}, {0, 0, 1e-300, 0}},
    };
    for (const auto &r : sums) {
        unsigned want = 0;
        for (int j = 0; j < 4; j++)
            want |= unsigned(exact(r[j])) << (3 - j);
        EXPECT_EQ(corr_decide4(r), want) << r[0][0] << " " << r[1][0];
    }
}

TEST(CorrTies, NearlyEqualTonesDecideByTheRoots)
{
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(-4.0, 4.0);
    int close = 0;  // samples whose squares are within the shortcut's margin
    for (int i = 0; i < 100000; i++) {
        double sums[4][4];
        unsigned want = 0;
        for (int j = 0; j < 4; j++) {
            double *s = sums[j];
            s[0] = u(rng);
            s[1] = u(rng);
            // The one tone's sums: the zero tone's, swapped or not, each
            // moved by up to three steps of a double.
            s[2] = rng() & 1 ? s[0] : s[1];
            s[3] = s[2] == s[0] ? s[1] : s[0];
            for (int c = 2; c < 4; c++)
                for (int k = static_cast<int>(rng() % 4); k > 0; k--)
                    s[c] = std::nextafter(s[c], rng() & 1 ? 0.0 : 8.0);
            const double one = s[2] * s[2] + s[3] * s[3], zero = s[0] * s[0] + s[1] * s[1];
            close += one > zero && !(one > zero * (1.0 + 1.0 / (1ull << 40)));
            want |= unsigned(exact(s)) << (3 - j);
        }
        ASSERT_EQ(corr_decide4(sums), want) << i;
    }
    EXPECT_GT(close, 10000);  // the roots were needed, and taken
}

}  // namespace
