// SPDX-License-Identifier: GPL-2.0-or-later
// What the simulated receiver hears, tuned block by block by a schedule
// instead of a client, decoded by the demodulator and the framing machine
// in the test: the control channel as the generator sends it, a call's
// traffic channel (its signalling with the inverted sync, its duration,
// its clear down naming the control channel), nothing elsewhere, and the
// control channel's timeline going on while the receiver is away.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "child.h"
#include "codeword.h"
#include "corr.h"
#include "mpt1327_fields.h"
#include "rigsim.h"
#include "scenario.h"
#include "scenario_text.h"
#include "text.h"
#include "wavout.h"

namespace {

// A codeword the framing machine passed on, and when: the start of the
// block it was completed in, seconds of the simulation.
struct heard_codeword {
    bool system;
    uint16_t code;  // system codeword: its system code
    uint16_t sync;  // system codeword: the sync pattern that ended it
    uint64_t cw;    // address codeword
    double at;
};

std::vector<heard_codeword> heard;
double heardAt;

}  // namespace

void mpt1327_setup() {}

void on_system_codeword(uint16_t code)
{
    heard.push_back({true, code, mpt1327_state.w[3], 0, heardAt});
}

void on_address_codeword(const mpt1327_reg *reg)
{
    heard.push_back({false, 0, 0, codeword_of_reg(reg), heardAt});
}

namespace {

constexpr int64_t CC_HZ = 229000000;      // the default plan's control channel (channel 0)
constexpr int64_t CHAN17_HZ = 229212500;  // channel 17 of the default plan

// The receiver's 8-bit audio for a scenario, tuned to tune(t) from the
// block that starts t seconds in, decoded as it comes (into heard).
std::string listen(const std::string &scenario, const std::function<int64_t(double)> &tune,
                   const char *profile = nullptr, modulator_params mod = modulator_defaults())
{
    FILE *f = fmemopen(const_cast<char *>(scenario.data()), scenario.size(), "r");
    scenario_reader r;
    scenario_open(&r, f);
    scenario_error err;
    const rigsim_params p = {mod, 64, 0.2, profile, false, false};
    EXPECT_EQ(rigsim_start(&p, &r, &err), 0) << err.text;
    heard.clear();
    mpt1327_state = {};
    const fsk_params link = CORR_MPT1327_LINK;
    const bool decode = corr_setup(&link, mod.rate) == 0;  // rates of 4 to 16 samples a bit
    std::string audio;
    std::vector<double> buf;
    std::vector<uint8_t> bytes;
    size_t n;
    int got;
    while ((got = rigsim_block(&r, tune(static_cast<double>(audio.size()) / mod.rate), &buf, &n,
                               &err)) == 1) {
        EXPECT_EQ(buf.size(), n);
        bytes.clear();
        for (double x : buf)
            bytes.push_back(static_cast<uint8_t>(wavout_quantise(x, 8)));
        heardAt = static_cast<double>(audio.size()) / mod.rate;
        if (decode)
            corr_block(bytes.data(), static_cast<int>(bytes.size()));
        audio.append(bytes.begin(), bytes.end());
    }
    EXPECT_EQ(got, 0) << err.text;
    rigsim_stop();
    std::fclose(f);
    return audio;
}

// The address codewords heard, in order.
std::vector<uint64_t> addresses()
{
    std::vector<uint64_t> a;
    for (const heard_codeword &h : heard)
        if (!h.system)
            a.push_back(h.cw);
    return a;
}

int count_heard(uint64_t cw)
{
    int n = 0;
    for (uint64_t a : addresses())
        n += a == cw;
    return n;
}

const std::string CALL = "sys 0x0509\nrepeat 5 aloha\n"
                         "repeat 2 gtc voice pfix=32 ident1=1305 ident2=1201 chan=17 for=4\n"
                         "repeat 40 aloha\n";

TEST(RigSim, ControlChannelAsTheGeneratorSendsIt)
{
    // Tuned to the control channel (or near enough), the receiver hears
    // the generator's own output, which ends after the scenario while the
    // call goes on a while longer.
    modulator_params fm = modulator_defaults();
    fm.fm = true;
    fm.fmCnrDb = 20;
    fm.fmMistuneHz = 300;
    fm.seed = 9;
    modulator_params fast = modulator_defaults();
    fast.rate = 44100;
    fast.clockPpm = 150;
    const struct { const char *name; std::vector<std::string> args; modulator_params mod; } cases[] = {
        {"defaults", {}, modulator_defaults()},
        {"fm", {"--fm", "20,300", "--seed", "9"}, fm},
        {"fractional samples a bit", {"--rate", "44100", "--clock", "150"}, fast},
    };
    const std::string scenario = "sys 0x0509\nrepeat 5 aloha\n"
                                 "gtc voice pfix=32 ident1=1305 ident2=1201 chan=17 for=10\n"
                                 "repeat 10 aloha\nsilence 0.5\ncorrupt sysflip=3 aloha\n"
                                 "repeat 3 aloha\n";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sent = generate(scenario, c.args);
        const std::string audio = listen(scenario, [](double) { return CC_HZ + 900; }, nullptr, c.mod);
        ASSERT_GT(audio.size(), sent.size());
        EXPECT_TRUE(audio.compare(0, sent.size(), sent) == 0);
    }
}

TEST(RigSim, TrafficChannelOfACall)
{
    // Tuned to the call's channel from the start: nothing of the control
    // channel, the call's signalling under the inverted sync from its
    // key-up, every 1.5 s, and its clear down naming the control channel,
    // the channel of CC in the plan (the nearest one when CC is off the
    // grid).
    temp_dir dir;
    dir.write("on-grid.ini", "[0x0509]\nBASE=1690000\nOFFSET=1\nSTEP=125\nCC=1691250\n");
    dir.write("off-grid.ini", "[0x0509]\nBASE=1690000\nOFFSET=1\nSTEP=125\nCC=1691300\n");
    const struct { const char *profile; int64_t hz; unsigned cont; } cases[] = {
        {nullptr, CHAN17_HZ, 0},
        {"on-grid.ini", 169200000, 11},
        {"off-grid.ini", 169200000 + 700, 11},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.profile ? c.profile : "no profile");
        const std::string profile = c.profile ? dir.path + "/" + c.profile : "";
        const int64_t hz = c.hz;
        listen(CALL, [hz](double) { return hz; }, c.profile ? profile.c_str() : nullptr);
        const uint64_t maint = codeword_misc(32, 1305, 1, 17);
        const uint64_t clear = codeword_cleardown(17, c.cont);
        std::vector<uint64_t> expected = {maint, maint, maint, clear, clear, clear, clear};
        EXPECT_EQ(addresses(), expected);
        ASSERT_FALSE(heard.empty());
        for (const heard_codeword &h : heard) {
            if (h.system) {
                EXPECT_EQ(h.code, 0x0509);
                EXPECT_EQ(h.sync, MPT1327_SYNC_INV);
            }
        }
        // Key-up at the end of the first go to channel, the sixth slot;
        // its preamble, then the first system codeword.
        EXPECT_NEAR(heard.front().at, (64 + 6 * 128 + 64 + 64) / 1200.0, 0.05);
    }
}

TEST(RigSim, HowLongACallLasts)
{
    // The signalling slots heard tell how long a call lasted (one at
    // 0, 1.5, 3, ... s): its for= duration from the go to channel, 10 s
    // without, less when the control channel clears the channel down,
    // not longer for a go to channel repeated; a new call on the channel
    // once the first has cleared down.
    const std::string head = "sys 0x0509\nrepeat 5 aloha\n";
    const std::string gtc = "gtc voice pfix=32 ident1=1305 ident2=1201 chan=17";
    const struct { const char *name; std::string body; int maints, clears; } cases[] = {
        {"for=4", gtc + " for=4\nrepeat 40 aloha\n", 3, 4},
        {"for=0.5", gtc + " for=0.5\nrepeat 40 aloha\n", 1, 4},
        {"default", gtc + "\nrepeat 40 aloha\n", 7, 4},
        {"cleared down on the control channel",
         gtc + " for=8\nrepeat 20 aloha\ncleardown chan=17 cont=12\nrepeat 40 aloha\n", 2, 4},
        {"a clear down of another channel", gtc + " for=4\ncleardown chan=18\nrepeat 40 aloha\n", 3, 4},
        {"repeated", gtc + " for=4\nrepeat 10 aloha\n" + gtc + " for=20\nrepeat 40 aloha\n", 3, 4},
        {"a second call", gtc + " for=2\nrepeat 40 aloha\n" + gtc + " for=2\nrepeat 40 aloha\n", 4, 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        listen(head + c.body, [](double) { return CHAN17_HZ; });
        EXPECT_EQ(count_heard(codeword_misc(32, 1305, 1, 17)), c.maints);
        EXPECT_EQ(count_heard(codeword_cleardown(17, 0)), c.clears);
        EXPECT_EQ(addresses().size(), static_cast<size_t>(c.maints + c.clears));
    }
}

TEST(RigSim, NothingDecodesElsewhere)
{
    // Off every carrier (the control channel, the call, and near both
    // beyond the receiver's 1 kHz), the receiver hears the loud noise of
    // an FM receiver without a signal, and nothing decodes.
    for (int64_t hz : {int64_t{230000000}, CC_HZ + 1500, CHAN17_HZ - 1500, int64_t{0}}) {
        SCOPED_TRACE(hz);
        const std::string audio = listen(CALL, [hz](double) { return hz; });
        EXPECT_TRUE(heard.empty());
        double power = 0;
        for (unsigned char b : audio)
            power += (b - 128.0) * (b - 128.0) / (128.0 * 128.0);
        EXPECT_GT(power / static_cast<double>(audio.size()), 0.1);
    }
}

TEST(RigSim, ControlChannelGoesOnWhileAway)
{
    // Tuned away for a while, the receiver misses what the control channel
    // sends meanwhile and hears it again on its return as it is then sent,
    // not where it left.
    std::string scenario = "sys 0x0509\n";
    for (unsigned i = 1; i <= 60; i++)  // 6.4 s of numbered alohas
        scenario += "aloha param=" + std::to_string(i) + "\n";
    listen(scenario, [](double t) { return t >= 2 && t < 4 ? CC_HZ + 12500 : CC_HZ; });
    std::vector<unsigned> params;
    for (uint64_t cw : addresses())
        params.push_back(static_cast<unsigned>(cw >> 16) & 0x3FFFF);
    // Slot i ends at (64 + 128 i) / 1200 s.
    ASSERT_FALSE(params.empty());
    EXPECT_EQ(params.front(), 1u);
    EXPECT_EQ(params.back(), 60u);
    for (size_t i = 1; i < params.size(); i++)
        if (params[i] != params[i - 1] + 1) {
            EXPECT_LE(params[i - 1], 18u);  // the last one whole before 2 s
            EXPECT_GE(params[i], 38u);      // the first one begun from 4 s
            EXPECT_LE(params[i], 40u);
        }
    EXPECT_LE(params.size(), 60u - 19u);
}

TEST(RigSim, NetworkChangeMovesTheControlChannel)
{
    // With a profile, the control channel is the CC of the current
    // system's section: after the scenario's network change, the old one
    // is silent and the new one heard.
    temp_dir dir;
    dir.write("nets.ini", "[0x0509]\nCC=1691250\n[0x19a9]\nCC=1692500\n");
    const std::string path = dir.path + "/nets.ini";
    const std::string scenario = "sys 0x0509\nrepeat 10 aloha\nsys 0x19A9\nrepeat 10 aloha\n";
    for (int64_t hz : {int64_t{169125000}, int64_t{169250000}}) {
        SCOPED_TRACE(hz);
        listen(scenario, [hz](double) { return hz; }, path.c_str());
        ASSERT_FALSE(heard.empty());
        for (const heard_codeword &h : heard) {
            if (h.system) {
                EXPECT_EQ(h.code, hz == 169125000 ? 0x0509 : 0x19A9);
            }
        }
        EXPECT_GE(addresses().size(), 9u);
    }
}

TEST(RigSim, CallDurationInTheScenario)
{
    // for= belongs to gtc alone, once, more than 0 and at most an hour; it
    // changes no codeword.
    const struct { const char *line; int ok; double seconds; } cases[] = {
        {"gtc voice chan=17 for=8", 1, 8},
        {"gtc data for=0.25 chan=17", 1, 0.25},
        {"gtc voice chan=17", 1, 0},
        {"gtc voice chan=17 for=3600", 1, 3600},
        {"gtc voice chan=17 for=0", 0, 0},
        {"gtc voice chan=17 for=3600.5", 0, 0},
        {"gtc voice chan=17 for=-1", 0, 0},
        {"gtc voice chan=17 for=", 0, 0},
        {"gtc voice chan=17 for=2 for=3", 0, 0},
        {"aloha for=2", 0, 0},
        {"cleardown chan=17 for=2", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<scenario_event> events;
        scenario_error err;
        const int r = scenario_text_parse(std::string("sys 1\n") + c.line + "\n", &events, &err);
        EXPECT_EQ(r, c.ok ? 0 : -1);
        if (!c.ok)
            continue;
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].seconds, c.seconds);
        EXPECT_EQ(events[0].addr, codeword_gtc(0, 0, 0, 17, c.line[4] == 'd'));
    }
}

TEST(RigSim, DurationsChangeNothingWithoutTheReceiver)
{
    // Without --rig the generator writes the same audio and lists the same
    // codewords whether its go to channels have durations or not.
    const std::string with = "sys 0x0509\nrepeat 3 aloha\n"
                             "repeat 2 gtc data pfix=32 ident1=2044 ident2=1410 chan=23 for=6.5\n"
                             "repeat 3 aloha\n";
    const std::string without = "sys 0x0509\nrepeat 3 aloha\n"
                                "repeat 2 gtc data pfix=32 ident1=2044 ident2=1410 chan=23\n"
                                "repeat 3 aloha\n";
    for (const std::vector<std::string> &args : {std::vector<std::string>{},
                                                 std::vector<std::string>{"--list"},
                                                 std::vector<std::string>{"--wav", "-", "--fm", "30,0"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        EXPECT_EQ(generate(with, args), generate(without, args));
    }
    // So the built-in demo, whose calls have durations, sends what it sent
    // before they were written: its text without them.
    child_spec s;
    s.argv = {GENERATOR_BIN, "--show-demo"};
    std::string demo = child_run(&s).out;
    ASSERT_NE(demo.find(" for="), std::string::npos);
    for (size_t at; (at = demo.find(" for=")) != std::string::npos;)
        demo.erase(at, demo.find_first_of(" \n", at + 1) - at);
    s.argv = {GENERATOR_BIN, "demo"};
    EXPECT_TRUE(child_run(&s).out == generate(demo));
}

}  // namespace
