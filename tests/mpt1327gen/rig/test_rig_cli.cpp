// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated receiver through the real generator binary: its options,
// a port already taken, its WAV output, and a live run retuned by a client
// while pelmora decodes what it wrote: the control channel, then a call's
// traffic channel with its clear down, then nothing.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "child.h"
#include "loopback.h"
#include "text.h"

namespace {

const char USAGE[] = "usage: mpt1327gen [options] SCENARIO   (mpt1327gen --help for more)\n";

TEST(RigCommandLine, RefusedCombinationsAndValues)
{
    const struct { std::vector<std::string> args; int status; std::string err; } cases[] = {
        {{"--rig", "65536", "demo"}, 2,
         "mpt1327gen: bad value '65536' for --rig: a port, 1 to 65535, or 0 for a free one\n"},
        {{"--rig=-1", "demo"}, 2, "mpt1327gen: bad value '-1' for --rig"},
        {{"--rig-gqrx", "demo"}, 2,
         std::string("mpt1327gen: --rig-gqrx needs --rig\n") + USAGE},
        {{"--profile", "p.ini", "demo"}, 2, "mpt1327gen: --profile needs --rig, --iq or --rtl-tcp\n"},
        {{"--rig", "0", "--list", "demo"}, 2,
         "mpt1327gen: --list sends no audio: it cannot go with --rig\n"},
        {{"--rig", "0", "-"}, 1, "mpt1327gen: standard input: line 2: for needs the call's "
                                 "duration in seconds (more than 0, up to 3600), once\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        temp_dir dir;
        child_spec s;
        s.argv = {GENERATOR_BIN};
        s.argv.insert(s.argv.end(), c.args.begin(), c.args.end());
        s.in = CHILD_PIPE;
        s.input = "sys 1\ngtc voice chan=3 for=0\n";
        s.errFile = dir.path + "/err";
        const child_result r = child_run(&s);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(slurp(s.errFile).compare(0, c.err.size(), c.err), 0) << slurp(s.errFile);
        EXPECT_EQ(r.out, "");
    }
}

// Starts the generator on scenario with args and a free port; fills *port
// from its message on standard error.
child start_rig(const temp_dir &dir, const std::string &scenario,
                const std::vector<std::string> &args, int *port)
{
    dir.write("rig.scn", scenario);
    child_spec s;
    s.argv = {GENERATOR_BIN, "--rig", "0"};
    s.argv.insert(s.argv.end(), args.begin(), args.end());
    s.argv.push_back(dir.path + "/rig.scn");
    s.outFile = dir.path + "/audio";
    s.errFile = dir.path + "/err";
    const child c = child_start(&s);
    const std::string message = "mpt1327gen: receiver on 127.0.0.1:";
    *port = -1;
    for (int i = 0; i < 600; i++) {
        const std::string err = slurp(s.errFile);
        if (err.compare(0, message.size(), message) == 0 && err.back() == '\n') {
            *port = std::stoi(err.substr(message.size()));
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_GT(*port, 0) << slurp(s.errFile);
    return c;
}

// Sends one command line and returns the reply's first line.
std::string rig_command(int port, const std::string &line)
{
    const int fd = loopback_connect(port);
    std::string reply;
    if (fd >= 0 &&
        send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size())) {
        char c;
        while (recv(fd, &c, 1, 0) == 1 && c != '\n')
            reply += c;
    }
    if (fd >= 0)
        close(fd);
    return reply;
}

TEST(RigCommandLine, WavLengthCountedAhead)
{
    // The WAV header's length is that of the run, call included, counted
    // before any sound.
    temp_dir dir;
    int port;
    child c = start_rig(dir, "sys 1\naloha\ngtc voice chan=5 for=0.5\n", {"--wav", "-"}, &port);
    EXPECT_EQ(child_wait(&c), 0);
    const std::string wav = slurp(dir.path + "/audio");
    ASSERT_GT(wav.size(), 44u);
    uint32_t data;
    std::memcpy(&data, wav.data() + 40, 4);
    EXPECT_EQ(data, wav.size() - 44);
    // Two slots, the call's half second and clear down, then the tail.
    EXPECT_GT(data, 10800u * 12 / 10);
}

TEST(RigCommandLine, PortInUse)
{
    // A second receiver on the first one's port: refused before any sound.
    temp_dir dir, other;
    int port;
    child first = start_rig(dir, "sys 1\nrepeat 20 aloha\n", {}, &port);
    ASSERT_GT(port, 0);
    child_spec s;
    s.argv = {GENERATOR_BIN, "--rig", std::to_string(port), "demo"};
    s.errFile = other.path + "/err";
    const child_result r = child_run(&s);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(slurp(s.errFile), "mpt1327gen: cannot listen on 127.0.0.1:" + std::to_string(port) +
                                    ": Address already in use\n");
    EXPECT_EQ(child_wait(&first), 0);
}

TEST(RigCommandLine, RetunedWhilePelmoraDecodes)
{
    // The control channel at start (where the receiver is tuned first),
    // channel 17 from 2.5 s (the call is set up at 1.2 s and lasts 6 s),
    // somewhere else from 9 s; pelmora reads the audio afterwards.
    temp_dir dir;
    const std::string scenario = "sys 0x0509\nrepeat 10 aloha\n"
                                 "repeat 2 gtc voice pfix=32 ident1=1305 ident2=1201 chan=17 for=6\n"
                                 "repeat 95 aloha\n";
    int port;
    child c = start_rig(dir, scenario, {}, &port);
    ASSERT_GT(port, 0);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(rig_command(port, "f\n"), "229000000");
    std::this_thread::sleep_until(t0 + std::chrono::milliseconds(2500));
    EXPECT_EQ(rig_command(port, "F 229212500\n"), "RPRT 0");
    std::this_thread::sleep_until(t0 + std::chrono::milliseconds(9000));
    EXPECT_EQ(rig_command(port, "F 230000000\n"), "RPRT 0");
    EXPECT_EQ(child_wait(&c), 0);

    child_spec p;
    p.argv = {PELMORA_BIN};
    p.dir = dir.path;
    p.in = CHILD_PATH;
    p.input = dir.path + "/audio";
    const child_result r = child_run(&p);
    EXPECT_EQ(r.status, 0);
    const std::string &out = r.out;
    const size_t gtc = out.find("GTC | Call type: VOICE | ( 32) From:1201 To:1305 | Ch: 17");
    const size_t maint = out.find("MAINT");
    const size_t clear = out.find("CLEAR |     Clear down    |    Ch: 17");
    ASSERT_NE(gtc, std::string::npos) << out;
    ASSERT_NE(maint, std::string::npos) << out;
    ASSERT_NE(clear, std::string::npos) << out;
    EXPECT_LT(gtc, maint);
    EXPECT_LT(maint, clear);
    EXPECT_EQ(out.find("ALOHA", maint), std::string::npos) << "control channel heard on channel 17";
    EXPECT_NE(out.find("Control Ch.: 0", clear), std::string::npos) << out.substr(clear);
    EXPECT_EQ(count_of(out, "CLEAR |"), 4);
}

}  // namespace
