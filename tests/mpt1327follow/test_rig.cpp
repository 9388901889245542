// SPDX-License-Identifier: GPL-2.0-or-later
// The protocol client against servers with the ways of rigctld (with and
// without -o), gqrx, SDR++, and against one that never answers, one that
// refuses the connection, one that refuses frequencies and one that drops
// the connection: what goes over the wire, in which order, and which
// events the program is told, once each.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "follow_rig.h"
#include "loopback.h"
#include "rig_server.h"

namespace {

int64_t now_ms()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Polls the client every millisecond until done() or ms have passed
// (a safety bound, not a measure); the events seen are added to *events.
bool poll_until(const std::function<bool()> &done, int64_t ms, std::vector<rig_event> *events)
{
    const int64_t end = now_ms() + ms;
    while (now_ms() < end) {
        const rig_event ev = follow_rig_poll(now_ms());
        if (ev != RIG_NOTHING)
            events->push_back(ev);
        if (done())
            return true;
        struct timespec d = {0, 1000000};
        nanosleep(&d, nullptr);
    }
    return done();
}

int count(const std::vector<rig_event> &events, rig_event what)
{
    int n = 0;
    for (rig_event e : events)
        n += e == what;
    return n;
}

std::string port_text(int port)
{
    return std::to_string(port);
}

struct kind_case {
    const char *name;
    rig_server_kind kind;
    std::vector<std::string> expected;  // the lines the server takes
};

class RigKinds : public testing::TestWithParam<kind_case> {};

// Three wants, the last two while the first is in flight: the server gets
// the first and the newest only, one command at a time, in its own form.
TEST_P(RigKinds, NewestWinsOneAtATime)
{
    rig_server s;
    s.kind = GetParam().kind;
    s.replyDelayMs = 150;
    rig_server_start(&s);
    const std::string port = port_text(s.port);
    follow_rig_start("127.0.0.1", port.c_str());
    std::vector<rig_event> ev;
    follow_rig_want(169812500);
    ASSERT_TRUE(poll_until([&] { return rig_server_lines(&s).size() == GetParam().expected.size() - 1; },
                           10000, &ev));
    follow_rig_want(170012500);
    follow_rig_want(170025000);
    EXPECT_TRUE(poll_until([] { return follow_rig_tuned() == 170025000; }, 10000, &ev));
    EXPECT_EQ(rig_server_lines(&s), GetParam().expected);
    EXPECT_EQ(count(ev, RIG_TUNED), 2);
    EXPECT_EQ(count(ev, RIG_TROUBLE), 0);
    EXPECT_EQ(follow_rig_pending(), 0);
    follow_rig_stop();
    rig_server_stop(&s);
}

const kind_case KINDS[] = {
    {"Rigctld", SERVER_RIGCTLD, {"\\chk_vfo", "F 169812500", "F 170025000"}},
    {"RigctldVfoMode", SERVER_RIGCTLD_VFO, {"\\chk_vfo", "F currVFO 169812500", "F currVFO 170025000"}},
    {"Gqrx", SERVER_GQRX, {"\\chk_vfo", "F 169812500", "F 170025000"}},
};

INSTANTIATE_TEST_SUITE_P(Servers, RigKinds, testing::ValuesIn(KINDS),
                         [](const testing::TestParamInfo<kind_case> &i) { return i.param.name; });

// rigctld -o answering "\chk_vfo" later than the client waits for it:
// the "F" already sent in the plain form is not what that receiver takes,
// so when the late answer says VFO mode the client connects again and
// tunes it in its own form, with no trouble or refusal told.
TEST(Rig, VfoModeToldLate)
{
    rig_server s;
    s.kind = SERVER_RIGCTLD_VFO;
    s.replyDelayMs = int(RIG_CHK_MS) + 500;
    rig_server_start(&s);
    const std::string port = port_text(s.port);
    follow_rig_start("127.0.0.1", port.c_str());
    std::vector<rig_event> ev;
    follow_rig_want(169812500);
    EXPECT_TRUE(poll_until([] { return follow_rig_tuned() == 169812500; }, 30000, &ev));
    EXPECT_EQ(rig_server_lines(&s).back(), "F currVFO 169812500");
    EXPECT_EQ(count(ev, RIG_TUNED), 1);
    EXPECT_EQ(count(ev, RIG_REFUSED), 0);
    EXPECT_EQ(count(ev, RIG_TROUBLE), 0);
    follow_rig_stop();
    rig_server_stop(&s);
}

// A server that takes the connection but never answers: trouble is told
// once however often the client tries again, and the end of it once, when
// a server answers on the port; the newest frequency is then sent.
TEST(Rig, SilentThenBack)
{
    rig_server s;
    s.kind = SERVER_SILENT;
    rig_server_start(&s);
    const int p = s.port;
    const std::string port = port_text(p);
    follow_rig_start("127.0.0.1", port.c_str());
    std::vector<rig_event> ev;
    follow_rig_want(169812500);
    ASSERT_TRUE(poll_until([&] { return rig_server_connections(&s) >= 3; }, 30000, &ev));
    EXPECT_EQ(count(ev, RIG_TROUBLE), 1);
    EXPECT_TRUE(follow_rig_trouble());
    EXPECT_NE(std::string(follow_rig_text()).find("does not answer"), std::string::npos)
        << follow_rig_text();
    follow_rig_want(170000000);
    rig_server_stop(&s);
    rig_server good;
    good.kind = SERVER_RIGCTLD;
    rig_server_start(&good, p);
    EXPECT_TRUE(poll_until([] { return follow_rig_tuned() == 170000000; }, 40000, &ev));
    EXPECT_EQ(count(ev, RIG_TROUBLE), 1);
    EXPECT_EQ(count(ev, RIG_BACK), 1);
    EXPECT_FALSE(follow_rig_trouble());
    const std::vector<std::string> lines = rig_server_lines(&good);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "F 170000000");
    follow_rig_stop();
    rig_server_stop(&good);
}

// A port that refuses: trouble once, naming the cause; a server that then
// listens there gets the wanted frequency.
TEST(Rig, RefusedThenListening)
{
    const int p = rig_free_port();
    const std::string port = port_text(p);
    follow_rig_start("127.0.0.1", port.c_str());
    std::vector<rig_event> ev;
    follow_rig_want(450500000);
    poll_until([] { return false; }, 2500, &ev);
    EXPECT_EQ(count(ev, RIG_TROUBLE), 1);
    EXPECT_NE(std::string(follow_rig_text()).find("Connection refused"), std::string::npos)
        << follow_rig_text();
    rig_server s;
    s.kind = SERVER_GQRX;
    rig_server_start(&s, p);
    EXPECT_TRUE(poll_until([] { return follow_rig_tuned() == 450500000; }, 40000, &ev));
    EXPECT_EQ(count(ev, RIG_BACK), 1);
    EXPECT_EQ(count(ev, RIG_TROUBLE), 1);
    follow_rig_stop();
    rig_server_stop(&s);
}

// A frequency the receiver refuses ("RPRT -4") is told and not sent again
// until it is wanted again; the connection stays up.
TEST(Rig, RefusedFrequency)
{
    rig_server s;
    s.kind = SERVER_REFUSES;
    rig_server_start(&s);
    const std::string port = port_text(s.port);
    follow_rig_start("127.0.0.1", port.c_str());
    std::vector<rig_event> ev;
    follow_rig_want(169812500);
    ASSERT_TRUE(poll_until([&] { return count(ev, RIG_REFUSED) == 1; }, 10000, &ev));
    EXPECT_NE(std::string(follow_rig_text()).find("RPRT -4"), std::string::npos) << follow_rig_text();
    poll_until([] { return false; }, 300, &ev);
    EXPECT_EQ(rig_server_lines(&s), (std::vector<std::string>{"\\chk_vfo", "F 169812500"}));
    follow_rig_want(169812500);
    ASSERT_TRUE(poll_until([&] { return count(ev, RIG_REFUSED) == 2; }, 10000, &ev));
    EXPECT_EQ(rig_server_connections(&s), 1);
    EXPECT_EQ(count(ev, RIG_TROUBLE), 0);
    EXPECT_EQ(follow_rig_tuned(), 0);
    follow_rig_stop();
    rig_server_stop(&s);
}

// The server drops the connection after an answer (gqrx when another
// client connects, a restarted rigctld): the client connects again and
// sends what is wanted by then, once.
TEST(Rig, LostConnection)
{
    rig_server s;
    s.kind = SERVER_RIGCTLD;
    rig_server_start(&s);
    const std::string port = port_text(s.port);
    follow_rig_start("127.0.0.1", port.c_str());
    std::vector<rig_event> ev;
    s.dropNext = false;
    follow_rig_want(169812500);
    ASSERT_TRUE(poll_until([] { return follow_rig_tuned() == 169812500; }, 10000, &ev));
    s.dropNext = true;
    follow_rig_want(170012500);
    ASSERT_TRUE(poll_until([] { return follow_rig_tuned() == 170012500; }, 10000, &ev));
    follow_rig_want(170025000);
    ASSERT_TRUE(poll_until([] { return follow_rig_tuned() == 170025000; }, 20000, &ev));
    EXPECT_EQ(rig_server_connections(&s), 2);
    EXPECT_EQ(rig_server_lines(&s),
              (std::vector<std::string>{"\\chk_vfo", "F 169812500", "F 170012500", "\\chk_vfo",
                                        "F 170025000"}));
    follow_rig_stop();
    rig_server_stop(&s);
}

// gqrx serves one client: another one (rigctl, a second program) takes the
// connection; the follower finds it closed, connects again (taking it
// back) and sends what is wanted by then.
TEST(Rig, GqrxTakenOverByAnotherClient)
{
    rig_server s;
    s.kind = SERVER_GQRX;
    rig_server_start(&s);
    const std::string port = port_text(s.port);
    follow_rig_start("127.0.0.1", port.c_str());
    std::vector<rig_event> ev;
    follow_rig_want(169812500);
    ASSERT_TRUE(poll_until([] { return follow_rig_tuned() == 169812500; }, 10000, &ev));
    const int other = loopback_connect(s.port);
    ASSERT_GE(other, 0);
    ASSERT_TRUE(poll_until([&] { return rig_server_connections(&s) == 2; }, 10000, &ev));
    close(other);
    follow_rig_want(170012500);
    ASSERT_TRUE(poll_until([] { return follow_rig_tuned() == 170012500; }, 20000, &ev));
    EXPECT_EQ(rig_server_connections(&s), 3);
    EXPECT_EQ(rig_server_lines(&s).back(), "F 170012500");
    EXPECT_EQ(count(ev, RIG_TROUBLE), count(ev, RIG_BACK));
    follow_rig_stop();
    rig_server_stop(&s);
}

// Receivers that misbehave for 9 s: trouble told once at most, with what
// went wrong (garbage shown without its control bytes), never told over
// as over and again; the slowest receivers (3 s an answer) are not
// trouble at all.
struct bad_case {
    const char *name;
    rig_server_kind kind;
    int replyDelayMs;
    int troubles;      // RIG_TROUBLE events; RIG_BACK never comes
    const char *text;  // in follow_rig_text after them
    bool tuned;        // both frequencies wanted are confirmed
};

class RigBad : public testing::TestWithParam<bad_case> {};

TEST_P(RigBad, ToldOnce)
{
    const bad_case &bc = GetParam();
    rig_server s;
    s.kind = bc.kind;
    s.replyDelayMs = bc.replyDelayMs;
    rig_server_start(&s);
    const std::string port = port_text(s.port);
    follow_rig_start("127.0.0.1", port.c_str());
    std::vector<rig_event> ev;
    follow_rig_want(169812500);
    poll_until([&] { return bc.tuned && follow_rig_tuned() == 169812500; }, 9000, &ev);
    follow_rig_want(170012500);
    poll_until([&] { return bc.tuned && follow_rig_tuned() == 170012500; }, bc.tuned ? 9000 : 2000, &ev);
    EXPECT_EQ(follow_rig_tuned(), bc.tuned ? 170012500 : 0);
    EXPECT_EQ(count(ev, RIG_TROUBLE), bc.troubles);
    EXPECT_EQ(count(ev, RIG_BACK), 0);
    EXPECT_NE(std::string(follow_rig_text()).find(bc.text), std::string::npos) << follow_rig_text();
    follow_rig_stop();
    rig_server_stop(&s);
}

const bad_case BADS[] = {
    {"HangsUp", SERVER_HANGS_UP, 0, 1, "closed the connection", false},
    {"Garbage", SERVER_GARBAGE, 0, 1, "answers '?[2Jbusy?', not a rigctl reply", false},
    {"ThreeSecondsAnAnswer", SERVER_RIGCTLD, 3000, 0, "", true},
};

INSTANTIATE_TEST_SUITE_P(Servers, RigBad, testing::ValuesIn(BADS),
                         [](const testing::TestParamInfo<bad_case> &i) { return i.param.name; });

}  // namespace
