// SPDX-License-Identifier: GPL-2.0-or-later
// Unit lists as users write them, what they match, and the message of
// every kind of bad item.
#include <gtest/gtest.h>

#include <string>

#include "calls_list.h"

namespace {

// The list as text "P/LO-HI,..." (P "*" for any prefix), or "error: MSG".
std::string list_text(const char *text)
{
    calls_list l = {};
    char msg[200];
    if (calls_list_parse(text, &l, msg, sizeof msg) != 0)
        return std::string("error: ") + msg;
    std::string s;
    for (int i = 0; i < l.count; i++)
        s += (i ? "," : "") + (l.item[i].prefix < 0 ? std::string("*") : std::to_string(l.item[i].prefix)) +
             "/" + std::to_string(l.item[i].lo) + "-" + std::to_string(l.item[i].hi);
    return s;
}

TEST(CallsList, Forms)
{
    const struct { const char *text, *expected; } cases[] = {
        {"1234", "*/1234-1234"},
        {"1200-1299", "*/1200-1299"},
        {"42/1234", "42/1234-1234"},
        {"42/1200-1299", "42/1200-1299"},
        {"1,0/2,127/8191,5-5", "*/1-1,0/2-2,127/8191-8191,*/5-5"},
        {"", "error: bad item '': an empty item"},
        {"1,,2", "error: bad item '': an empty item"},
        {"1,", "error: bad item '': an empty item"},
        {"0", "error: bad item '0': an ident is 1 to 8191"},
        {"8192", "error: bad item '8192': an ident is 1 to 8191"},
        {"128/5", "error: bad item '128/5': a prefix is 0 to 127"},
        {"20-10", "error: bad item '20-10': a range runs from low to high"},
        {"12a", "error: bad item '12a': not an ident, a range or prefix/ident"},
        {" 12", "error: bad item ' 12': not an ident, a range or prefix/ident"},
        {"-5", "error: bad item '-5': not an ident, a range or prefix/ident"},
        {"1/2/3", "error: bad item '1/2/3': not an ident, a range or prefix/ident"},
        {"1-2-3", "error: bad item '1-2-3': not an ident, a range or prefix/ident"},
        {"00000001", "error: bad item '00000001': not an ident, a range or prefix/ident"},
        {"1\n2", "error: bad item '1?2': not an ident, a range or prefix/ident"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(list_text(c.text), c.expected) << "list '" << c.text << "'";
}

TEST(CallsList, TooManyItems)
{
    std::string text = "1";
    for (int i = 2; i <= CALLS_LIST_MAX; i++)
        text += "," + std::to_string(i);
    EXPECT_EQ(list_text(text.c_str()).substr(0, 5), "*/1-1");
    EXPECT_EQ(list_text((text + ",99").c_str()), "error: more than 64 items");
}

TEST(CallsList, MatchesCallingOrCalledUnderItsPrefix)
{
    calls_list l = {};
    char msg[100];
    ASSERT_EQ(calls_list_parse("42/100-199,7,300-300", &l, msg, sizeof msg), 0);
    const struct { unsigned pfix, from, to; int expected; } cases[] = {
        {42, 100, 1, 0}, {42, 1, 199, 0}, {42, 200, 99, -1}, {41, 150, 150, -1},
        {0, 7, 1, 1},    {127, 1, 7, 1},  {5, 300, 8000, 2}, {5, 299, 301, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(calls_list_match(&l, c.pfix, c.from, c.to), c.expected)
            << c.pfix << "/" << c.from << "->" << c.to;
    calls_list none = {};
    EXPECT_EQ(calls_list_match(&none, 1, 1, 1), -1);
}

}  // namespace
