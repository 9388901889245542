// SPDX-License-Identifier: GPL-2.0-or-later
// The range-checked number readers: what each takes and refuses, at and
// beyond its limits, and the message for a refused value.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "numarg.h"

namespace {

TEST(Numarg, WholeNumbers)
{
    const struct {
        const char *text;
        long long lo, hi;
        int result;
        long long value;
    } cases[] = {
        {"42", 0, 100, 0, 42},      {"-5", -10, 10, 0, -5},   {"0", 0, 0, 0, 0},
        {"100", 0, 100, 0, 100},    {"101", 0, 100, -1, 0},   {"-1", 0, 100, -1, 0},
        {"", 0, 100, -1, 0},        {" 5", 0, 100, -1, 0},    {"5 ", 0, 100, -1, 0},
        {"5x", 0, 100, -1, 0},      {"0x10", 0, 100, -1, 0},  {"1e2", 0, 1000, -1, 0},
        {"99999999999999999999", 0, INT64_MAX, -1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        long long v = 0;
        EXPECT_EQ(numarg_int(c.text, c.lo, c.hi, &v), c.result);
        if (c.result == 0) {
            EXPECT_EQ(v, c.value);
        }
    }
}

TEST(Numarg, UnsignedNumbersRefuseSignsAndWraps)
{
    // strtoull takes " -1" and 30 digits as 2^64-1; the reader does not.
    const struct {
        const char *text;
        int result;
        uint64_t value;
    } cases[] = {
        {"0", 0, 0},
        {"18446744073709551615", 0, UINT64_MAX},
        {"18446744073709551616", -1, 0},
        {"123456789012345678901234567890", -1, 0},
        {"-1", -1, 0},
        {" -1", -1, 0},
        {"+1", -1, 0},
        {"1.5", -1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        uint64_t v = 7;
        EXPECT_EQ(numarg_uint(c.text, UINT64_MAX, &v), c.result);
        EXPECT_EQ(v, c.result == 0 ? c.value : 7u);
    }
}

TEST(Numarg, RealNumbers)
{
    const struct {
        const char *text;
        double lo, hi;
        int result;
        double value;
    } cases[] = {
        {"0.5", 0, 1, 0, 0.5},     {"1e-3", 0, 1, 0, 0.001}, {"-4", -5, 5, 0, -4},
        {"1.0000001", 0, 1, -1, 0}, {"nan", -1e9, 1e9, -1, 0}, {"inf", 0, 1e308, -1, 0},
        {"", 0, 1, -1, 0},          {" 1", 0, 1, -1, 0},       {"0.5s", 0, 1, -1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        double v = 0;
        EXPECT_EQ(numarg_real(c.text, c.lo, c.hi, &v), c.result);
        if (c.result == 0) {
            EXPECT_DOUBLE_EQ(v, c.value);
        }
    }
}

TEST(Numarg, MessageNamesTheOptionAndRangeAndShowsNoControlBytes)
{
    char msg[200];
    numarg_message(msg, sizeof msg, "--rate", "12\x1b[2J", "4000 to 384000");
    EXPECT_STREQ(msg, "bad value '12?[2J' for --rate: 4000 to 384000");
    const std::string longText(100, '7');
    numarg_message(msg, sizeof msg, "--seed", longText.c_str(), "0 to 18446744073709551615");
    EXPECT_EQ(std::string(msg), "bad value '" + std::string(40, '7') +
                                    "...' for --seed: 0 to 18446744073709551615");
    // A piece of a longer text, NULs and all, as an item of a list is shown.
    char shown[48];
    numarg_shown(shown, sizeof shown, "12\0\x7f" "4,5", 4);
    EXPECT_STREQ(shown, "12??");
}

}  // namespace
