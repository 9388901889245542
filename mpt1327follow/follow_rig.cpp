// SPDX-License-Identifier: GPL-2.0-or-later
// The rigctl protocol client: one non-blocking TCP connection, a state
// machine stepped by follow_rig_poll.
#include "follow_rig.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "numarg.h"

namespace {

enum rig_state {
    RS_DOWN,        // no connection; the next try at retryAt
    RS_CONNECTING,  // connect in progress
    RS_CHECK,       // "\chk_vfo" sent, its answer awaited
    RS_READY,       // connected, nothing in flight
    RS_WAIT,        // "F" sent, its answer awaited
};

constexpr int64_t RIG_BACKOFF_FIRST_MS = 500;
constexpr int64_t RIG_BACKOFF_MAX_MS = 30000;
constexpr int64_t RIG_IDLE_MS = 100;

const char *rigHost = nullptr;
const char *rigPort = nullptr;
char address[300] = "";          // as messages show it
sockaddr_storage rigAddr;
socklen_t rigAddrLen = 0;        // 0: not resolved
rig_state state = RS_DOWN;
int fd = -1;
int64_t retryAt = 0;
int64_t backoff = RIG_BACKOFF_FIRST_MS;
int64_t deadline = 0;            // of the connect or the answer awaited
int64_t idleUntil = 0;           // the next look at an idle connection
bool vfoMode = false;            // rigctld -o: "F currVFO HZ"
int64_t wanted = 0;              // the newest frequency asked for, 0: none
int64_t sent = 0;                // the frequency in flight
int64_t tuned = 0;               // the last one confirmed
int64_t done = 0;                // the last one answered (tuned or refused)
bool trouble = false;
bool chkLate = false;            // "\chk_vfo" timed out: its answer may still come first
bool answeredHere = false;       // this connection has answered something
bool hungUp = false;             // the last one was closed by the receiver after an answer
rig_event queued = RIG_NOTHING;  // an event found while another was returned
char text[400] = "";
char out[64];                    // the command being written
int outLen = 0, outPos = 0;
char in[256];                    // the answer being read
int inLen = 0;

void rig_resolve()
{
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *res = nullptr;
    if (getaddrinfo(rigHost, rigPort, &hints, &res) != 0 || !res) {
        rigAddrLen = 0;
        return;
    }
    std::memcpy(&rigAddr, res->ai_addr, res->ai_addrlen);
    rigAddrLen = res->ai_addrlen;
    freeaddrinfo(res);
}

// Closes the connection; the next try is at retryAtMs.
void rig_close(int64_t retryAtMs)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
    state = RS_DOWN;
    retryAt = retryAtMs;
    inLen = outLen = outPos = 0;
    tuned = done = 0;  // what the receiver is tuned to is not known on the next connection
}

// Records a failure: closes the connection, schedules the next try and
// returns RIG_TROUBLE the first time after the receiver last answered.
rig_event rig_fail(int64_t nowMs, const char *why)
{
    rig_close(nowMs + backoff);
    backoff = backoff * 2 > RIG_BACKOFF_MAX_MS ? RIG_BACKOFF_MAX_MS : backoff * 2;
    hungUp = answeredHere && std::strcmp(why, "closed the connection") == 0;
    answeredHere = chkLate = false;
    if (trouble)
        return RIG_NOTHING;
    trouble = true;
    std::snprintf(text, sizeof text, "receiver %s %s", address, why);
    return RIG_TROUBLE;
}

// A rigctl reply came: trouble, if any, is over.
rig_event rig_answered()
{
    if (!trouble)
        return RIG_NOTHING;
    backoff = RIG_BACKOFF_FIRST_MS;
    trouble = false;
    return RIG_BACK;
}

void rig_send(int64_t nowMs, const char *line, rig_state next)
{
    outLen = std::snprintf(out, sizeof out, "%s", line);
    outPos = 0;
    inLen = 0;
    state = next;
    deadline = nowMs + (next == RS_CHECK ? RIG_CHK_MS : RIG_REPLY_MS);
}

// Writes what is left of the command. 0, or -1 when the connection failed.
int rig_write()
{
    while (outPos < outLen) {
        const ssize_t n = send(fd, out + outPos, size_t(outLen - outPos), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
        outPos += int(n);
    }
    return 0;
}

void rig_connect(int64_t nowMs)
{
    if (rigAddrLen == 0)
        rig_resolve();
    if (rigAddrLen == 0) {
        queued = rig_fail(nowMs, "cannot be found (the host name does not resolve)");
        return;
    }
    fd = socket(rigAddr.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        queued = rig_fail(nowMs, "cannot be reached (no socket)");
        return;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (connect(fd, reinterpret_cast<const sockaddr *>(&rigAddr), rigAddrLen) != 0 &&
        errno != EINPROGRESS) {
        char why[120];
        std::snprintf(why, sizeof why, "cannot be reached (%s)", std::strerror(errno));
        queued = rig_fail(nowMs, why);
        return;
    }
    state = RS_CONNECTING;
    deadline = nowMs + RIG_CONNECT_MS;
}

// true for a rigctl reply "RPRT n", n a decimal integer.
bool rig_is_reply(const char *line)
{
    if (std::strncmp(line, "RPRT ", 5) != 0)
        return false;
    const char *d = line + 5 + (line[5] == '-');
    if (*d == 0)
        return false;
    for (; *d; d++)
        if (*d < '0' || *d > '9')
            return false;
    return true;
}

// An answer that is not a rigctl reply: trouble, told once with what it
// was (shown safely: it may hold anything).
rig_event rig_garbage(const char *line)
{
    done = sent;
    state = RS_READY;
    if (trouble)
        return RIG_NOTHING;
    trouble = true;
    char shown[48];
    numarg_shown(shown, sizeof shown, line, std::strlen(line));
    std::snprintf(text, sizeof text, "receiver %s answers '%s', not a rigctl reply", address, shown);
    return RIG_TROUBLE;
}

// The answer to "\chk_vfo", from line.
void rig_check_answer(const char *line)
{
    const size_t n = std::strlen(line);
    vfoMode = n > 0 && line[n - 1] == '1' && !rig_is_reply(line);
    answeredHere = true;
}

// One line of an answer, without its end, at nowMs.
rig_event rig_line(const char *line, int64_t nowMs)
{
    if (chkLate && state == RS_WAIT && !rig_is_reply(line)) {
        // Answers come in order: before "F"'s, a line that is not a reply
        // is the slow "\chk_vfo"'s answer, and "F"'s has its whole wait
        // from now.
        chkLate = false;
        const bool sentAs = vfoMode;
        rig_check_answer(line);
        if (vfoMode != sentAs) {
            // "F" went in the other form: rigctld -o waits for a frequency
            // after it, one without -o takes "currVFO" for the frequency.
            // Connected again at once (the answer kept, for a check that
            // is slow again), "F" goes in the right form.
            rig_close(nowMs);
            answeredHere = false;
            return RIG_NOTHING;
        }
        deadline = nowMs + RIG_REPLY_MS;
        return RIG_NOTHING;
    }
    if (state == RS_CHECK) {
        // "0" or "1" from rigctld, "RPRT 1" from gqrx: the line is the
        // answer, whatever it holds (F's answer tells whether it is sane).
        rig_check_answer(line);
        state = RS_READY;
        // With a frequency wanted, or from a receiver that hung up after
        // answering, trouble is over when "F" is answered.
        return follow_rig_pending() || hungUp ? RIG_NOTHING : rig_answered();
    }
    if (state != RS_WAIT)
        return RIG_NOTHING;  // a late answer to "\chk_vfo": not ours
    if (!rig_is_reply(line))
        return rig_garbage(line);
    answeredHere = true;
    hungUp = chkLate = false;
    state = RS_READY;
    done = sent;
    const rig_event back = rig_answered();
    rig_event ev;
    if (std::strcmp(line + 5, "0") == 0) {
        tuned = sent;
        ev = RIG_TUNED;
    } else {
        std::snprintf(text, sizeof text, "receiver refused %lld Hz (%.40s)", (long long)sent, line);
        ev = RIG_REFUSED;
    }
    if (back == RIG_NOTHING)
        return ev;
    queued = ev;
    return back;
}

// Reads what has come. An event, or RIG_NOTHING.
rig_event rig_read(int64_t nowMs)
{
    for (;;) {
        const ssize_t n = recv(fd, in + inLen, sizeof in - 1 - size_t(inLen), MSG_DONTWAIT);
        if (n == 0)
            return rig_fail(nowMs, "closed the connection");
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                return RIG_NOTHING;
            char why[120];
            std::snprintf(why, sizeof why, "lost the connection (%s)", std::strerror(errno));
            return rig_fail(nowMs, why);
        }
        inLen += int(n);
        char *nl;
        while ((nl = static_cast<char *>(std::memchr(in, '\n', size_t(inLen))))) {
            *nl = 0;
            if (nl > in && nl[-1] == '\r')
                nl[-1] = 0;
            const rig_event ev = rig_line(in, nowMs);
            if (state == RS_DOWN)
                return ev;  // the line closed the connection
            const int used = int(nl - in) + 1;
            std::memmove(in, nl + 1, size_t(inLen - used));
            inLen -= used;
            if (ev != RIG_NOTHING)
                return ev;
        }
        if (inLen == int(sizeof in) - 1)
            inLen = 0;  // a line longer than any answer: dropped
    }
}

}  // namespace

void follow_rig_start(const char *host, const char *port)
{
    follow_rig_stop();
    rigHost = host;
    rigPort = port;
    std::snprintf(address, sizeof address, std::strchr(host, ':') ? "[%.255s]:%s" : "%.255s:%s", host, port);
    rig_resolve();
    retryAt = 0;
    backoff = RIG_BACKOFF_FIRST_MS;
    vfoMode = trouble = answeredHere = hungUp = chkLate = false;
    wanted = sent = tuned = done = 0;
    queued = RIG_NOTHING;
    inLen = outLen = outPos = 0;
}

void follow_rig_want(int64_t hz)
{
    wanted = hz;
    done = 0;  // asked again: sent again, even after a refusal
}

rig_event follow_rig_poll(int64_t nowMs)
{
    if (queued != RIG_NOTHING) {
        const rig_event ev = queued;
        queued = RIG_NOTHING;
        return ev;
    }
    if (state == RS_DOWN) {
        if (nowMs < retryAt)
            return RIG_NOTHING;
        rig_connect(nowMs);
        return follow_rig_poll(nowMs);
    }
    // Idle (connected, nothing to send or await): the socket is looked at
    // every RIG_IDLE_MS only, for a server that closed the connection.
    const bool idle = state == RS_READY && !(wanted && wanted != tuned && wanted != done);
    if (idle && nowMs < idleUntil)
        return RIG_NOTHING;
    idleUntil = nowMs + RIG_IDLE_MS;
    pollfd p = {fd, short(POLLIN | (state == RS_CONNECTING || outPos < outLen ? POLLOUT : 0)), 0};
    if (poll(&p, 1, 0) < 0)
        return RIG_NOTHING;
    if (state == RS_CONNECTING) {
        if (!(p.revents & (POLLOUT | POLLERR | POLLHUP)))
            return nowMs >= deadline ? rig_fail(nowMs, "does not answer (connecting timed out)")
                                     : RIG_NOTHING;
        int err = 0;
        socklen_t len = sizeof err;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err) {
            char why[120];
            std::snprintf(why, sizeof why, "cannot be reached (%s)", std::strerror(err));
            return rig_fail(nowMs, why);
        }
        rig_send(nowMs, "\\chk_vfo\n", RS_CHECK);
    }
    if (outPos < outLen && rig_write() != 0)
        return rig_fail(nowMs, "lost the connection (writing failed)");
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
        const rig_event ev = rig_read(nowMs);
        if (ev != RIG_NOTHING)
            return ev;
    }
    if (state == RS_CHECK && nowMs >= deadline) {
        state = RS_READY;  // no answer yet: a server that does not know the question, or a slow one
        chkLate = true;
    }
    if (state == RS_WAIT && nowMs >= deadline)
        return rig_fail(nowMs, "does not answer (no reply within 5 s)");
    if (state == RS_READY && wanted && wanted != tuned && wanted != done) {
        char line[48];
        std::snprintf(line, sizeof line, vfoMode ? "F currVFO %lld\n" : "F %lld\n", (long long)wanted);
        sent = wanted;
        rig_send(nowMs, line, RS_WAIT);
        if (rig_write() != 0)
            return rig_fail(nowMs, "lost the connection (writing failed)");
    }
    return RIG_NOTHING;
}

int64_t follow_rig_tuned()
{
    return tuned;
}

int64_t follow_rig_pending()
{
    return wanted && wanted != tuned && wanted != done ? wanted : 0;
}

int64_t follow_rig_answered()
{
    return done;
}

bool follow_rig_trouble()
{
    return trouble;
}

const char *follow_rig_text()
{
    return text;
}

const char *follow_rig_address()
{
    return address;
}

void follow_rig_stop()
{
    if (fd >= 0)
        close(fd);
    fd = -1;
    state = RS_DOWN;
}
