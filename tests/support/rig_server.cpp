// SPDX-License-Identifier: GPL-2.0-or-later
// The tests' and benchmark's rigctl servers: one poll loop per server.
#include "rig_server.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "rigproto.h"

namespace {

int listen_on(int port, int *bound)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(fd, 8) != 0) {
        std::perror("rig_server: bind");
        close(fd);
        return -1;
    }
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    *bound = ntohs(a.sin_port);
    return fd;
}

// The answer of server s to line, or "" for none, for a receiver tuned
// to *hz; *closing set when the connection is to close after it.
std::string answer(const rig_server *s, const std::string &line, int64_t *hz, bool *closing)
{
    std::string reply;
    switch (s->kind) {
    case SERVER_RIGCTLD:
    case SERVER_HANGS_UP:
        return line == "\\chk_vfo" ? "0\n" : line.rfind("F ", 0) == 0 ? "RPRT 0\n" : "";
    case SERVER_RIGCTLD_VFO:
        if (line == "\\chk_vfo")
            return "1\n";
        return line.rfind("F currVFO ", 0) == 0 ? "RPRT 0\n" : "RPRT -1\n";
    case SERVER_GQRX:
        *closing = rigproto_answer(true, line, hz, &reply);
        return reply;
    case SERVER_SILENT:
        return "";
    case SERVER_REFUSES:
        return line == "\\chk_vfo" ? "0\n" : "RPRT -4\n";
    case SERVER_GARBAGE:
        return "\033[2Jbusy\a\n";
    }
    return "";
}

void serve(rig_server *s)
{
    int client = -1;
    std::string buf;
    int64_t hz = 0;  // the frequency tuned (gqrx)
    while (!s->stop) {
        pollfd p[2] = {{s->listenFd, POLLIN, 0}, {client, POLLIN, 0}};
        if (poll(p, client >= 0 ? 2 : 1, 20) <= 0)
            continue;
        if (p[0].revents & POLLIN) {
            const int c = accept4(s->listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) {
                if (client >= 0)
                    close(client);  // one client at a time, the newest
                client = c;
                buf.clear();
                std::lock_guard<std::mutex> g(s->lock);
                s->connections++;
            }
            continue;
        }
        if (client < 0 || !(p[1].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char tmp[512];
        const ssize_t n = recv(client, tmp, sizeof tmp, 0);
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        const int64_t readUs = int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
        if (n <= 0) {
            close(client);
            client = -1;
            continue;
        }
        std::vector<std::string> lines;
        if (s->kind == SERVER_GQRX) {
            lines.push_back(rigproto_gqrx_command(tmp, size_t(n)));  // the rest of the read is lost
        } else {
            buf.append(tmp, size_t(n));
            for (size_t nl; (nl = buf.find('\n')) != std::string::npos; buf.erase(0, nl + 1))
                lines.push_back(buf.substr(0, nl));
        }
        for (const std::string &line : lines) {
            {
                std::lock_guard<std::mutex> g(s->lock);
                s->lines.push_back(line);
                s->times.push_back(readUs);
            }
            bool closing = false;
            const std::string a = answer(s, line, &hz, &closing);
            if (!a.empty() && s->replyDelayMs)
                std::this_thread::sleep_for(std::chrono::milliseconds(s->replyDelayMs));
            if (!a.empty())
                send(client, a.data(), a.size(), MSG_NOSIGNAL);
            if (closing || (!a.empty() && (s->dropNext.exchange(false) || s->kind == SERVER_HANGS_UP))) {
                close(client);
                client = -1;
                break;
            }
        }
    }
    if (client >= 0)
        close(client);
}

}  // namespace

void rig_server_start(rig_server *s, int port)
{
    s->stop = false;
    s->listenFd = listen_on(port, &s->port);
    s->thread = std::thread(serve, s);
}

void rig_server_stop(rig_server *s)
{
    s->stop = true;
    if (s->thread.joinable())
        s->thread.join();
    if (s->listenFd >= 0)
        close(s->listenFd);
    s->listenFd = -1;
}

std::vector<std::string> rig_server_lines(rig_server *s)
{
    std::lock_guard<std::mutex> g(s->lock);
    return s->lines;
}

std::vector<int64_t> rig_server_times(rig_server *s)
{
    std::lock_guard<std::mutex> g(s->lock);
    return s->times;
}

int rig_server_connections(rig_server *s)
{
    std::lock_guard<std::mutex> g(s->lock);
    return s->connections;
}

int rig_free_port()
{
    int port = 0;
    const int fd = listen_on(0, &port);
    close(fd);
    return port;
}
