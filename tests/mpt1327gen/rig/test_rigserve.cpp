// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated receiver's remote control through real sockets: the
// answers of both behaviours, how lines and reads are taken, one client or
// several, clients that go away, and hamlib's own client as the peer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "child.h"
#include "loopback.h"
#include "rigserve.h"

namespace {

// The server of one test, on a free port, stopped at the end.
struct server {
    int port;
    server(bool gqrx, int64_t hz) { port = rigserve_start(0, gqrx, hz); }
    ~server() { rigserve_stop(); }
};

int connect_to(int port)
{
    const int fd = loopback_connect(port);
    EXPECT_GE(fd, 0);
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

void send_text(int fd, const std::string &text)
{
    ASSERT_EQ(send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
}

// Reads what arrives within ms milliseconds into *text: false when the
// connection has ended.
bool read_for(int fd, int ms, std::string *text)
{
    pollfd p = {fd, POLLIN, 0};
    while (poll(&p, 1, ms) == 1) {
        char buf[4096];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return false;
        text->append(buf, static_cast<size_t>(n));
    }
    return true;
}

// Sends request in one write, then asks for the frequency ("f", again
// every 0.2 s, as gqrx behaviour drops one sent in the same read) until it
// comes back as hz: what came before that answer.
std::string exchange(int fd, const std::string &request, long long hz)
{
    send_text(fd, request);
    const std::string probe = std::to_string(hz) + "\n";
    std::string text;
    for (int i = 0; i < 50; i++) {
        send_text(fd, "f\n");
        if (!read_for(fd, 200, &text))
            break;
        if (text.size() >= probe.size() && text.compare(text.size() - probe.size(), probe.size(), probe) == 0)
            return text.substr(0, text.size() - probe.size());
    }
    ADD_FAILURE() << "no frequency " << hz << " after " << request << ", got: " << text;
    return text;
}

TEST(RigServe, AnswersInBothBehaviours)
{
    const std::string dump = "1\n2\n0\n";  // how the capabilities start
    const struct { bool gqrx; const char *request; const char *reply; long long hz; } cases[] = {
        {false, "F 169812500\n", "RPRT 0\n", 169812500},
        {true, "F 169812500\n", "RPRT 0\n", 169812500},
        {false, "\\set_freq 145000000.6\r\n", "RPRT 0\n", 145000001},
        {false, "F 1.5e6\n", "RPRT 0\n", 1500000},
        {false, "F -5\n", "RPRT 0\n", -5},  // neither real peer checks the value
        {false, "F 12abc\n", "RPRT -1\n", 229000000},
        {false, "F\n", "RPRT -1\n", 229000000},
        {true, "F abc\n", "RPRT 1\n", 229000000},
        {true, "F\n", "RPRT 1\n", 229000000},
        {false, "f\n", "229000000\n", 229000000},
        {false, "\\get_freq\n", "229000000\n", 229000000},
        {false, "\\chk_vfo\n", "0\n", 229000000},
        {true, "\\chk_vfo\n", "RPRT 1\n", 229000000},  // gqrx does not know it
        {false, "m\n", "FM\n12500\n", 229000000},
        {false, "s\n", "0\nVFOA\n", 229000000},
        {true, "\\get_powerstat\n", "1\n", 229000000},
        {false, "\\no_such_command\n", "", 229000000},
        {true, "\\no_such_command\n", "RPRT 1\n", 229000000},
        {true, "Z 1\n", "RPRT 1\n", 229000000},
        {true, "\n", "", 229000000},
        {false, "Z 1\n", "", 229000000},
        {false, "\n", "", 229000000},
        // Two commands in one read: both taken, or only the first.
        {false, "F 100\nF 200\n", "RPRT 0\nRPRT 0\n", 200},
        {true, "F 100\nF 200\n", "RPRT 0\n", 100},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.gqrx ? "gqrx: " : "rigctld: ") + c.request);
        server s(c.gqrx, 229000000);
        ASSERT_GT(s.port, 0);
        const int fd = connect_to(s.port);
        EXPECT_EQ(exchange(fd, c.request, c.hz), c.reply);
        EXPECT_EQ(rigserve_freq(), c.hz);
        close(fd);
    }
    for (bool gqrx : {false, true}) {
        server s(gqrx, 1);
        const int fd = connect_to(s.port);
        EXPECT_EQ(exchange(fd, "\\dump_state\n", 1).compare(0, dump.size(), dump), 0);
        close(fd);
    }
}

TEST(RigServe, LineTakenWholeAcrossReads)
{
    server s(false, 0);
    const int fd = connect_to(s.port);
    send_text(fd, "F 1698");
    usleep(100000);
    EXPECT_EQ(exchange(fd, "12500\n", 169812500), "RPRT 0\n");
    // A line too long to be a command is dropped whole, the next one taken.
    EXPECT_EQ(exchange(fd, "F 1" + std::string(300, '0') + "\nF 7\n", 7), "RPRT 0\n");
    close(fd);
}

TEST(RigServe, QuitClosesTheConnection)
{
    for (bool gqrx : {false, true}) {
        SCOPED_TRACE(gqrx ? "gqrx" : "rigctld");
        server s(gqrx, 0);
        const int fd = connect_to(s.port);
        send_text(fd, "q\n");
        std::string text;
        EXPECT_FALSE(read_for(fd, 30000, &text));
        EXPECT_EQ(text, gqrx ? "" : "RPRT 0\n");
        close(fd);
    }
}

TEST(RigServe, OneClientInGqrxBehaviourSeveralInRigctld)
{
    for (bool gqrx : {false, true}) {
        SCOPED_TRACE(gqrx ? "gqrx" : "rigctld");
        server s(gqrx, 0);
        const int first = connect_to(s.port);
        EXPECT_EQ(exchange(first, "F 10\n", 10), "RPRT 0\n");
        const int second = connect_to(s.port);
        EXPECT_EQ(exchange(second, "F 20\n", 20), "RPRT 0\n");
        std::string text;
        if (gqrx) {
            EXPECT_FALSE(read_for(first, 30000, &text)) << "the first connection stays open";
        } else {
            EXPECT_EQ(exchange(first, "f\n", 20), "20\n");
        }
        close(first);
        close(second);
    }
}

TEST(RigServe, ClientsThatGoAwayLeaveTheServerServing)
{
    server s(false, 0);
    // One that resets its connection with commands unanswered, one that
    // sends and never reads until its replies cannot be sent, one that
    // closes halfway through a line.
    const int reset = connect_to(s.port);
    send_text(reset, "\\dump_state\n\\dump_state\n");
    const linger hard = {1, 0};
    setsockopt(reset, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close(reset);
    const int mute = connect_to(s.port);
    const int small = 4096;
    setsockopt(mute, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::string flood;
    for (int i = 0; i < 2000; i++)
        flood += "\\dump_state\n";
    send(mute, flood.data(), flood.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    const int half = connect_to(s.port);
    send_text(half, "F 12");
    close(half);

    const int fd = connect_to(s.port);
    EXPECT_EQ(exchange(fd, "F 169812500\n", 169812500), "RPRT 0\n");
    close(fd);
    close(mute);
}

TEST(RigServe, PortInUseIsRefused)
{
    server s(false, 0);
    ASSERT_GT(s.port, 0);
    EXPECT_EQ(rigserve_start(s.port, false, 0), -1);
}

// hamlib's rigctl with its network backend (model 2) against the server.
TEST(RigServe, HamlibClient)
{
    for (bool gqrx : {false, true}) {
        SCOPED_TRACE(gqrx ? "gqrx" : "rigctld");
        server s(gqrx, 0);
        child_spec c;
        c.argv = {"rigctl", "-m", "2", "-r", "127.0.0.1:" + std::to_string(s.port), "F",
                  "169812500", "f"};
        const child_result r = child_run(&c);
        if (r.status == 127)
            GTEST_SKIP() << "rigctl (Debian package libhamlib-utils) is not installed";
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "169812500\n");
        EXPECT_EQ(rigserve_freq(), 169812500);
    }
}

}  // namespace
