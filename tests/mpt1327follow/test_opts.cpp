// SPDX-License-Identifier: GPL-2.0-or-later
// The follower's command line: defaults, every option's value, and the
// message of every kind of bad option or list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "follow_opts.h"

namespace {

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

// A list option given again adds to the list: --follow A --follow B
// follows both, and priorities keep the order given across the options.
TEST(FollowOptions, ListsGivenTwiceCountBoth)
{
    follow_options o;
    ASSERT_EQ(parse({"--follow", "5", "--priority", "20", "--follow", "7/9-10", "--priority", "10,30",
                     "--ignore", "1", "--ignore", "2"},
                    &o),
              "ok");
    EXPECT_EQ(o.follow.count, 2);
    EXPECT_EQ(calls_list_match(&o.follow, 1, 5, 100), 0);
    EXPECT_EQ(calls_list_match(&o.follow, 7, 10, 100), 1);
    ASSERT_EQ(o.priority.count, 3);
    EXPECT_EQ(calls_list_match(&o.priority, 1, 20, 10), 0);  // 20 was given first
    EXPECT_EQ(calls_list_match(&o.priority, 1, 30, 10), 1);
    EXPECT_EQ(calls_list_match(&o.ignore, 1, 2, 100), 1);
    std::string many = "1";
    for (int i = 2; i <= 40; i++)
        many += "," + std::to_string(i);
    EXPECT_EQ(parse({"--ignore", many.c_str(), "--ignore", many.c_str()}, &o),
              "error: --ignore: more than 64 items");
}

TEST(FollowOptions, Refused)
{
    const struct { std::vector<const char *> args; const char *expected; } cases[] = {
        {{"--bogus"}, "error: unknown option --bogus"},
        {{"--a\x1b[2J"}, "error: unknown option --a?[2J"},  // no control byte to the terminal
        {{"stray\x07"}, "error: unexpected argument stray?"},
        {{"--rig"}, "error: --rig needs a value (HOST:PORT, e.g. 127.0.0.1:4532, port 1 to 65535)"},
        {{"--prof", "p.ini"}, "error: unknown option --prof"},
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
