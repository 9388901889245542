// SPDX-License-Identifier: GPL-2.0-or-later
// The option reader: names taken only spelt out, values joined or apart,
// help and version ending the reading, plain arguments taken or refused,
// every refusal's message and the table's limit; then what a program
// prints with it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "child.h"
#include "cmdline.h"
#include "text.h"

namespace {

enum { RATE = CMDLINE_FIRST_ID, RIG, RIG_GQRX, LIST };

const cmdline_option TABLE[] = {
    {"rate", RATE, "1 to 9"},
    {"rig", RIG, "a port"},
    {"rig-gqrx", RIG_GQRX, nullptr},
    {"list", LIST, nullptr},
    {nullptr, 0, nullptr},
};

// What the reader gives for args, one word a result up to where the
// reading stops, then why it stopped: "NAME", "NAME=VALUE", "'ARG'",
// then nothing at the end, "help", "version" or "error: MSG"; " read on"
// when a call after the stop gives more. A value "bad" is refused as a
// program refuses a value.
std::string trace(std::vector<const char *> args, bool plainArgs)
{
    std::vector<char *> argv = {const_cast<char *>("prog")};
    for (const char *a : args)
        argv.push_back(const_cast<char *>(a));
    cmdline c;
    cmdline_begin(&c, int(argv.size()), argv.data(), TABLE, plainArgs);
    std::vector<std::string> words;
    char msg[200];
    while (const int id = cmdline_next(&c, msg, sizeof msg)) {
        if (id == CMDLINE_ARG) {
            words.push_back("'" + std::string(c.value) + "'");
        } else if (c.value && std::string(c.value) == "bad") {
            EXPECT_EQ(cmdline_bad_value(&c, msg, sizeof msg), -1);
            words.push_back(std::string("error: ") + msg);
            break;
        } else {
            words.push_back(std::string(c.option->name) + (c.value ? "=" + std::string(c.value) : ""));
        }
    }
    if (c.failed)
        words.push_back(std::string("error: ") + msg);
    if (c.show)
        words.push_back(c.show == CMDLINE_HELP ? "help" : "version");
    if (cmdline_next(&c, msg, sizeof msg) != CMDLINE_END)
        words.push_back("read on");
    std::string out;
    for (const std::string &w : words)
        out += (out.empty() ? "" : " ") + w;
    return out;
}

TEST(Cmdline, ReadsAndRefuses)
{
    const struct {
        const char *what;
        std::vector<const char *> args;
        bool plainArgs;
        const char *expected;
    } cases[] = {
        {"values joined, apart, empty, and whatever follows",
         {"--rate=5", "--rate", "6", "--rate=", "--rig", "--list"}, false,
         "rate=5 rate=6 rate= rig=--list"},
        {"a name that begins another is itself", {"--rig", "1", "--rig-gqrx"}, false,
         "rig=1 rig-gqrx"},
        {"abbreviation refused", {"--ra", "5"}, false, "error: unknown option --ra"},
        {"abbreviation of a longer name", {"--rig-g"}, false, "error: unknown option --rig-g"},
        {"abbreviation with a value", {"--lis", "--ra=3"}, false, "error: unknown option --lis"},
        {"abbreviation lacking its value", {"--ra"}, false, "error: unknown option --ra"},
        {"abbreviation of help", {"--he"}, false, "error: unknown option --he"},
        {"unknown long option, with its value", {"--list", "--bogus=1"}, false,
         "list error: unknown option --bogus=1"},
        {"unknown short option", {"-x", "--help"}, false, "error: unknown option -x"},
        {"control bytes shown as ?", {"--a\x1b[2J"}, false, "error: unknown option --a?[2J"},
        {"short control byte", {"-\x1b"}, false, "error: unknown option -?"},
        {"value to an option that takes none", {"--list=yes"}, false,
         "error: unknown option --list=yes"},
        {"missing value", {"--list", "--rate"}, false, "list error: --rate needs a value (1 to 9)"},
        {"bad value", {"--rate", "bad"}, false, "error: bad value 'bad' for --rate: 1 to 9"},
        {"help ends the reading", {"--list", "--help", "--bogus", "stray"}, false, "list help"},
        {"short help", {"-h", "--rate"}, false, "help"},
        {"version", {"--version"}, false, "version"},
        {"short version, clustered: the first counts", {"-Vh"}, false, "version"},
        {"help takes no value", {"--help=1"}, false, "error: unknown option --help=1"},
        {"stray argument", {"--list", "stray\x07"}, false, "list error: unexpected argument stray?"},
        {"stray after --", {"--", "--list"}, false, "error: unexpected argument --list"},
        {"plain arguments in order, - and after --",
         {"a", "-", "--list", "--", "--", "-h", "--rate"}, true,
         "'a' '-' list '--' '-h' '--rate'"},
        {"-- last", {"--list", "--"}, true, "list"},
        {"nothing", {}, false, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(trace(c.args, c.plainArgs), c.expected) << c.what;
}

// A table of CMDLINE_MAX_OPTIONS options is read; one more is refused
// before any argument is read.
TEST(Cmdline, TableLimit)
{
    for (const int count : {CMDLINE_MAX_OPTIONS, CMDLINE_MAX_OPTIONS + 1}) {
        std::vector<cmdline_option> table(size_t(count), {"x", CMDLINE_FIRST_ID, nullptr});
        table.push_back({nullptr, 0, nullptr});
        char *argv[] = {const_cast<char *>("prog"), const_cast<char *>("--x")};
        cmdline c;
        cmdline_begin(&c, 2, argv, table.data(), false);
        char msg[200];
        const int id = cmdline_next(&c, msg, sizeof msg);
        if (count == CMDLINE_MAX_OPTIONS) {
            EXPECT_EQ(id, CMDLINE_FIRST_ID);
        } else {
            EXPECT_EQ(id, CMDLINE_END);
            EXPECT_TRUE(c.failed);
            EXPECT_STREQ(msg, "more than 32 options in the table");
        }
    }
}

// A refusal on standard error with the usage line and status 2; help and
// version on standard output, a failed write named with status 1.
TEST(Cmdline, WhatAProgramPrints)
{
    temp_dir dir;
    const struct {
        const char *what;
        std::function<int()> body;
        bool full;  // standard output /dev/full
        int status;
        std::string out, err;
    } cases[] = {
        {"refused", [] { return cmdline_refuse("prog", "unknown option --x", "usage: prog\n"); },
         false, 2, "", "prog: unknown option --x\nusage: prog\n"},
        {"help", [] { return cmdline_print("prog", "usage: prog\n\nMore.\n"); }, false, 0,
         "usage: prog\n\nMore.\n", ""},
        {"version", [] { return cmdline_version("prog"); }, false, 0, "prog " PELMORA_VERSION "\n",
         ""},
        {"help to a full disk", [] { return cmdline_print("prog", "usage: prog\n"); }, true, 1, "",
         "prog: cannot write standard output: No space left on device\n"},
        {"version to a full disk", [] { return cmdline_version("prog"); }, true, 1, "",
         "prog: cannot write standard output: No space left on device\n"},
    };
    for (const auto &c : cases) {
        child_spec s;
        s.body = c.body;
        s.errFile = dir.path + "/err";
        if (c.full)
            s.outFile = "/dev/full";
        child ch = child_start(&s);
        std::string out;
        if (!c.full)
            child_read_rest(&ch, &out);
        EXPECT_EQ(child_wait(&ch), c.status) << c.what;
        EXPECT_EQ(out, c.out) << c.what;
        EXPECT_EQ(slurp(s.errFile), c.err) << c.what;
    }
}

}  // namespace
