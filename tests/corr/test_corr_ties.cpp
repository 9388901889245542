// The four-sample decision of both builds of the block loop where the two
// tones are nearly equal: magnitudes a few steps of a double apart, where
// comparing the squares is not enough and the roots must be taken.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "ties.h"

namespace {

bool exact(const double s[4])
{
    return std::sqrt(s[2] * s[2] + s[3] * s[3]) - std::sqrt(s[0] * s[0] + s[1] * s[1]) > 0;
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
        ASSERT_EQ(ties_decide4_base(sums), want) << i;
#if defined(CORR_HAVE_AVX)
        if (__builtin_cpu_supports("avx")) {
            ASSERT_EQ(ties_decide4_avx(sums), want) << i;
        }
#endif
    }
    EXPECT_GT(close, 10000);  // the roots were needed, and taken
}

}  // namespace
