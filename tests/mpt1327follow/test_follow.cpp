// SPDX-License-Identifier: GPL-2.0-or-later
// The follower end to end: the generator's sound through a pipe at twice
// the pace of a live channel, hamlib's rigctld (dummy rig) as the
// independent receiver, whose log and a second client reading "f" tell
// which frequencies came in which order; the calls log read back with jq,
// field by field; with the receiver slow, silent, refusing, refusing
// frequencies, restarted, hanging up or answering garbage, the same calls
// decoded and followed only when confirmed; one-receiver mode leaving the
// control channel and coming back on a clear-down, on silence, on
// --max-call and at the stop; a file read faster than real time, the
// profile edited, a preempted call, the network's move message, lines
// within 80 columns.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child.h"
#include "loopback.h"
#include "rig_server.h"
#include "text.h"

namespace {

const char PROFILE[] =
    "[0xffff]\nBASE=1698000\nOFFSET=2\nSTEP=125\nCC=1698125\n"
    "[0x0509]\nNAME=\"Harbour \"north\"\"\nBASE=1698000\nOFFSET=2\nSTEP=125\nCC=1698125\n"
    "FIRST=1\nLAST=30\n";

constexpr int RATE = 10800;

// Hamlib's rigctld with its dummy rig on a free port, logging every
// command with a time stamp to its log file.
struct rigctld {
    child c;
    int port;
    std::string log;
};

// true once something listens on port (any address), as /proc/net/tcp
// shows it: seen without connecting, for rigctld may drop a connection
// opened while it still closes another (see ask).
bool port_listens(int port)
{
    char listening[40];
    std::snprintf(listening, sizeof listening, ":%04X 00000000:0000 0A ", unsigned(port));
    return slurp("/proc/net/tcp").find(listening) != std::string::npos;
}

void rigctld_start(rigctld *r, const std::string &log, int port, bool vfoMode = false)
{
    r->port = port;
    r->log = log;
    child_spec s;
    s.argv = {"rigctld", "-m", "1", "-T", "127.0.0.1", "-t", std::to_string(port), "-vvvv", "-Z"};
    if (vfoMode)
        s.argv.push_back("-o");
    s.errFile = log;
    s.outFile = log + ".out";
    r->c = child_start(&s);
    for (int i = 0; i < 3000 && !port_listens(port); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The test's profile in dir, and rigctld on a free port logging there.
void start_in(const temp_dir &dir, rigctld *r)
{
    dir.write("pelmora.ini", PROFILE);
    rigctld_start(r, dir.path + "/rigctld.log", rig_free_port());
}

void rigctld_stop(rigctld *r)
{
    kill(r->c.pid, SIGTERM);
    child_wait(&r->c);
}

// The frequencies rigctld was told to set, in order, from its log.
std::vector<long long> rigctld_freqs(const std::string &log)
{
    std::vector<long long> out;
    const std::string text = slurp(log);
    const std::string mark = "rig_set_freq called vfo=";
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
        const size_t f = text.find(", freq=", at);
        if (f != std::string::npos && f < text.find('\n', at))
            out.push_back(std::stoll(text.substr(f + 7)));
    }
    return out;
}

// One command from a client of its own, the answer's first line.
// rigctld closes a finished client's socket twice, so a connection it
// accepts in between (on the same descriptor) is dropped unanswered: such
// a connection is opened again, for up to 30 s.
std::string ask(int port, const std::string &cmd)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string got;
    while (got.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
        got.clear();
        const int fd = loopback_connect(port);
        if (fd >= 0) {
            send(fd, cmd.data(), cmd.size(), MSG_NOSIGNAL);
            char buf[256];
            while (got.find('\n') == std::string::npos) {
                const ssize_t n = recv(fd, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                got.append(buf, size_t(n));
            }
            close(fd);
        }
        if (got.find('\n') == std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return got.substr(0, got.find('\n'));
}

// Where the follower's standard output and error go.
enum follow_out {
    OUT_PIPE,      // a pipe, standard error to a file
    OUT_TERMINAL,  // a terminal, standard error to a file
    OUT_ONE_TERMINAL,  // both to one terminal
};

// Runs the follower in dir with args on sound, fed at twice real time in
// pieces of 10 ms; midway is called once (with the follower) when half of
// the sound has gone. The follower's result.
child_result follow(const temp_dir &dir, const std::vector<std::string> &args, const std::string &sound,
                    const std::function<void(const child &)> &midway = nullptr, follow_out out = OUT_PIPE)
{
    child_spec s;
    s.terminal = out != OUT_PIPE;
    s.argv = {FOLLOW_BIN};
    if (out == OUT_ONE_TERMINAL)
        s.argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", FOLLOW_BIN};
    s.argv.insert(s.argv.end(), args.begin(), args.end());
    s.in = CHILD_OPEN_PIPE;
    s.dir = dir.path;
    s.errFile = dir.path + "/stderr.txt";
    child c = child_start(&s);
    const size_t piece = RATE / 100;
    bool done = !midway;
    auto next = std::chrono::steady_clock::now();
    for (size_t at = 0; at < sound.size(); at += piece) {
        if (!done && at >= sound.size() / 2) {
            midway(c);
            done = true;
        }
        child_feed(&c, sound.substr(at, piece));
        next += std::chrono::milliseconds(5);
        std::this_thread::sleep_until(next);
    }
    child_close_input(&c);
    child_result r;
    child_read_rest(&c, &r.out);
    r.status = child_wait(&c);
    r.err = out == OUT_ONE_TERMINAL ? "" : slurp(s.errFile);
    return r;
}

// Runs the follower in dir with args on sound from a file, read as fast
// as it goes.
child_result follow_file(const temp_dir &dir, const std::vector<std::string> &args, const std::string &sound)
{
    child_spec s;
    s.argv = {FOLLOW_BIN};
    s.argv.insert(s.argv.end(), args.begin(), args.end());
    s.in = CHILD_FILE;
    s.input = sound;
    s.dir = dir.path;
    s.errFile = dir.path + "/stderr.txt";
    child_result r = child_run(&s);
    r.err = slurp(s.errFile);
    return r;
}

// Seconds of the day of a calls log time ("2026-12-18T18:04:52.436+01:00").
double day_seconds(const std::string &t)
{
    return std::stod(t.substr(11, 2)) * 3600 + std::stod(t.substr(14, 2)) * 60 + std::stod(t.substr(17, 6));
}

// The duration of a scenario's sound in seconds.
double sound_seconds(const char *scenario)
{
    return double(generate(scenario).size()) / RATE;
}

// The calls log through jq: one line per call of the fields named.
std::string calls_fields(const temp_dir &dir, const std::string &fields)
{
    child_spec s;
    s.argv = {"jq", "-r", fields, dir.path + "/calls.json"};
    const child_result r = child_run(&s);
    EXPECT_EQ(r.status, 0) << "jq could not read the calls log:\n" << dir.read("calls.json");
    return r.out;
}

// The calls of the two-receiver scenario: followed, data, outside the
// plan, ignored, busy behind a held call, reassigned and cleared.
const char TWO_SCENARIO[] = R"(sys 0x0509
repeat 3 aloha
repeat 2 gtc voice pfix=32 ident1=1305 ident2=1201 chan=17
repeat 3 aloha
cleardown chan=17 cont=1
gtc data pfix=32 ident1=100 ident2=101 chan=18
gtc voice pfix=32 ident1=102 ident2=103 chan=40
gtc voice pfix=32 ident1=104 ident2=666 chan=21
repeat 2 aloha
gtc voice pfix=32 ident1=1306 ident2=1202 chan=19
repeat 3 aloha
gtc voice pfix=32 ident1=1307 ident2=1203 chan=20
repeat 3 aloha
gtc voice pfix=32 ident1=1308 ident2=1204 chan=19
repeat 3 aloha
cleardown chan=19 cont=1
repeat 3 aloha
gtc voice pfix=32 ident1=1309 ident2=1205 chan=22
repeat 3 aloha
)";

// In the order the calls end: chan, from, to, kind, followed, why_not,
// ended; the calls open at exit end in channel order.
const char TWO_CALLS[] = "17 1201 1305 voice true null clear\n"
                         "19 1202 1306 voice true null reassigned\n"
                         "19 1204 1308 voice true null clear\n"
                         "18 101 100 data false data exit\n"
                         "20 1203 1307 voice false busy exit\n"
                         "21 666 104 voice false ignored exit\n"
                         "22 1205 1309 voice true null exit\n"
                         "40 103 102 voice false outside the plan exit\n";

const std::string TWO_FIELDS = "\"\\(.chan) \\(.from) \\(.to) \\(.kind) \\(.followed) \\(.why_not) \\(.ended)\"";

TEST(Follow, TwoReceiversWithRigctld)
{
    temp_dir dir;
    rigctld rig;
    start_in(dir, &rig);
    const child_result r = follow(dir, {"--rig", "127.0.0.1:" + std::to_string(rig.port), "--calls", "calls.json",
                                        "--ignore", "666"},
                                  generate(TWO_SCENARIO));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(ask(rig.port, "f\n"), "170075000");
    rigctld_stop(&rig);
    // Channel n is on 169.8 MHz + n * 12.5 kHz: 17, 19, 19 again (the
    // reassigned channel's new call is on the frequency asked for already:
    // not sent again), 22.
    EXPECT_EQ(rigctld_freqs(rig.log), (std::vector<long long>{170012500, 170037500, 170075000}));
    EXPECT_EQ(calls_fields(dir, TWO_FIELDS), TWO_CALLS);
    // Every key of every line, field by field.
    EXPECT_EQ(calls_fields(dir, "\"\\(.sys) \\(.network) \\(.prefix) \\(.emergency) \\(.away_s) "
                                "\\(.freq_hz) \\(.chan)\"")
                  .substr(0, 56),
              "0x0509 Harbour \"north\" 32 false null 170012500 17\n0x0509");
    EXPECT_EQ(calls_fields(dir, "[.start, .end] | map(test(\"^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:"
                                "[0-9]{2}\\\\.[0-9]{3}[+-][0-9]{2}:[0-9]{2}$\")) | all"),
              "true\ntrue\ntrue\ntrue\ntrue\ntrue\ntrue\ntrue\n");
    EXPECT_EQ(calls_fields(dir, ".start <= .end"), "true\ntrue\ntrue\ntrue\ntrue\ntrue\ntrue\ntrue\n");
    std::string keys;
    for (int i = 0; i < 8; i++)
        keys += "start,end,sys,network,chan,freq_hz,prefix,from,to,kind,emergency,followed,why_not,ended,away_s\n";
    EXPECT_EQ(calls_fields(dir, "keys_unsorted | join(\",\")"), keys);
    // The console: a line when each call starts and when it ends.
    EXPECT_EQ(count_of(r.out, "  following  "), 4) << r.out;
    EXPECT_EQ(count_of(r.out, "  (busy)  "), 1) << r.out;
    EXPECT_EQ(count_of(r.out, ", not followed: busy\n"), 1) << r.out;
    EXPECT_EQ(count_of(r.out, " ended ("), 8) << r.out;
}

// rigctld in VFO mode (-o) takes "F currVFO HZ" only: the follower asks
// "\chk_vfo" and tunes it all the same.
TEST(Follow, RigctldInVfoMode)
{
    temp_dir dir;
    dir.write("pelmora.ini", PROFILE);
    rigctld rig;
    rigctld_start(&rig, dir.path + "/rigctld.log", rig_free_port(), true);
    const child_result r = follow(dir, {"--rig", "127.0.0.1:" + std::to_string(rig.port)},
                                  generate("sys 0x0509\nrepeat 3 aloha\n"
                                           "gtc voice pfix=32 ident1=1305 ident2=1201 chan=17\nrepeat 3 aloha\n"));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(ask(rig.port, "f currVFO\n"), "170012500");
    rigctld_stop(&rig);
    EXPECT_EQ(rigctld_freqs(rig.log), std::vector<long long>{170012500}) << r.out << r.err;
    EXPECT_EQ(count_of(r.out, "refused"), 0) << r.out;
}

// The receiver slow, silent, refusing, gone, hanging up or answering
// garbage: the same calls, ended the same ways, are decoded as with a
// receiver that answers, in time; a call is followed only when the
// receiver confirmed it, and trouble is told once, saying what it was.
struct trouble_case {
    const char *name;
    int kind;            // a rig_server_kind, or -1: a refused port, -2: rigctld restarted midway
    int replyDelayMs;    // the server's, before each answer
    const char *whyNot;  // what the first call is logged with (followed: null)
    const char *told;    // on standard error once (a refusal: at every refusal); null: no trouble told
};

class FollowTrouble : public testing::TestWithParam<trouble_case> {};

TEST_P(FollowTrouble, NoCodewordLost)
{
    const trouble_case &tc = GetParam();
    temp_dir dir;
    dir.write("pelmora.ini", PROFILE);
    rig_server server;
    rigctld rig;
    int port = 0;
    if (tc.kind >= 0) {
        server.kind = rig_server_kind(tc.kind);
        server.replyDelayMs = tc.replyDelayMs;
        rig_server_start(&server);
        port = server.port;
    } else {
        port = rig_free_port();
        if (tc.kind == -2)
            rigctld_start(&rig, dir.path + "/rigctld.log", port);
    }
    std::function<void(const child &)> midway;
    if (tc.kind == -2)
        midway = [&](const child &) {
            rigctld_stop(&rig);
            rigctld_start(&rig, dir.path + "/rigctld2.log", port);
        };
    const auto t0 = std::chrono::steady_clock::now();
    const child_result r =
        follow(dir, {"--rig", "127.0.0.1:" + std::to_string(port), "--calls", "calls.json", "--ignore", "666"},
               generate(TWO_SCENARIO), midway);
    const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(calls_fields(dir, "\"\\(.chan) \\(.from) \\(.to) \\(.kind) \\(.ended)\""),
              "17 1201 1305 voice clear\n19 1202 1306 voice reassigned\n19 1204 1308 voice clear\n"
              "18 101 100 data exit\n20 1203 1307 voice exit\n21 666 104 voice exit\n22 1205 1309 voice exit\n"
              "40 103 102 voice exit\n");
    EXPECT_EQ(calls_fields(dir, "select(.chan == 17) | .why_not"), std::string(tc.whyNot) + "\n");
    EXPECT_EQ(calls_fields(dir, "select(.followed and .why_not != null) | .chan"), "");
    // And in time: a decoder held up by the receiver (a wait for an
    // answer, a blocking connect) would end its run long after the feed;
    // the bound is the feed's own span, the longest wait for the last
    // tune at the end (a connection and an answer, 10 s) and a margin.
    EXPECT_LT(ran, sound_seconds(TWO_SCENARIO) / 2 + 10 + 1.5);
    // Trouble is told once on standard error, however often it recurs.
    if (tc.kind == SERVER_REFUSES) {
        EXPECT_EQ(count_of(r.err, "mpt1327follow: receiver refused "), count_of(r.err, tc.told)) << r.err;
        EXPECT_GE(count_of(r.err, tc.told), 1) << r.err;
    } else if (tc.told) {
        EXPECT_EQ(count_of(r.err, "mpt1327follow: receiver 127.0.0.1:"), 1) << r.err;
        EXPECT_EQ(count_of(r.err, tc.told), 1) << r.err;
    } else if (tc.kind != -2) {
        EXPECT_EQ(count_of(r.err, "mpt1327follow: receiver"), 0) << r.err;
    }
    if (tc.kind >= 0)
        rig_server_stop(&server);
    if (tc.kind == -2) {
        rigctld_stop(&rig);
        // The restarted rigctld is sent the newest frequency.
        const std::vector<long long> second = rigctld_freqs(dir.path + "/rigctld2.log");
        ASSERT_FALSE(second.empty()) << r.out << r.err;
        EXPECT_EQ(second.back(), 170075000);
    }
}

const trouble_case TROUBLES[] = {
    // The first call's 0.3 s are over before an answer comes.
    {"Slow", SERVER_RIGCTLD, 2500, "superseded", nullptr},
    {"ThreeSecondsAnAnswer", SERVER_RIGCTLD, 3000, "superseded", nullptr},
    {"Silent", SERVER_SILENT, 0, "superseded", "does not answer (no reply within 5 s)"},
    {"RefusesFrequencies", SERVER_REFUSES, 0, "refused", "(RPRT -4)"},
    {"RefusesConnections", -1, 0, "receiver unreachable", "Connection refused"},
    {"HangsUp", SERVER_HANGS_UP, 0, "receiver unreachable", "closed the connection"},
    {"Garbage", SERVER_GARBAGE, 0, "receiver unreachable", "answers '?[2Jbusy?', not a rigctl reply"},
    {"RigctldRestarted", -2, 0, "null", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Receivers, FollowTrouble, testing::ValuesIn(TROUBLES),
                         [](const testing::TestParamInfo<trouble_case> &i) { return i.param.name; });

// One receiver: it goes to the traffic channel, decodes the traffic
// channel's signalling (inverted sync), and comes back on the control
// channel on the clear-down, on silence (--hold) or after --max-call.
struct one_case {
    const char *name;
    const char *traffic;  // the scenario's lines heard on the traffic channel
    std::vector<std::string> args;
    const char *ended;
    bool term = false;    // SIGTERM midway
};

class FollowOne : public testing::TestWithParam<one_case> {};

TEST_P(FollowOne, LeavesAndComesBack)
{
    const one_case &oc = GetParam();
    temp_dir dir;
    rigctld rig;
    start_in(dir, &rig);
    const std::string scenario = std::string("sys 0x0509\nrepeat 3 aloha\n"
                                             "gtc voice pfix=32 ident1=1305 ident2=1201 chan=17\n"
                                             "silence 0.3\nsys 0x0509 sync=3b28\n") +
                                 oc.traffic + "sys 0x0509\nrepeat 5 aloha\n";
    std::vector<std::string> args = {"--one-receiver", "--rig", "127.0.0.1:" + std::to_string(rig.port),
                                     "--calls", "calls.json"};
    args.insert(args.end(), oc.args.begin(), oc.args.end());
    std::function<void(const child &)> midway;
    if (oc.term)
        midway = [](const child &c) { kill(c.pid, SIGTERM); };
    const child_result r = follow(dir, args, generate(scenario), midway);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    rigctld_stop(&rig);
    // Back on the control channel at the end, whatever ended the call.
    EXPECT_EQ(rigctld_freqs(rig.log), (std::vector<long long>{169812500, 170012500, 169812500})) << r.out;
    EXPECT_EQ(calls_fields(dir, "\"\\(.chan) \\(.followed) \\(.ended) \\(.away_s > 0)\""),
              std::string("17 true ") + oc.ended + " true\n");
    EXPECT_NE(r.out.find("back on the control channel after "), std::string::npos) << r.out;
}

const one_case ONES[] = {
    {"ClearDown", "repeat 4 aloha\ncleardown chan=17 cont=1\nsilence 2\n", {}, "clear"},
    {"Silence", "repeat 4 aloha\nsilence 3\n", {"--hold", "1"}, "silence"},
    {"MaxCall", "repeat 25 aloha\n", {"--max-call", "1", "--hold", "10"}, "max-call"},
    {"InputEnds", "repeat 10 aloha\n", {}, "exit"},
    {"Signal", "repeat 40 aloha\n", {"--hold", "10"}, "exit", true},
};

INSTANTIATE_TEST_SUITE_P(Modes, FollowOne, testing::ValuesIn(ONES),
                         [](const testing::TestParamInfo<one_case> &i) { return i.param.name; });

// One receiver against the generator's simulated receiver on its
// simulated network (the control channel, each call's traffic channel
// with its in-call signalling, speech and clear-down, FM noise elsewhere),
// in real time: every call heard is followed, and the receiver comes back
// on the traffic channel's clear-down, on silence (a profile that puts
// the calls where no carrier is) and on --max-call.
struct sim_case {
    const char *name;
    const char *generatorArgs;  // the simulated receiver's own options
    const char *scenario;
    const char *followerBase;  // the follower's BASE (the simulator's is 1698000)
    std::vector<std::string> args;
    const char *calls;         // chan followed ended, a line per call
};

class FollowSim : public testing::TestWithParam<sim_case> {};

TEST_P(FollowSim, OneReceiver)
{
    const sim_case &sc = GetParam();
    temp_dir dir;
    dir.write("sim.ini", PROFILE);
    std::string mine = PROFILE;
    mine.replace(mine.rfind("BASE=1698000"), 12, std::string("BASE=") + sc.followerBase);
    dir.write("pelmora.ini", mine);
    dir.write("calls.scn", sc.scenario);
    std::string follower = std::string("'") + FOLLOW_BIN + "' --one-receiver --calls calls.json";
    for (const std::string &a : sc.args)
        follower += " " + a;
    child_spec s;
    s.argv = {"/bin/sh", "-c",
              std::string("'") + GENERATOR_BIN + "' --rig 0 " + sc.generatorArgs + " --profile sim.ini calls.scn 2>gen.err | "
              "{ until grep -q 'receiver on' gen.err; do sleep 0.05; done; "
              "port=$(sed -n 's/.*127\\.0\\.0\\.1:\\([0-9]*\\).*/\\1/p' gen.err); " +
                  follower + " --rig 127.0.0.1:$port; }"};
    s.dir = dir.path;
    s.errFile = dir.path + "/err.txt";
    const child_result r = child_run(&s);
    EXPECT_EQ(r.status, 0) << r.out << r.err << dir.read("gen.err");
    EXPECT_EQ(calls_fields(dir, "\"\\(.chan) \\(.followed) \\(.ended) \\(.away_s > 0)\""), sc.calls) << r.out;
    EXPECT_EQ(count_of(r.out, "back on the control channel after "), count_of(sc.calls, "\n")) << r.out;
}

const sim_case SIMS[] = {
    {"ClearDownEveryCall", "",
     "sys 0x0509\nrepeat 5 aloha\nrepeat 2 gtc voice pfix=32 ident1=1305 ident2=1201 chan=17 for=2\n"
     "repeat 30 aloha\nrepeat 2 gtc voice pfix=32 ident1=1306 ident2=1202 chan=18 for=1.5\n"
     "repeat 30 aloha\nrepeat 2 gtc data pfix=32 ident1=1307 ident2=1203 chan=19 for=1\nrepeat 30 aloha\n",
     "1698000", {"--data"}, "17 true clear true\n18 true clear true\n19 true clear true\n"},
    {"ClearDownGqrx", "--rig-gqrx",
     "sys 0x0509\nrepeat 5 aloha\nrepeat 2 gtc voice pfix=32 ident1=1305 ident2=1201 chan=17 for=2\n"
     "repeat 30 aloha\nrepeat 2 gtc voice pfix=32 ident1=1306 ident2=1202 chan=18 for=1.5\nrepeat 30 aloha\n",
     "1698000", {}, "17 true clear true\n18 true clear true\n"},
    {"Silence", "",
     "sys 0x0509\nrepeat 5 aloha\nrepeat 2 gtc voice pfix=32 ident1=1305 ident2=1201 chan=17 for=5\n"
     "repeat 30 aloha\n",
     "1699000", {"--hold", "1"}, "17 true silence true\n"},
    {"MaxCall", "",
     "sys 0x0509\nrepeat 5 aloha\nrepeat 2 gtc voice pfix=32 ident1=1305 ident2=1201 chan=17 for=5\n"
     "repeat 30 aloha\n",
     "1698000", {"--max-call", "2"}, "17 true max-call true\n"},
};

INSTANTIATE_TEST_SUITE_P(Simulator, FollowSim, testing::ValuesIn(SIMS),
                         [](const testing::TestParamInfo<sim_case> &i) { return i.param.name; });

// Two receivers with the tuned one's audio on the right channel: the
// followed call ends when that has been without carrier for --hold
// seconds, and not while it has one.
TEST(Follow, StereoSquelchEndsTheCall)
{
    const std::string control = generate("sys 0x0509\nrepeat 3 aloha\n"
                                         "gtc voice pfix=32 ident1=1305 ident2=1201 chan=17\nrepeat 40 aloha\n");
    const struct { const char *name; double toneSeconds; const char *ended; } cases[] = {
        {"carrier for 1.5 s", 1.5, "silence"},
        {"carrier throughout", 100, "exit"},
    };
    for (const auto &c : cases) {
        temp_dir dir;
        dir.write("pelmora.ini", PROFILE);
        std::string stereo;
        for (size_t i = 0; i < control.size(); i++) {
            const double tone = double(i) < c.toneSeconds * RATE ? 0.3 * std::sin(2 * M_PI * 1000 * double(i) / RATE) : 0;
            stereo += control[i];
            stereo += char(std::lround(128 + 127 * tone));
        }
        rig_server rig;
        rig.kind = SERVER_RIGCTLD;
        rig_server_start(&rig);
        const child_result r = follow(
            dir, {"--stereo", "--hold", "1", "--rig", "127.0.0.1:" + std::to_string(rig.port), "--calls", "calls.json"},
            stereo);
        rig_server_stop(&rig);
        EXPECT_EQ(r.status, 0) << c.name << r.out << r.err;
        EXPECT_EQ(calls_fields(dir, "\"\\(.chan) \\(.ended)\""), std::string("17 ") + c.ended + "\n") << c.name;
    }
}

// A control channel whose system codewords end in the inverted sync word
// (some networks send it there) is still the control channel, in both
// modes: its go-to-channel is followed.
TEST(Follow, InvertedSyncOnTheControlChannel)
{
    for (const char *mode : {"--max-call=120", "--one-receiver"}) {
        temp_dir dir;
        dir.write("pelmora.ini", PROFILE);
        rig_server rig;
        rig.kind = SERVER_RIGCTLD;
        rig_server_start(&rig);
        const child_result r =
            follow(dir, {mode, "--rig", "127.0.0.1:" + std::to_string(rig.port), "--calls", "calls.json"},
                   generate("sys 0x0509 sync=3b28\nrepeat 3 aloha\n"
                            "gtc voice pfix=32 ident1=1305 ident2=1201 chan=17\nrepeat 3 aloha\n"));
        rig_server_stop(&rig);
        EXPECT_EQ(r.status, 0) << mode;
        EXPECT_EQ(calls_fields(dir, "\"\\(.chan) \\(.followed)\""), "17 true\n") << mode << r.out;
        const std::vector<std::string> lines = rig_server_lines(&rig);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "F 170012500"), lines.end()) << mode;
    }
}

// On a terminal, a status line redrawn in place, never wider than 79
// columns, whatever the network's name: listening, then following, and
// a stall of the input mid-call said.
TEST(Follow, StatusLineOnATerminal)
{
    temp_dir dir;
    std::string profile = PROFILE;
    profile.replace(profile.find("Harbour \"north\""), 15, std::string(200, 'N'));
    dir.write("pelmora.ini", profile);
    rig_server rig;
    rig.kind = SERVER_RIGCTLD;
    rig_server_start(&rig);
    const child_result r = follow(dir, {"--rig", "127.0.0.1:" + std::to_string(rig.port)},
                                  generate("sys 0x0509\nrepeat 20 aloha\n"
                                           "gtc voice pfix=32 ident1=1305 ident2=1201 chan=17\nrepeat 40 aloha\n"),
                                  [](const child &) { std::this_thread::sleep_for(std::chrono::milliseconds(2600)); },
                                  OUT_TERMINAL);
    rig_server_stop(&rig);
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> shown;
    for (size_t at = r.out.find("\r\033[K"); at != std::string::npos; at = r.out.find("\r\033[K", at + 1)) {
        // A status line is ended by the next redraw or clear, not a line end
        // (what follows a clear and ends in one, "\r\n" on a terminal, is a
        // call's line).
        const size_t from = at + 4, to = r.out.find_first_of("\r\n", from);
        if (to == std::string::npos || r.out.compare(to, 2, "\r\n") != 0)
            shown.push_back(r.out.substr(from, to == std::string::npos ? std::string::npos : to - from));
    }
    bool listening = false, following = false, stalled = false;
    for (const std::string &l : shown) {
        EXPECT_LE(l.size(), 79u) << l;
        listening |= l.rfind("listening on the control channel (NNNN", 0) == 0;
        following |= l.rfind("following channel 17, 1201 -> 1305, for ", 0) == 0;
        stalled |= l.rfind("no sound for 2 s; following channel 17, 1201 -> 1305, for ", 0) == 0;
    }
    EXPECT_TRUE(listening) << r.out;
    EXPECT_TRUE(following) << r.out;
    EXPECT_TRUE(stalled) << r.out;
}

// SIGTERM ends the calls still open ("exit") and the program with 0.
TEST(Follow, SignalEndsOpenCalls)
{
    temp_dir dir;
    dir.write("pelmora.ini", PROFILE);
    const int port = rig_free_port();
    child_spec s;
    s.argv = {FOLLOW_BIN, "--rig", "127.0.0.1:" + std::to_string(port), "--calls", "calls.json"};
    s.in = CHILD_OPEN_PIPE;
    s.dir = dir.path;
    s.errFile = dir.path + "/stderr.txt";
    child c = child_start(&s);
    child_feed(&c, generate("sys 0x0509\nrepeat 3 aloha\ngtc voice pfix=1 ident1=2 ident2=3 chan=5\nrepeat 3 aloha\n"));
    std::string seen;
    ASSERT_TRUE(child_read_until(&c, "(receiver unreachable)", &seen)) << seen;
    kill(c.pid, SIGTERM);
    child_read_rest(&c, &seen);
    EXPECT_EQ(child_wait(&c), 0);
    EXPECT_EQ(calls_fields(dir, "\"\\(.chan) \\(.ended)\""), "5 exit\n");
}

// An emergency call request (RQE: req func=4, the requesting unit in the
// parameter's last 13 bits) and an emergency acknowledgement (ack func=5)
// each mark the go-to-channel between their two units that follows.
TEST(Follow, EmergencyMarkers)
{
    temp_dir dir;
    dir.write("pelmora.ini", PROFILE);
    const child_result r = follow(dir,
                                  {"--rig", "127.0.0.1:" + std::to_string(rig_free_port()), "--calls", "calls.json"},
                                  generate("sys 0x0509\nrepeat 3 aloha\n"
                                           "req func=4 pfix=32 ident1=1305 param=1201\n"
                                           "gtc voice pfix=32 ident1=1305 ident2=1201 chan=17\n"
                                           "ack func=5 pfix=32 ident1=1306 ident2=1202\n"
                                           "gtc voice pfix=32 ident1=1202 ident2=1306 chan=18\n"
                                           "req func=0 pfix=32 ident1=1307 param=1203\n"
                                           "gtc voice pfix=32 ident1=1307 ident2=1203 chan=19\n"
                                           "repeat 3 aloha\n"));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(calls_fields(dir, "\"\\(.chan) \\(.emergency)\""), "17 true\n18 true\n19 false\n");
    EXPECT_EQ(count_of(r.out, " EMERGENCY "), 2) << r.out;
}

// A calls log on a full disk: the follower goes on, and says so once, on
// the console and on standard error, naming the log.
TEST(Follow, CallsLogOnAFullDisk)
{
    temp_dir dir;
    dir.write("pelmora.ini", PROFILE);
    ASSERT_EQ(symlink("/dev/full", (dir.path + "/calls.json").c_str()), 0);
    const child_result r = follow(
        dir, {"--rig", "127.0.0.1:" + std::to_string(rig_free_port()), "--calls", "calls.json"},
        generate(TWO_SCENARIO));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string full = "Log file \"calls.json\" cannot be written: No space left on device";
    EXPECT_EQ(count_of(r.out, full), 1) << r.out;
    EXPECT_EQ(count_of(r.err, "mpt1327follow: " + full), 1) << r.err;
    EXPECT_EQ(count_of(r.out, " ended ("), 8) << r.out;
}

// A recording read as fast as it goes: tunes collapse into the newest,
// and only the calls whose frequency the receiver confirmed are followed
// (the others "superseded"); the log's times are the sound's, so that a
// call's span there is the console's.
TEST(Follow, FileFasterThanRealTime)
{
    temp_dir dir;
    rigctld rig;
    start_in(dir, &rig);
    std::string scenario = "sys 0x0509\nrepeat 3 aloha\n";
    for (int chan = 1; chan <= 12; chan++)
        scenario += "gtc voice pfix=32 ident1=1305 ident2=" + std::to_string(1200 + chan) + " chan=" +
                    std::to_string(chan) + "\naloha\ncleardown chan=" + std::to_string(chan) + " cont=1\n";
    scenario += "gtc voice pfix=32 ident1=1305 ident2=1201 chan=30\nrepeat 20 aloha\ncleardown chan=30 cont=1\n"
                "repeat 3 aloha\n";
    const child_result r = follow_file(dir, {"--rig", "127.0.0.1:" + std::to_string(rig.port), "--calls",
                                             "calls.json"},
                                       generate(scenario));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    rigctld_stop(&rig);
    const std::vector<long long> sent = rigctld_freqs(rig.log);
    std::istringstream followed(calls_fields(dir, "select(.followed) | .freq_hz"));
    for (long long hz; followed >> hz;)
        EXPECT_NE(std::find(sent.begin(), sent.end(), hz), sent.end()) << hz << " followed, never sent";
    EXPECT_EQ(calls_fields(dir, "select(.followed | not) | .why_not | select(. != \"superseded\")"), "");
    EXPECT_GE(count_of(calls_fields(dir, ".why_not"), "superseded"), 1) << r.out;
    const std::string span = calls_fields(dir, "select(.chan == 30) | .start, .end");
    const double logged = day_seconds(span.substr(span.find('\n') + 1)) - day_seconds(span);
    const size_t after = r.out.find("ch 30  1201 -> 1305  ended (clear) after ");
    ASSERT_NE(after, std::string::npos) << r.out;
    const double shown = std::stod(r.out.substr(after + 41));
    EXPECT_NEAR(logged, shown, 0.06) << span << r.out;
    EXPECT_GT(logged, 1.5) << span;
}

// The profile edited while the follower runs: read again at the next
// network change, or at once on SIGHUP, and said; the next call is on
// the new plan.
TEST(Follow, ProfileReadAgain)
{
    const struct { const char *name; bool hangup; const char *between; const char *said; } cases[] = {
        {"SIGHUP", true, "", "profile pelmora.ini read again on SIGHUP: Harbour \"north\", control channel "
                             "169.9125 MHz, channels 1 to 30\n"},
        {"network change", false, "sys 0x0600\nrepeat 3 aloha\nsys 0x0509\n",
         "profile pelmora.ini read again: Harbour \"north\", control channel 169.9125 MHz, channels 1 to 30\n"},
    };
    for (const auto &c : cases) {
        temp_dir dir;
        dir.write("pelmora.ini", PROFILE);
        rig_server rig;
        rig.kind = SERVER_RIGCTLD;
        rig_server_start(&rig);
        const std::string scenario = std::string("sys 0x0509\nrepeat 3 aloha\n"
                                                 "gtc voice pfix=32 ident1=1305 ident2=1201 chan=17\n"
                                                 "cleardown chan=17 cont=1\nrepeat 40 aloha\n") +
                                     c.between + "repeat 3 aloha\ngtc voice pfix=32 ident1=1306 ident2=1202 chan=18\n"
                                                 "repeat 3 aloha\n";
        std::string edited = PROFILE;
        edited.replace(edited.rfind("BASE=1698000"), 12, "BASE=1699000");
        edited.replace(edited.rfind("CC=1698125"), 10, "CC=1699125");
        const child_result r = follow(dir, {"--rig", "127.0.0.1:" + std::to_string(rig.port), "--calls", "calls.json"},
                                      generate(scenario), [&](const child &f) {
                                          dir.write("pelmora.ini", edited);
                                          if (c.hangup)
                                              kill(f.pid, SIGHUP);
                                      });
        rig_server_stop(&rig);
        EXPECT_EQ(r.status, 0) << c.name << r.err;
        EXPECT_EQ(calls_fields(dir, "\"\\(.chan) \\(.freq_hz)\""), "17 170012500\n18 170125000\n") << c.name << r.out;
        EXPECT_EQ(count_of(r.out, c.said), 1) << c.name << r.out;
    }
}

// A call ranked above the held one takes the receiver with --preempt:
// the held call ends "preempted" then, not when it would have ended.
TEST(Follow, PreemptedCallEnds)
{
    temp_dir dir;
    rigctld rig;
    start_in(dir, &rig);
    const child_result r = follow(dir, {"--rig", "127.0.0.1:" + std::to_string(rig.port), "--calls", "calls.json",
                                        "--priority", "1306", "--preempt"},
                                  generate("sys 0x0509\nrepeat 3 aloha\n"
                                           "gtc voice pfix=32 ident1=1305 ident2=1201 chan=17\nrepeat 5 aloha\n"
                                           "gtc voice pfix=32 ident1=1306 ident2=1202 chan=19\nrepeat 5 aloha\n"
                                           "cleardown chan=19 cont=1\nrepeat 5 aloha\ncleardown chan=17 cont=1\n"
                                           "repeat 3 aloha\n"));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    rigctld_stop(&rig);
    EXPECT_EQ(rigctld_freqs(rig.log), (std::vector<long long>{170012500, 170037500}));
    EXPECT_EQ(calls_fields(dir, "\"\\(.chan) \\(.followed) \\(.ended)\""), "17 true preempted\n19 true clear\n");
}

// The network's move message: one receiver goes to the control channel it
// names, and back when nothing is heard there; two receivers only say it;
// a channel outside the plan is not followed.
struct move_case {
    const char *name;
    const char *mode;    // --one-receiver, or another option for two receivers
    const char *after;   // the scenario after the move
    std::vector<long long> tuned;
    const char *said;
};

class FollowMove : public testing::TestWithParam<move_case> {};

TEST_P(FollowMove, ControlChannelMoves)
{
    const move_case &mc = GetParam();
    temp_dir dir;
    rigctld rig;
    start_in(dir, &rig);
    const child_result r = follow(dir, {mc.mode, "--rig", "127.0.0.1:" + std::to_string(rig.port)},
                                  generate(std::string("sys 0x0509\nrepeat 3 aloha\nmisc func=3 pfix=32 ident1=0 chan=") +
                                           mc.after));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    rigctld_stop(&rig);
    EXPECT_EQ(rigctld_freqs(rig.log), mc.tuned) << r.out;
    EXPECT_NE(r.out.find(mc.said), std::string::npos) << r.out;
}

const move_case MOVES[] = {
    {"OneReceiver", "--one-receiver", "20\nrepeat 40 aloha\n", {169812500, 170050000},
     "the network moves to control channel 20 (170.0500 MHz)\n"},
    {"OneReceiverNothingThere", "--one-receiver", "20\nrepeat 2 aloha\nsilence 4\nsys 0x0509\nrepeat 3 aloha\n",
     {169812500, 170050000, 169812500}, "nothing heard on the control channel moved to: back on 169.8125 MHz\n"},
    {"TwoReceivers", "--max-call=120", "20\nrepeat 10 aloha\n", {},
     "control channel 20 (170.0500 MHz): tune the control channel's receiver there\n"},
    {"OutsideThePlan", "--one-receiver", "40\nrepeat 10 aloha\n", {169812500},
     "control channel 40 (170.3000 MHz), outside the plan: not followed\n"},
};

INSTANTIATE_TEST_SUITE_P(Moves, FollowMove, testing::ValuesIn(MOVES),
                         [](const testing::TestParamInfo<move_case> &i) { return i.param.name; });

// On one terminal for both outputs, within 80 columns: every call line,
// however long the network's name and the call's numbers, and trouble
// told once (not on standard error and standard output both).
TEST(Follow, EightyColumns)
{
    temp_dir dir;
    std::string profile = PROFILE;
    profile.replace(profile.find("Harbour \"north\""), 15, "N\xc3\xa9" + std::string(120, 'N'));
    profile.replace(profile.find("LAST=30"), 7, "LAST=1023");
    dir.write("pelmora.ini", profile);
    const int port = rig_free_port();
    const child_result r =
        follow(dir, {"--rig", "127.0.0.1:" + std::to_string(port)},
               generate("sys 0x0509\nrepeat 3 aloha\nack func=5 pfix=127 ident1=8191 ident2=8190\n"
                        "gtc voice pfix=127 ident1=8191 ident2=8190 chan=1023\nrepeat 3 aloha\n"
                        "gtc voice pfix=1 ident1=2 ident2=3 chan=5\nrepeat 3 aloha\n"
                        "cleardown chan=1023 cont=1\nrepeat 3 aloha\n"),
               nullptr, OUT_ONE_TERMINAL);
    EXPECT_EQ(r.status, 0) << r.out;
    std::istringstream in(r.out);
    int calls = 0;
    for (std::string line; std::getline(in, line, '\n');) {
        line.pop_back();  // a terminal's "\r\n"
        const size_t cr = line.rfind('\r');  // the status line's redraws, then the line
        std::string shown = line.substr(cr == std::string::npos ? 0 : cr + 1);
        if (shown.rfind("\033[K", 0) == 0)
            shown.erase(0, 3);
        if (shown.find(" -> ") == std::string::npos)
            continue;
        calls++;
        EXPECT_LE(shown.size(), 80u) << shown;
    }
    EXPECT_EQ(calls, 4) << r.out;
    EXPECT_NE(r.out.find("ch 1023  (127) 8190 -> 8191  voice EMERGENCY  (receiver unreachable)"), std::string::npos)
        << r.out;
    // The network's name cut to the room left, ended by "..." (not inside
    // its two-byte character).
    EXPECT_NE(r.out.find("ch 5  169.8625 MHz  (1) 3 -> 2  voice  (receiver unreachable)  N\xc3\xa9N...\r\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(count_of(r.out, "Connection refused"), 1) << r.out;
}

TEST(Follow, CommandLine)
{
    const struct { std::vector<std::string> args; int status; const char *text; } cases[] = {
        {{"--version"}, 0, "mpt1327follow 0."},
        {{"--help"}, 0, "usage: mpt1327follow [options]"},
        {{"--follow", "1,2x"}, 2, "mpt1327follow: --follow: bad item '2x'"},
        {{"--rig", "localhost"}, 2, "mpt1327follow: bad value 'localhost' for --rig"},
        {{"--nope"}, 2, "mpt1327follow: unknown option --nope"},
        {{"--profile", "none.ini"}, 2, "mpt1327follow: profile 'none.ini': No such file or directory"},
    };
    for (const auto &c : cases) {
        temp_dir dir;
        child_spec s;
        s.argv = {FOLLOW_BIN};
        s.argv.insert(s.argv.end(), c.args.begin(), c.args.end());
        s.errFile = dir.path + "/err";
        const child_result r = child_run(&s);
        EXPECT_EQ(r.status, c.status) << c.args[0];
        EXPECT_NE((r.out + r.err).find(c.text), std::string::npos) << r.out << r.err;
    }
}

}  // namespace
