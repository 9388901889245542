// SPDX-License-Identifier: GPL-2.0-or-later
// rtl_tcp server: one thread, the band's loop; between blocks it takes
// what commands the client has sent, then sends the block whole (waiting
// for a slow client) and sleeps to the block's end in real time.
#include "band_tcp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

constexpr size_t COMMAND_BYTES = 5;

uint32_t be32(const uint8_t *b)
{
    return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
           static_cast<uint32_t>(b[2]) << 8 | b[3];
}

// Sends all of n bytes: 0, or -1 when the client has gone.
int send_all(int fd, const uint8_t *b, size_t n)
{
    while (n > 0) {
        const ssize_t k = send(fd, b, n, MSG_NOSIGNAL);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            return -1;
        b += k;
        n -= static_cast<size_t>(k);
    }
    return 0;
}

// The receiver's tuning, as the commands leave it.
struct tuning {
    int64_t center;
    int rate;
    double ppm;
};

// Carries out one command on t.
void command(const uint8_t *c, tuning *t)
{
    const uint32_t v = be32(c + 1);
    if (c[0] == 0x01)
        t->center = v;
    else if (c[0] == 0x02 && v >= 240000 && v <= 3200000)
        t->rate = static_cast<int>(v);
    else if (c[0] == 0x05 && static_cast<int32_t>(v) >= -1000 && static_cast<int32_t>(v) <= 1000)
        t->ppm = static_cast<int32_t>(v);
}

// Takes the commands the client has sent so far into t, the bytes of a
// command not yet whole kept in pending. Returns 0, or -1 when it has gone.
int take_commands(int fd, uint8_t pending[COMMAND_BYTES], size_t *have, tuning *t)
{
    for (;;) {
        const ssize_t k = recv(fd, pending + *have, COMMAND_BYTES - *have, MSG_DONTWAIT);
        if (k < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
        if (k == 0)
            return -1;
        *have += static_cast<size_t>(k);
        if (*have == COMMAND_BYTES) {
            command(pending, t);
            *have = 0;
        }
    }
}

}  // namespace

int band_tcp_serve(int lfd, const band_run_params *p, scenario_reader *r, scenario_error *err)
{
    if (band_start(p, r, err) != 0)
        return 1;
    tuning t = {p->band.center, p->band.rate, p->band.ppm};
    int fd = -1;
    uint8_t pending[COMMAND_BYTES];
    size_t have = 0;
    auto start = std::chrono::steady_clock::now();
    double served = 0;  // seconds of samples sent to this client
    int got = 0, rr = 0;
    for (;;) {
        if (fd < 0) {
            fd = accept(lfd, nullptr, nullptr);
            if (fd < 0) {
                if (errno == EINTR)
                    continue;
                std::fprintf(stderr, "mpt1327gen: cannot take a client: %s\n",
                             std::strerror(errno));
                rr = -1;
                break;
            }
            uint8_t h[12] = {'R', 'T', 'L', '0'};
            for (int k = 0; k < 4; k++) {
                h[4 + k] = static_cast<uint8_t>(BAND_TCP_TUNER >> (24 - 8 * k));
                h[8 + k] = static_cast<uint8_t>(BAND_TCP_GAINS >> (24 - 8 * k));
            }
            have = 0;
            start = std::chrono::steady_clock::now();
            served = 0;
            if (send_all(fd, h, sizeof h) != 0) {
                close(fd);
                fd = -1;
                continue;
            }
        }
        const tuning before = t;
        if (take_commands(fd, pending, &have, &t) != 0) {
            close(fd);
            fd = -1;
            continue;
        }
        if (t.center != before.center || t.rate != before.rate || t.ppm != before.ppm)
            band_retune(t.center, t.rate, t.ppm);
        const uint8_t *bytes;
        size_t n;
        if ((got = band_next(r, &bytes, &n, err)) != 1)
            break;
        if (send_all(fd, bytes, n) != 0) {
            close(fd);
            fd = -1;
            continue;
        }
        served += static_cast<double>(n / 2) / t.rate;
        std::this_thread::sleep_until(start + std::chrono::duration<double>(served));
    }
    if (fd >= 0)
        close(fd);
    band_stop();
    return rr != 0 ? -1 : got < 0 ? 1 : 0;
}
