// SPDX-License-Identifier: GPL-2.0-or-later
// The call table: every call the network sends to a traffic channel, the
// one the receiver follows, and when each call ends. Pure logic: events in,
// decisions out through the program's two handlers below (bound at link
// time), no I/O. A library of its own, with the unit lists (calls_list)
// and the calls log's lines (calls_json), for every program that follows
// or records calls.
//
// A go-to-channel opens a call on its channel; another one for the same
// channel, units and kind is the same call repeated. A call ends when its
// channel is given to another call ("reassigned"), a clear-down names its
// channel ("clear"), its traffic channel falls silent ("silence", for the
// followed call only, as the receiver on it tells), it has lasted
// maxCall seconds ("max-call"), a higher-ranked call takes the receiver
// from it ("preempted", at that moment; its go-to-channels heard later
// are the same call's and open nothing until its channel is cleared or
// given to another call), or the program ends ("exit").
//
// Rank: an emergency call ranks above all; then the items of the priority
// list, the first highest; then the rest. A call is given the receiver
// unless it is data and data calls are not followed ("data"), matched by
// the ignore list or missed by a follow list ("ignored"), on a channel
// outside the plan ("outside the plan"), while a call is held ("lower
// priority" when it ranks below the held call, "busy" when not, unless it
// ranks above it and preemption is on), or while the receiver is
// unreachable ("receiver unreachable"). A call not given the receiver at
// first is given it when its go-to-channel is repeated while the receiver
// is free (a late entry).
//
// The receiver: a call given the receiver is "following" (the program
// sends the receiver to its frequency, calls_current names it) and is
// followed only once the receiver confirms that frequency (calls_tuned).
// The table takes the receiver to stay on the last frequency it confirmed
// until it confirms another or becomes unreachable, so a call on that
// frequency is followed at once. A call that ends, or loses the receiver,
// without that confirmation is not followed, and says why: "receiver
// unreachable" (the receiver stopped answering meanwhile), "refused" (it
// refused the frequency) or "superseded" (no answer came before a newer
// tune, or the call's end, took its place).
#pragma once
#include <cstdint>

#include "calls_list.h"

// What the table decides by, filled by the program from its options.
struct calls_settings {
    bool data;            // follow data calls too
    bool preempt;         // a higher-ranked call takes the receiver from a held one
    double maxCall;       // seconds a call may last (1..86400)
    calls_list follow;    // only calls of these units (count 0: all)
    calls_list ignore;    // never calls of these
    calls_list priority;  // higher first
};

// Times of an event: the sound's own clock (samples read, in ms), which
// the decisions use, and the wall clock (ms since 1970) for the log.
struct calls_clock {
    int64_t soundMs;
    int64_t wallMs;
};

// A go-to-channel as heard.
struct calls_gtc {
    uint16_t sys;         // system identity code
    const char *network;  // the network's name (kept: stable storage), or null
    unsigned chan;        // traffic channel 0..1023
    int64_t freqHz;       // its frequency by the plan
    bool inPlan;          // the channel lies inside the plan
    unsigned prefix, from, to;
    bool data;            // a data call
};

struct calls_call {
    calls_gtc gtc;
    int64_t startSound, lastSound;  // when opened, when its go-to-channel was last heard
    int64_t startWall, endWall;     // for the log
    bool emergency;
    bool following;      // it was given the receiver (the receiver was sent to it)
    bool followed;       // the receiver confirmed its frequency while it was given it
    const char *whyNot;  // null, or why it is not (yet) followed
    const char *ended;   // why it ended, once it has
    int rank;
};

// Starts an empty table under the settings s (copied).
void calls_setup(const calls_settings *s);

// A go-to-channel heard on the control channel; reachable: the receiver
// answers now.
void calls_goto(const calls_gtc *g, const calls_clock *t, bool reachable);

// An acknowledgement: with function 5 (the emergency qualifier) it marks a
// go-to-channel within 10 s between the same two units of the same prefix
// (in either order) as an emergency call.
void calls_ack(unsigned prefix, unsigned ident1, unsigned ident2, unsigned func,
               const calls_clock *t);

// An emergency call request (RQE) of unit ident2 for unit ident1 of
// prefix: it marks a go-to-channel within 10 s between the two (in either
// order) as an emergency call, as an emergency acknowledgement does.
void calls_emergency_request(unsigned prefix, unsigned ident1, unsigned ident2, const calls_clock *t);

// A clear-down of channel chan (0..1023): the call on it ends "clear".
void calls_clear(unsigned chan, const calls_clock *t);

// The followed call's traffic channel has been silent long enough.
void calls_silence(const calls_clock *t);

// Ends the calls that have lasted maxCall seconds; call at least every
// tenth of a second of sound.
void calls_tick(const calls_clock *t);

// Ends every open call "exit".
void calls_exit(const calls_clock *t);

// The receiver confirmed that it is on freqHz (whatever call asked for
// it): the call given the receiver, when it is on freqHz, is followed.
void calls_tuned(int64_t freqHz);

// Why a tune failed.
enum calls_fault {
    CALLS_UNREACHABLE,  // the receiver does not answer (it is tried again)
    CALLS_REFUSED,      // the receiver answered that it will not go there
};

// The receiver was not put on freqHz (0: whichever frequency it was
// asked for). When the call given the receiver is on that frequency and
// not yet followed: CALLS_UNREACHABLE marks it "receiver unreachable" and
// it keeps the receiver (a calls_tuned when the receiver answers again
// still follows it); CALLS_REFUSED marks it "refused" and frees the
// receiver, and its repeated go-to-channels do not give it the receiver
// again. CALLS_UNREACHABLE also forgets the receiver's frequency.
void calls_tune_failed(int64_t freqHz, calls_fault fault);

// The call given the receiver now (followed or still following), or null.
const calls_call *calls_current();

// Supplied by the program: a call has opened (c->following: given the
// receiver, else c->whyNot says why not), or has been given the receiver
// by a late entry (c->lastSound after c->startSound); and a call has ended
// (c->ended set; c->followed and c->whyNot final). c is valid during the
// call only.
void calls_started(const calls_call *c);
void calls_ended(const calls_call *c);
