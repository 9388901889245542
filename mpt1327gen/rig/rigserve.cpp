// SPDX-License-Identifier: GPL-2.0-or-later
// Remote-control server: one thread polls the listening socket, a wake-up
// pipe and the clients; the tuned frequency is an atomic shared with the
// audio loop, the only state the two threads share.
#include "rigserve.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "listen.h"
#include "rigproto.h"

namespace {

// Longest command line kept; a longer one is dropped up to its line end.
constexpr size_t RIGSERVE_LINE_MAX = 256;

struct client {
    int fd;
    std::string line;  // bytes of the command line being read
    bool skipping;     // dropping a line too long, up to its end
};

std::atomic<int64_t> rigserve_hz{0};
bool rigserve_gqrx = false;
int rigserve_listen = -1;
int rigserve_wake[2] = {-1, -1};  // a byte written to [1] stops the thread
std::vector<client> rigserve_clients;
std::thread rigserve_thread;

void close_client(size_t i)
{
    close(rigserve_clients[i].fd);
    rigserve_clients.erase(rigserve_clients.begin() + static_cast<long>(i));
}

// Sends the reply whole or not at all: 0, or -1 when the client must go.
int reply(int fd, const char *text)
{
    const size_t n = std::strlen(text);
    return send(fd, text, n, MSG_NOSIGNAL | MSG_DONTWAIT) == static_cast<ssize_t>(n) ? 0 : -1;
}

// Carries out one command line for the client on fd. Returns 0, or -1
// when the connection is to be closed.
int command(int fd, const std::string &line)
{
    int64_t hz = rigserve_hz.load();
    std::string text;
    const bool closing = rigproto_answer(rigserve_gqrx, line, &hz, &text);
    rigserve_hz.store(hz);
    const int sent = text.empty() ? 0 : reply(fd, text.c_str());
    return closing ? -1 : sent;
}

// Reads what the client sent and answers it: 0, or -1 when it is to be closed.
int serve(client *c)
{
    char buf[1024];
    const ssize_t n = recv(c->fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
    if (n == 0)
        return -1;
    if (rigserve_gqrx)
        return command(c->fd, rigproto_gqrx_command(buf, static_cast<size_t>(n)));
    for (ssize_t i = 0; i < n; i++) {
        if (buf[i] != '\n') {
            if (c->line.size() < RIGSERVE_LINE_MAX)
                c->line += buf[i];
            else
                c->skipping = true;
            continue;
        }
        const bool skipped = c->skipping;
        const std::string line = std::move(c->line);
        c->line.clear();
        c->skipping = false;
        if (!skipped && command(c->fd, line) != 0)
            return -1;
    }
    return 0;
}

void accept_client()
{
    const int fd = accept(rigserve_listen, nullptr, nullptr);
    if (fd < 0)
        return;
    if (rigserve_gqrx) {
        while (!rigserve_clients.empty())
            close_client(0);
    } else if (rigserve_clients.size() >= RIGSERVE_MAX_CLIENTS) {
        close(fd);
        return;
    }
    rigserve_clients.push_back({fd, std::string(), false});
}

void run()
{
    std::vector<pollfd> fds;
    while (true) {
        fds.assign({{rigserve_wake[0], POLLIN, 0}, {rigserve_listen, POLLIN, 0}});
        for (const client &c : rigserve_clients)
            fds.push_back({c.fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            std::fprintf(stderr, "mpt1327gen: receiver control stops: %s\n",
                         std::strerror(errno));
            return;
        }
        if (fds[0].revents)
            return;
        // Clients first, by their place in fds: accepting changes the list.
        for (size_t i = fds.size(); i-- > 2;)
            if (fds[i].revents && serve(&rigserve_clients[i - 2]) != 0)
                close_client(i - 2);
        if (fds[1].revents)
            accept_client();
    }
}

}  // namespace

int rigserve_start(int port, bool gqrx, int64_t hz)
{
    int bound = 0;
    const int fd = gen_listen(port, SOCK_CLOEXEC | SOCK_NONBLOCK, &bound);
    if (fd < 0)
        return -1;
    int wake[2] = {-1, -1};
    if (pipe2(wake, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "mpt1327gen: cannot listen on 127.0.0.1:%d: %s\n", port,
                     std::strerror(errno));
        close(fd);
        return -1;
    }
    rigserve_gqrx = gqrx;
    rigserve_hz.store(hz);
    rigserve_listen = fd;
    rigserve_wake[0] = wake[0];
    rigserve_wake[1] = wake[1];
    rigserve_thread = std::thread(run);
    return bound;
}

int64_t rigserve_freq()
{
    return rigserve_hz.load();
}

void rigserve_stop()
{
    const char b = 0;
    if (write(rigserve_wake[1], &b, 1) != 1)
        std::fprintf(stderr, "mpt1327gen: cannot stop the receiver control\n");
    rigserve_thread.join();
    while (!rigserve_clients.empty())
        close_client(0);
    close(rigserve_listen);
    close(rigserve_wake[0]);
    close(rigserve_wake[1]);
    rigserve_listen = rigserve_wake[0] = rigserve_wake[1] = -1;
}
