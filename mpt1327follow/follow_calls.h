// SPDX-License-Identifier: GPL-2.0-or-later
// The call table: every call the network sends to a traffic channel, the
// one the receiver follows, and when each call ends. Pure logic: events in,
// decisions out through the program's two handlers below (bound at link
// time), no I/O.
//
// A go-to-channel opens a call on its channel; another one for the same
// channel, units and kind is the same call repeated. A call ends when its
// channel is given to another call ("reassigned"), a clear-down names its
// channel ("clear"), its traffic channel falls silent ("silence", for the
// followed call only, as the receiver on it tells), it has lasted --max-call seconds ("max-call"), or
// the program ends ("exit").
//
// Rank: an emergency call ranks above all; then the items of --priority,
// the first highest; then the rest. A call is followed unless it is data
// without --data ("data"), matched by --ignore or missed by --follow
// ("ignored"), on a channel outside the plan ("outside the plan"), while a
// call is held ("lower priority" when it ranks below the held call, "busy"
// when not, unless it ranks above it and --preempt is given), or while
// the receiver is unreachable ("receiver unreachable"). A call not
// followed at first is followed when its go-to-channel is repeated while
// the receiver is free (a late entry).
#pragma once
#include <cstdint>

#include "follow_opts.h"

// Times of an event: the sound's own clock (samples read, in ms), which
// the decisions use, and the wall clock (ms since 1970) for the log.
struct follow_clock {
    int64_t soundMs;
    int64_t wallMs;
};

// A go-to-channel as heard.
struct follow_gtc {
    uint16_t sys;         // system identity code
    const char *network;  // the network's name (kept: stable storage), or null
    unsigned chan;        // traffic channel 0..1023
    int64_t freqHz;       // its frequency by the plan
    bool inPlan;          // the channel lies inside the plan
    unsigned prefix, from, to;
    bool data;            // a data call
};

struct follow_call {
    follow_gtc gtc;
    int64_t startSound, lastSound;  // when opened, when its go-to-channel was last heard
    int64_t startWall, endWall;     // for the log
    bool emergency;
    bool followed;       // the receiver was sent to it
    const char *whyNot;  // null, or why it was not followed
    const char *ended;   // why it ended, once it has
    int rank;
};

// Starts an empty table under the options o (kept, not copied).
void follow_calls_setup(const follow_options *o);

// A go-to-channel heard on the control channel; reachable: the receiver
// answers now.
void follow_calls_gtc(const follow_gtc *g, const follow_clock *t, bool reachable);

// An acknowledgement: with function 5 (the emergency qualifier) it marks a
// go-to-channel within 10 s between the same two units of the same prefix
// (in either order) as an emergency call.
void follow_calls_ack(unsigned prefix, unsigned ident1, unsigned ident2, unsigned func,
                      const follow_clock *t);

// A clear-down of channel chan (0..1023): the call on it ends "clear".
void follow_calls_clear(unsigned chan, const follow_clock *t);

// The followed call's traffic channel has been silent for --hold seconds.
void follow_calls_silence(const follow_clock *t);

// Ends the calls that have lasted --max-call seconds; call at least every
// tenth of a second of sound.
void follow_calls_tick(const follow_clock *t);

// Ends every open call "exit".
void follow_calls_exit(const follow_clock *t);

// The call the receiver follows now, or null.
const follow_call *follow_calls_current();

// Supplied by the program: a call has opened (decided, followed or not),
// and a call has ended (c->ended set). c is valid during the call only.
void follow_call_started(const follow_call *c);
void follow_call_ended(const follow_call *c);
