// SPDX-License-Identifier: GPL-2.0-or-later
// The follower's command line: unit lists as users write them, what they
// match, and the message of every kind of bad option or list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "follow_opts.h"

namespace {

// The list as text "P/LO-HI,..." (P "*" for any prefix), or "error: MSG".
std::string list_text(const char *text)
{
    follow_list l;
    char msg[200];
    if (follow_list_parse(text, &l, msg, sizeof msg) != 0)
        return std::string("error: ") + msg;
    std::string s;
    for (int i = 0; i < l.count; i++)
        s += (i ? "," : "") + (l.item[i].prefix < 0 ? std::string("*") : std::to_string(l.item[i].prefix)) +
             "/" + std::to_string(l.item[i].lo) + "-" + std::to_string(l.item[i].hi);
    return s;
}

TEST(FollowList, Forms)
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

TEST(FollowList, TooManyItems)
{
    std::string text = "1";
    for (int i = 2; i <= FOLLOW_LIST_MAX; i++)
        text += "," + std::to_string(i);
    EXPECT_EQ(list_text(text.c_str()).substr(0, 5), "*/1-1");
    EXPECT_EQ(list_text((text + ",99").c_str()), "error: more than 64 items");
}

TEST(FollowList, MatchesCallingOrCalledUnderItsPrefix)
{
    follow_list l;
    char msg[100];
    ASSERT_EQ(follow_list_parse("42/100-199,7,300-300", &l, msg, sizeof msg), 0);
    const struct { unsigned pfix, from, to; int expected; } cases[] = {
        {42, 100, 1, 0}, {42, 1, 199, 0}, {42, 200, 99, -1}, {41, 150, 150, -1},
        {0, 7, 1, 1},    {127, 1, 7, 1},  {5, 300, 8000, 2}, {5, 299, 301, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(follow_list_match(&l, c.pfix, c.from, c.to), c.expected)
            << c.pfix << "/" << c.from << "->" << c.to;
    follow_list none = {};
    EXPECT_EQ(follow_list_match(&none, 1, 1, 1), -1);
}

// The result of a command line: "ok", "help", "version" or "error: MSG".
std::string parse(std::vector<const char *> args, follow_options *o)
{
    std::vector<char *> argv = {const_cast<char *>("mpt1327follow")};
    for (const char *a : args)
        argv.push_back(const_cast<char *>(a));
    argv.push_back(nullptr);
    char msg[200];
    if (follow_opts_parse(int(argv.size()) - 1, argv.data(), o, msg, sizeof msg) != 0)
        return std::string("error: ") + msg;
    return o->show == 1 ? "help" : o->show == 2 ? "version" : "ok";
}

TEST(FollowOptions, Defaults)
{
    follow_options o;
    ASSERT_EQ(parse({}, &o), "ok");
    EXPECT_STREQ(o.device, "default");
    EXPECT_STREQ(o.profile, "pelmora.ini");
    EXPECT_STREQ(o.rigHost, "127.0.0.1");
    EXPECT_STREQ(o.rigPort, "4532");
    EXPECT_EQ(o.maxCall, 120);
    EXPECT_EQ(o.hold, 5);
    EXPECT_FALSE(o.data || o.oneReceiver || o.preempt || o.stereo || o.calls);
    EXPECT_EQ(o.follow.count + o.ignore.count + o.priority.count, 0);
}

TEST(FollowOptions, Values)
{
    follow_options o;
    ASSERT_EQ(parse({"--rig", "[::1]:4575", "--one-receiver", "--data", "--preempt", "--max-call=30",
                     "--hold", "0.5", "--calls", "c.json", "--profile", "p.ini", "--device", "hw:1",
                     "--priority", "1,2", "--ignore", "3", "--follow", "4-5"},
                    &o),
              "ok");
    EXPECT_STREQ(o.rigHost, "::1");
    EXPECT_STREQ(o.rigPort, "4575");
    EXPECT_TRUE(o.data && o.oneReceiver && o.preempt);
    EXPECT_EQ(o.maxCall, 30);
    EXPECT_EQ(o.hold, 0.5);
    EXPECT_STREQ(o.calls, "c.json");
    EXPECT_STREQ(o.profile, "p.ini");
    EXPECT_STREQ(o.device, "hw:1");
    EXPECT_EQ(o.priority.count, 2);
    EXPECT_EQ(o.ignore.count, 1);
    EXPECT_EQ(o.follow.count, 1);
    ASSERT_EQ(parse({"--rig", "scanner.local:4532"}, &o), "ok");
    EXPECT_STREQ(o.rigHost, "scanner.local");
    EXPECT_EQ(parse({"--help", "--bogus"}, &o), "help");
    EXPECT_EQ(parse({"-V"}, &o), "version");
}

TEST(FollowOptions, Refused)
{
    const struct { std::vector<const char *> args; const char *expected; } cases[] = {
        {{"--bogus"}, "error: unknown option --bogus"},
        {{"--a\x1b[2J"}, "error: unknown option --a?[2J"},  // no control byte to the terminal
        {{"stray\x07"}, "error: unexpected argument stray?"},
        {{"--rig"}, "error: --rig needs a value"},
        {{"stray"}, "error: unexpected argument stray"},
        {{"--rig", "4532"},
         "error: bad value '4532' for --rig: HOST:PORT, e.g. 127.0.0.1:4532, port 1 to 65535"},
        {{"--rig", "host:0"},
         "error: bad value 'host:0' for --rig: HOST:PORT, e.g. 127.0.0.1:4532, port 1 to 65535"},
        {{"--rig", ":4532"},
         "error: bad value ':4532' for --rig: HOST:PORT, e.g. 127.0.0.1:4532, port 1 to 65535"},
        {{"--rig", "::1:4532"},
         "error: bad value '::1:4532' for --rig: HOST:PORT, e.g. 127.0.0.1:4532, port 1 to 65535"},
        {{"--max-call", "0"}, "error: bad value '0' for --max-call: seconds, 1 to 86400"},
        {{"--hold", "abc"}, "error: bad value 'abc' for --hold: seconds, 0.5 to 3600"},
        {{"--follow", "1,x"}, "error: --follow: bad item 'x': not an ident, a range or prefix/ident"},
        {{"--ignore", "9000"}, "error: --ignore: bad item '9000': an ident is 1 to 8191"},
        {{"--priority", "200/1"}, "error: --priority: bad item '200/1': a prefix is 0 to 127"},
        {{"--stereo", "--one-receiver"}, "error: --stereo is for two receivers, not --one-receiver"},
    };
    for (const auto &c : cases) {
        follow_options o;
        EXPECT_EQ(parse(c.args, &o), c.expected) << c.args[0];
    }
}

}  // namespace
