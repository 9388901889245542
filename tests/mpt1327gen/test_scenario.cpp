// SPDX-License-Identifier: GPL-2.0-or-later
// The scenario text of the signal generator: the codewords that good lines
// give, the line and reason that bad lines are refused with, the structure
// of slots, repeats, silences and corrupted codewords, the bounds of a
// line (its length, binary data) through the streaming reader, and the demo.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "codeword.h"
#include "scenario.h"
#include "scenario_text.h"

namespace {

// Always gives 16 lowercase digits, padded with leading zeros. The tests compare codewords as
// these strings so that a mismatch prints in hexadecimal, and splice them into raw lines, which
// are refused unless they hold exactly 16 digits.
std::string hex(uint64_t cw)
{
    // Room for 16 digits and the terminating NUL.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(cw));
    return buf;
}

// Parses text that must be accepted. A refusal is recorded with its line and reason but does not
// stop the caller, because a fatal ASSERT cannot be used in a function that returns a value.
// Callers that index the result therefore check its size with ASSERT_EQ first.
std::vector<scenario_event> parse_ok(const std::string &text)
{
    std::vector<scenario_event> events;
    scenario_error err = {};
    EXPECT_EQ(scenario_text_parse(text, &events, &err), 0)
        << "line " << err.line << ": " << err.text;
    return events;
}

// Each line is parsed on its own and compared with a codeword made directly by the builder
// functions. Fields left out of a line are expected as 0, and several cases use the largest value
// a field holds, such as pfix=127, ident1=8191 and param=0x3ffff.
TEST(Scenario, AddressLinesGiveTheBuildersCodewords)
{
    // A raw line must pass the frame check, so its digits come from a builder rather than being
    // written by hand.
    const uint64_t rawGtc = codeword_gtc(5, 6, 7, 8, true);
    const struct { std::string line; const char *name; uint64_t cw; } cases[] = {
        {"aloha", "aloha", codeword_message(0, 0, 0, 0, 0, 0)},
        {"aloha pfix=127 ident1=8191 func=7 param=0x3ffff", "aloha",
         codeword_message(127, 8191, 0, 0, 7, 0x3FFFF)},
        {"ack func=5 pfix=32 ident1=1 ident2=1888", "ack", codeword_ack(32, 1, 1888, 5)},
        {"ack ident2=8191 func=0", "ack", codeword_ack(0, 0, 8191, 0)},
        {"req pfix=0x20 ident1=1305", "req", codeword_message(32, 1305, 0, 2, 0, 0)},
        {"misc func=3 chan=1023 pfix=1", "misc", codeword_misc(1, 0, 3, 1023)},
        {"misc func=1 ident1=9 chan=17", "misc", codeword_misc(0, 9, 1, 17)},
        {"single pfix=1 ident1=2 func=2 param=4", "single", codeword_message(1, 2, 1, 0, 2, 4)},
        {"shortdata param=0x1A2b3", "shortdata", codeword_message(0, 0, 1, 1, 0, 0x1A2B3)},
        {"cleardown chan=256 cont=12", "cleardown", codeword_cleardown(256, 12)},
        {"cleardown chan=1 cont=2 cat=0 type=3 func=1", "cleardown",
         codeword_cleardown(1, 2, 0, 3, 1)},
        {"gtc voice pfix=32 ident1=1305 ident2=1201 chan=17", "gtc",
         codeword_gtc(32, 1305, 1201, 17, false)},
        {"gtc data chan=1023 ident2=8191", "gtc", codeword_gtc(0, 0, 8191, 1023, true)},
        {"raw " + hex(rawGtc), "raw", rawGtc},
        {"raw 0X" + hex(rawGtc), "raw", rawGtc},
        {" \tack   func=2\t # the rest is a comment: bogus", "ack", codeword_ack(0, 0, 0, 2)},
    };
    // A sys line without sync= is expected to give MPT1327_SYNC.
    const uint64_t sys = codeword_system(0x0509, MPT1327_SYNC);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        const auto ev = parse_ok("sys 0x0509\n" + c.line + "\n");
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(ev[0].kind, SCENARIO_SLOT);
        EXPECT_EQ(ev[0].line, 2);
        EXPECT_STREQ(ev[0].name, c.name);
        EXPECT_EQ(hex(ev[0].sys), hex(sys));
        EXPECT_EQ(hex(ev[0].addr), hex(c.cw));
        EXPECT_FALSE(ev[0].sysBad || ev[0].addrBad);
        EXPECT_TRUE(scenario_verifies(ev[0].addr));
    }
}

TEST(Scenario, SysLineSetsTheSystemCodewordOfTheSlotsThatFollow)
{
    const auto ev = parse_ok("sys 1289\naloha\n\nsys 0x19A9 sync=3b28\nreq\nack\n"
                             "sys 0x7fff sync=0xC4D7\naloha");
    const uint64_t want[] = {codeword_system(0x0509, MPT1327_SYNC),
                             codeword_system(0x19A9, MPT1327_SYNC_INV),
                             codeword_system(0x19A9, MPT1327_SYNC_INV),
                             codeword_system(0x7FFF, MPT1327_SYNC)};
    const int lines[] = {2, 5, 6, 8};
    ASSERT_EQ(ev.size(), 4u);
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(hex(ev[i].sys), hex(want[i])) << i;
        EXPECT_EQ(ev[i].line, lines[i]) << i;
        EXPECT_TRUE(scenario_verifies(ev[i].sys)) << i;
    }
}

TEST(Scenario, RepeatSilenceAndCorrupt)
{
    // The five lines after sys give 3 + 1 + 2 + 1 + 2 = 9 events, in the order of the text: slots
    // 0 to 2, silences 3 to 5, corrupted slots 6 to 8.
    const auto ev = parse_ok("sys 7\n"
                             "repeat 3 ack func=1\n"
                             "silence 0.25\n"
                             "repeat 2 silence .5\n"
                             "corrupt flip=0,63 sysflip=5 aloha\n"
                             "repeat 2 corrupt sysflip=50 gtc data chan=3\n");
    ASSERT_EQ(ev.size(), 9u);
    const uint64_t sys = codeword_system(7, MPT1327_SYNC);
    // Every copy made by repeat carries the number of the line it was written on.
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(ev[i].kind, SCENARIO_SLOT);
        EXPECT_EQ(ev[i].line, 2);
        EXPECT_EQ(hex(ev[i].addr), hex(codeword_ack(0, 0, 0, 1)));
    }
    // The single silence, then the two repeats of .5, a duration written without a leading zero.
    const double seconds[] = {0.25, 0.5, 0.5};
    for (int i = 3; i < 6; i++) {
        EXPECT_EQ(ev[i].kind, SCENARIO_SILENCE);
        EXPECT_DOUBLE_EQ(ev[i].seconds, seconds[i - 3]);
    }
    // Bit 0 is the first sent, held in bit 63 of the value.
    EXPECT_EQ(hex(ev[6].addr), hex(codeword_message(0, 0, 0, 0, 0, 0) ^ 0x8000000000000001));
    // Sent bit n sits at value bit 63 - n, so sysflip=5 changes bit 58.
    EXPECT_EQ(hex(ev[6].sys), hex(sys ^ (uint64_t{1} << 58)));
    EXPECT_TRUE(ev[6].sysBad && ev[6].addrBad);
    EXPECT_STREQ(ev[6].name, "aloha");
    // Both repeats carry the same corruption, sent bit 50 being value bit 13. With no flip= given,
    // the address codeword stays intact and only sysBad is set.
    for (int i = 7; i < 9; i++) {
        EXPECT_EQ(hex(ev[i].sys), hex(sys ^ (uint64_t{1} << 13)));
        EXPECT_EQ(hex(ev[i].addr), hex(codeword_gtc(0, 0, 0, 3, true)));
        EXPECT_TRUE(ev[i].sysBad);
        EXPECT_FALSE(ev[i].addrBad);
    }
    for (int i = 6; i < 9; i++)
        EXPECT_FALSE(scenario_verifies(ev[i].sys));
    EXPECT_FALSE(scenario_verifies(ev[6].addr));
}

// Bits whose flipping leaves a valid codeword: a nonzero word of the code.
std::string valid_flip_list()
{
    // The difference of two sealed words cancels any constant part of the check bits, so flipping
    // exactly these bits turns one valid codeword into another. Such damage could not be detected
    // by the frame check, which is why the parser refuses it.
    const uint64_t mask = codeword_seal(uint64_t{1} << 40) ^ codeword_seal(0);
    std::string list;
    // Turns value bits into the sent order that flip= uses: value bit 63 is listed as 0, and value
    // bit 40 as 23.
    for (int b = 0; b < 64; b++)
        if (mask >> (63 - b) & 1)
            list += (list.empty() ? "" : ",") + std::to_string(b);
    return list;
}

TEST(Scenario, BadLinesAreRefusedWithTheirLineAndReason)
{
    // The reason is only a part of the message, so it may stop short of the full wording. Blank
    // and comment lines count towards the line number. Many numbers are the first ones out of
    // range: 8192 for 13 bits, or 0x40000, reported in decimal as 262144, for 18 bits.
    const struct { std::string text; int line; const char *reason; } cases[] = {
        {"sys 1\nalhoa", 2, "unknown message 'alhoa'"},
        {"# header\n\naloha", 3, "aloha before the first sys line"},
        {"sys", 1, "sys needs a system code"},
        {"sys 12z", 1, "malformed number '12z' for the system code"},
        {"sys 0x8000", 1, "system code 32768 does not fit in 15 bits"},
        {"sys 1 sync=1234", 1, "sync must be c4d7 or 3b28, not '1234'"},
        {"sys 1 tail=3", 1, "unexpected 'tail=3' in sys"},
        {"sys 1\n\nack func=8", 3, "func=8 does not fit in 3 bits (0..7)"},
        {"sys 1\nack pfix=128", 2, "pfix=128 does not fit in 7 bits (0..127)"},
        {"sys 1\nmisc chan=1024", 2, "chan=1024 does not fit in 10 bits"},
        {"sys 1\ngtc voice ident1=8192", 2, "ident1=8192 does not fit in 13 bits"},
        {"sys 1\naloha param=0x40000", 2, "param=262144 does not fit in 18 bits"},
        {"sys 1\ncleardown type=4", 2, "type=4 does not fit in 2 bits"},
        {"sys 1\nack ident1=0x", 2, "malformed number '0x' for ident1"},
        {"sys 1\nack ident1=-3", 2, "malformed number '-3' for ident1"},
        {"sys 1\nack ident1=99999999999", 2, "malformed number '99999999999'"},
        {"sys 1\nack chan=3", 2, "'chan' is not a field of ack"},
        {"sys 1\naloha ident2=3", 2, "'ident2' is not a field of aloha"},
        {"sys 1\nack func=1 func=2", 2, "func given twice"},
        {"sys 1\naloha extra", 2, "unexpected 'extra' in aloha"},
        {"sys 1\ngtc chan=3", 2, "gtc needs voice or data"},
        {"sys 1\nraw 123", 2, "raw needs a codeword of 16 hexadecimal digits"},
        {"sys 1\nraw 00000000000000g0", 2, "raw needs a codeword of 16 hexadecimal digits"},
        {"sys 1\nraw 0000000000000000", 2, "fails the frame check"},
        {"sys 1\nraw " + hex(codeword_ack(1, 2, 3, 4)) + " x", 2, "unexpected 'x'"},
        {"sys 1\nrepeat 0 aloha", 2, "repeat needs a count of 1 to 100000"},
        {"sys 1\nrepeat 100001 aloha", 2, "repeat needs a count"},
        {"sys 1\nrepeat 3", 2, "repeat needs a count"},
        {"sys 1\nrepeat 2 sys 3", 2, "repeat cannot repeat a sys line"},
        {"sys 1\nsilence", 2, "silence needs its duration in seconds"},
        {"sys 1\nsilence -1", 2, "silence needs its duration"},
        {"sys 1\nsilence 1s", 2, "silence needs its duration"},
        {"sys 1\nsilence 1.2.3", 2, "silence needs its duration"},
        {"sys 1\nsilence 3601", 2, "silence needs its duration"},
        {"sys 1\nsilence 1 2", 2, "unexpected '2' after silence"},
        {"sys 1\ncorrupt aloha", 2, "corrupt needs flip= or sysflip="},
        {"sys 1\ncorrupt flip=3", 2, "corrupt needs the address message"},
        {"sys 1\ncorrupt flip=64 aloha", 2, "flip bit 64 is not a codeword bit (0..63)"},
        {"sys 1\ncorrupt sysflip=3,x aloha", 2, "malformed bit number 'x' in sysflip"},
        {"sys 1\ncorrupt flip=3,3 aloha", 2, "flip names bit 3 twice"},
        {"sys 1\ncorrupt flip=3 flip=4 aloha", 2, "flip given twice"},
        {"sys 1\ncorrupt bits=3 aloha", 2, "'bits' is not an option of corrupt"},
        {"sys 1\ncorrupt flip=2 bogus", 2, "unknown message 'bogus'"},
        {"sys 1\ncorrupt flip=" + valid_flip_list() + " aloha", 2,
         "the flipped bits leave a valid codeword"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<scenario_event> events;
        scenario_error err = {};
        EXPECT_EQ(scenario_text_parse(c.text, &events, &err), -1);
        EXPECT_EQ(err.line, c.line);
        EXPECT_NE(std::string(err.text).find(c.reason), std::string::npos) << err.text;
    }
}

TEST(ScenarioReader, LongLinesAndBinaryDataAreRefusedWithTheirLine)
{
    // Exactly SCENARIO_MAX_LINE bytes, the newline not counted: five letters and the rest trailing
    // spaces, which are ignored. One more space makes the line too long.
    const std::string longest = "aloha" + std::string(SCENARIO_MAX_LINE - 5, ' ');
    // Texts with a NUL inside are built with an explicit length, since a string made from a plain
    // literal would end at that byte.
    const struct {
        const char *what;
        std::string bytes;
        size_t events;       // given before the end or the refusal
        int line;            // 0: read to the end
        const char *reason;  // what the message holds
    } cases[] = {
        {"longest line", "sys 1\n" + longest + "\naloha", 2, 0, ""},
        {"longest line, carriage return and tab", "sys 1\r\naloha\t\r\n" + longest, 2, 0, ""},
        {"a byte too long", "sys 1\n" + longest + " \naloha\n", 0, 2,
         "line longer than 4096 bytes"},
        {"long comment", "sys 1\naloha\n#" + std::string(100000, 'x') + "\naloha\n", 1, 3,
         "line longer than 4096 bytes"},
        {"NUL at a line start", std::string("sys 0x509\n\0repeat 100 aloha\n", 27), 0, 2,
         "byte 0x00 in column 1: a scenario is text, not binary data"},
        {"NUL in a word", std::string("sys 1\naloha\nal\0ha\n", 19), 1, 3,
         "byte 0x00 in column 3"},
        {"escape in a comment", "sys 1\naloha # \x1b[2J\n", 0, 2, "byte 0x1b in column 9"},
        {"delete", "sys 1\naloha\x7f\n", 0, 2, "byte 0x7f in column 6"},
        {"form feed", "\fsys 1\n", 0, 1, "byte 0x0c in column 1"},
        {"bytes above ASCII quoted as hex", "sys 1\n\xc2\x9b" "2J\n", 0, 2,
         "unknown message '\\xc2\\x9b2J'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<scenario_event> events;
        scenario_error err = {};
        EXPECT_EQ(scenario_text_parse(c.bytes, &events, &err), c.line ? -1 : 0) << err.text;
        EXPECT_EQ(events.size(), c.events);
        if (c.line == 0)
            continue;
        EXPECT_EQ(err.line, c.line);
        EXPECT_NE(std::string(err.text).find(c.reason), std::string::npos) << err.text;
        // A message may quote bytes of the input, so it must itself be printable ASCII. Bytes
        // above 0x7F fail this test whether char is signed, when they are negative, or unsigned.
        for (const char *p = err.text; *p; p++)
            EXPECT_TRUE(*p >= 0x20 && *p < 0x7F) << "byte " << int(*p) << " in " << err.text;
    }
}

// Checks the demo as a whole by walking its events once, adding up the air time and collecting the
// names, system codewords and function values seen, then comparing these with what the demo must
// cover.
TEST(Scenario, DemoIsABusyControlChannelOfTwoNetworks)
{
    const auto ev = parse_ok(scenario_demo());
    double seconds = 0;
    std::set<std::string> names;
    std::set<uint64_t> systems;
    std::set<unsigned> ackFuncs, miscFuncs;
    bool voice = false, data = false;
    for (const scenario_event &e : ev) {
        if (e.kind == SCENARIO_SILENCE) {
            seconds += e.seconds;
            continue;
        }
        // A slot is two 64-bit codewords, 128 bits at 1200 bit/s, or about 0.107 s. The limits of
        // 120 and 300 s thus allow 1125 to 2812 slots when there is no silence.
        seconds += 128 / 1200.0;
        names.insert(e.name);
        systems.insert(e.sys);
        EXPECT_TRUE(scenario_verifies(e.sys) && scenario_verifies(e.addr)) << e.line;
        EXPECT_FALSE(e.sysBad || e.addrBad) << e.line;
        // Sent bit 29, the lowest of the three, is value bit 63 - 29 = 34.
        const unsigned func = static_cast<unsigned>(e.addr >> 34) & 7;  // bits 27-29
        if (std::string(e.name) == "ack")
            ackFuncs.insert(func);
        if (std::string(e.name) == "misc")
            miscFuncs.insert(func);
        // Sent bit 22 is value bit 41. The conditional yields one of the two variables itself, so
        // the assignment sets data when the bit is 1 and voice when it is 0.
        if (std::string(e.name) == "gtc")
            (e.addr >> 41 & 1 ? data : voice) = true;  // bit 22
    }
    EXPECT_GE(seconds, 120.0);
    EXPECT_LE(seconds, 300.0);
    // Equality of the sets also rules out a third system codeword.
    EXPECT_EQ(systems, (std::set<uint64_t>{codeword_system(0x0509, MPT1327_SYNC),
                                           codeword_system(0x19A9, MPT1327_SYNC_INV)}));
    EXPECT_EQ(names, (std::set<std::string>{"aloha", "ack", "req", "misc", "single",
                                            "shortdata", "cleardown", "gtc"}));
    EXPECT_EQ(ackFuncs, (std::set<unsigned>{0, 1, 2, 3, 4, 5, 6, 7}));
    // Only these two misc functions are required; others may appear, unlike the ack functions,
    // where all eight values must.
    EXPECT_TRUE(miscFuncs.count(1) && miscFuncs.count(3));
    EXPECT_TRUE(voice && data);
}

}  // namespace
