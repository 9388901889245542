// SPDX-License-Identifier: GPL-2.0-or-later
// The follower's call policy: where the receiver is to be, from the events
// of the decode loop (the call the call table follows now, a codeword on
// the traffic channel, the carrier detector's quiet time, a tick, a move
// to another control channel, the stop). Pure logic on a record: events
// in, what to do out (a frequency to ask the receiver for, a followed
// call's traffic channel gone silent, the receiver back on the control
// channel after some time away), returned as values; the program does
// the I/O.
//
// Two receivers: the tuned receiver goes to each followed call's channel
// and stays there between calls. One receiver: it leaves the control
// channel for a followed call and comes back to it when the call ends;
// while it is away the traffic channel's own signalling (its system
// codewords end in the inverted sync word) and its carrier tell that the
// call goes on. A followed call's channel is silent when, for --hold
// seconds, there has been no carrier and (one receiver) no traffic
// channel signalling, counted from the tune.
//
// The network's move message names another control channel: one receiver
// goes there, and back to the control channel it left when nothing is
// decoded on the new one within POLICY_MOVE_MS (a move meant for other
// units, or a channel the plan puts elsewhere). Two receivers: the
// control channel's receiver is not the follower's to tune.
#pragma once
#include <cstdint>

// A moved control channel must be heard within POLICY_MOVE_MS of the
// move; what is decoded in its first POLICY_MOVE_SETTLE_MS is still the
// old channel's (the sound on the way, the receiver moving).
constexpr int64_t POLICY_MOVE_MS = 2500;
constexpr int64_t POLICY_MOVE_SETTLE_MS = 500;

// The call the call table follows now, as the policy needs it.
struct policy_call {
    bool any;          // false: none (the rest is not looked at)
    unsigned chan;     // its traffic channel
    int64_t startMs;   // when it opened, sound time (with chan, which call it is)
    int64_t freqHz;    // the channel's frequency
};

// What the program is to do after an event.
struct policy_out {
    int64_t tuneHz;    // ask the receiver for this frequency; 0: nothing new to ask
    bool newCall;      // the receiver is put on another call: the carrier detector starts afresh
    bool silence;      // the followed call's channel has been silent for --hold: end it
    int64_t backMs;    // >= 0: the receiver is back on the control channel after this many ms away
    bool moveFailed;   // nothing was heard on the channel a move named: back on the one before
};

struct follow_policy {
    bool oneReceiver;  // the receiver leaves the control channel for each call
    bool stereo;       // two receivers, the tuned one's audio beside the control channel's
    int64_t holdMs;    // silence that ends a followed call
    int64_t controlHz; // the control channel the follower expects
    int64_t wantedHz;  // the frequency asked for last, 0: none
    bool away;         // one receiver: it is off the control channel
    int64_t awaySince; // sound time it left
    int64_t lastTraffic;  // sound time of the last traffic channel codeword (or of the tune)
    bool onCall;       // the receiver is on a followed call ...
    unsigned onChan;   // ... this one
    int64_t onStart;
    bool moving;       // one receiver: moved to a control channel not heard yet ...
    int64_t movedAt;   // ... since this sound time,
    int64_t movedFrom; // from this one
};

// Starts *p with nothing asked yet and the control channel controlHz
// (0 < hz <= 10^11); holdMs > 0. One receiver: tells to tune the control
// channel.
policy_out follow_policy_start(follow_policy *p, bool oneReceiver, bool stereo, int64_t holdMs,
                               int64_t controlHz);

// After every call table event: the call it follows now (c->any false:
// none) at sound time nowMs. Tells the call's frequency (or, one
// receiver, the control channel's once the call is over).
policy_out follow_policy_call(follow_policy *p, const policy_call *c, int64_t nowMs);

// A system codeword at nowMs, ending in the inverted sync word or not:
// true when it is the traffic channel's (the receiver away, inverted);
// its time counts as signalling on the traffic channel.
bool follow_policy_system(follow_policy *p, bool inverted, int64_t nowMs);

// An address codeword heard on the traffic channel at nowMs.
void follow_policy_traffic(follow_policy *p, int64_t nowMs);

// A tick (at least every 0.1 s of sound) at nowMs, the carrier detector
// having seen no carrier for quietMs: says whether the followed call's
// channel is silent (one receiver, or --stereo), or whether a move
// failed (and where the receiver goes back to).
policy_out follow_policy_tick(follow_policy *p, int64_t nowMs, int64_t quietMs);

// The control channel the follower expects moves to controlHz (another
// network heard, or the network's move message): one receiver on it
// tells to tune there.
policy_out follow_policy_control(follow_policy *p, int64_t controlHz);

// The network's move message at nowMs names control channel hz (its
// frequency by the plan): one receiver tells to tune there.
policy_out follow_policy_move(follow_policy *p, int64_t hz, int64_t nowMs);

// A codeword decoded on the control channel at nowMs: it is where it is
// expected.
void follow_policy_heard(follow_policy *p, int64_t nowMs);

// The program stops at nowMs (after the call table has ended every
// call): one receiver goes back to the control channel.
policy_out follow_policy_stop(follow_policy *p, int64_t nowMs);

// One receiver: how long the control channel has not been heard because
// of call c (the one the receiver is on), at nowMs; else -1.
int64_t follow_policy_away_ms(const follow_policy *p, unsigned chan, int64_t startMs, int64_t nowMs);
