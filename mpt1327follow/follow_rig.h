// SPDX-License-Identifier: GPL-2.0-or-later
// The receiver, through the rigctl network protocol that hamlib's rigctld,
// gqrx's remote control and SDR++'s rigctl server speak: a plain TCP
// client on a non-blocking socket, driven from the decode loop by
// follow_rig_poll, which never waits.
//
// One command in flight, one line at a time, integer hertz, no extended
// mode: "F HZ\n" (or "F currVFO HZ\n" to a rigctld that answered 1 to the
// one "\chk_vfo\n" asked after connecting; an answer "RPRT n", as gqrx
// gives, or none within RIG_CHK_MS, as from SDR++, means 0; one that comes
// later and says otherwise, with an "F" sent in the wrong form, has the
// connection opened again at once and the "F" sent in the right one),
// answered by a line "RPRT 0" (tuned) or "RPRT n" (refused). Only the
// newest wanted frequency is sent: wants that arrive while a command is in
// flight collapse into the newest (the ones replaced are superseded). A
// connection that is refused, times out (connecting, or a reply after
// RIG_REPLY_MS: the slowest receivers take 3 s) or is lost is closed and
// tried again after a backoff of 0.5 s doubling to 30 s, and the newest
// wanted frequency is sent again on the new connection. An answer that is
// not a rigctl reply is trouble too, told once with what it was; the
// connection stays. Trouble is over when the receiver answers "F" (or
// "\chk_vfo" while nothing is wanted).
//
// Each frequency wanted ends one way: confirmed (RIG_TUNED), refused
// (RIG_REFUSED), the receiver unreachable (RIG_TROUBLE, or wanted during
// trouble), or superseded by a newer want before it was sent.
#pragma once
#include <cstdint>

constexpr int64_t RIG_CONNECT_MS = 5000;  // connecting may take this long
constexpr int64_t RIG_CHK_MS = 1500;      // the wait for "\chk_vfo"'s answer
constexpr int64_t RIG_REPLY_MS = 5000;    // the wait for the answer to "F"

// What follow_rig_poll saw happen.
enum rig_event {
    RIG_NOTHING,
    RIG_TROUBLE,      // the receiver became unreachable (follow_rig_text says why) while
                      // follow_rig_pending() was wanted (0: nothing)
    RIG_BACK,         // it answers again after trouble
    RIG_TUNED,        // it confirmed follow_rig_tuned()
    RIG_REFUSED,      // it refused follow_rig_answered() (follow_rig_text has the answer)
};

// Starts the client afresh (nothing wanted, no trouble) for host (a name or a numeric address) and port (a
// decimal number, as text): the first connection is tried at the first
// poll. Names are resolved here, once (and again at a reconnection if
// that failed). Kept, not copied.
void follow_rig_start(const char *host, const char *port);

// Asks for frequency hz (1 .. 10^11) to be tuned; it replaces any wanted
// frequency not yet sent (which is then superseded).
void follow_rig_want(int64_t hz);

// Advances the client at time nowMs (a monotonic clock in milliseconds):
// polls the socket without waiting, reads answers, sends the next
// command. Returns what happened (at most one event; the next call
// gives the next).
rig_event follow_rig_poll(int64_t nowMs);

// The last frequency the receiver confirmed on this connection, or 0.
int64_t follow_rig_tuned();

// The frequency wanted and not yet confirmed, or 0.
int64_t follow_rig_pending();

// The last frequency the receiver answered (confirmed or refused), or 0.
int64_t follow_rig_answered();

// true from a failure until the receiver answers again.
bool follow_rig_trouble();

// The text of the last trouble or refusal (null-terminated, never null).
const char *follow_rig_text();

// The receiver's address as the messages show it: "HOST:PORT", an IPv6
// address in brackets ("[::1]:4532").
const char *follow_rig_address();

// Closes the connection (at exit).
void follow_rig_stop();
