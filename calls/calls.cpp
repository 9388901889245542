// SPDX-License-Identifier: GPL-2.0-or-later
// The call table: one open call per traffic channel, the followed one
// among them, and the emergency markers (acknowledgements and requests)
// waiting for their call.
#include "calls.h"

namespace {

constexpr int CHANNELS = 1024;
constexpr int RANK_EMERGENCY = 1000;  // above every --priority item (at most 64)
constexpr int64_t EMERGENCY_WINDOW_MS = 10000;
constexpr int PENDING_MAX = 8;

struct pending_emergency {
    unsigned prefix, a, b;
    int64_t soundMs;  // when the marker came; 0: slot free
};

// A channel's slot: free, holding an open call, or holding a call that
// lost the receiver to a higher-ranked one and is logged already: its
// repeated go-to-channels are taken in silence until its channel is
// cleared, given to another call, or it has lasted maxCall.
enum slot_state : unsigned char { SLOT_FREE, SLOT_OPEN, SLOT_PREEMPTED };

calls_settings settings;
calls_call calls[CHANNELS];
slot_state slot[CHANNELS];
int current = -1;  // channel of the call given the receiver, -1: none
int64_t tunedHz = 0;  // the frequency the receiver confirmed last, 0: not known
pending_emergency pending[PENDING_MAX];

bool table_same(const calls_gtc *a, const calls_gtc *b)
{
    return a->prefix == b->prefix && a->from == b->from && a->to == b->to && a->data == b->data &&
           a->sys == b->sys;
}

bool table_emergency(const calls_gtc *g, int64_t soundMs)
{
    for (pending_emergency &p : pending) {
        if (p.soundMs == 0 || soundMs - p.soundMs > EMERGENCY_WINDOW_MS || p.prefix != g->prefix)
            continue;
        if ((p.a == g->from && p.b == g->to) || (p.a == g->to && p.b == g->from))
            return true;
    }
    return false;
}

int table_rank(const calls_call *c)
{
    if (c->emergency)
        return RANK_EMERGENCY;
    const int i = calls_list_match(&settings.priority, c->gtc.prefix, c->gtc.from, c->gtc.to);
    return i < 0 ? 0 : CALLS_LIST_MAX - i;
}

// Why call c (not yet followed) is not to be followed now, or null when
// it is to be.
const char *table_why_not(const calls_call *c, bool reachable)
{
    const calls_gtc *g = &c->gtc;
    if (g->data && !settings.data)
        return "data";
    if (calls_list_match(&settings.ignore, g->prefix, g->from, g->to) >= 0 ||
        (settings.follow.count > 0 && calls_list_match(&settings.follow, g->prefix, g->from, g->to) < 0))
        return "ignored";
    if (!g->inPlan)
        return "outside the plan";
    if (current >= 0) {
        const int held = calls[current].rank;
        if (c->rank < held)
            return "lower priority";
        if (c->rank == held || !settings.preempt)
            return "busy";
    }
    if (!reachable)
        return "receiver unreachable";
    return nullptr;
}

// Call c loses the receiver (it ends, or another call takes the
// receiver): not followed yet, it was superseded unless a failure said why.
void table_release(calls_call *c)
{
    if (c->following && !c->followed && !c->whyNot)
        c->whyNot = "superseded";
}

void table_end(unsigned chan, const char *why, const calls_clock *t)
{
    if (slot[chan] == SLOT_PREEMPTED) {
        slot[chan] = SLOT_FREE;
        return;
    }
    calls_call *c = &calls[chan];
    table_release(c);
    c->ended = why;
    c->endWall = t->wallMs;
    slot[chan] = SLOT_FREE;
    if (current == int(chan))
        current = -1;
    calls_ended(c);
}

// Gives call chan the receiver; followed at once when the receiver is on
// its frequency already. A call that held the receiver ends "preempted".
void table_follow(unsigned chan, const calls_clock *t)
{
    if (current >= 0) {
        const unsigned held = unsigned(current);
        table_end(held, "preempted", t);
        slot[held] = SLOT_PREEMPTED;
    }
    calls_call *c = &calls[chan];
    c->following = true;
    c->whyNot = nullptr;
    c->followed = tunedHz != 0 && c->gtc.freqHz == tunedHz;
    current = int(chan);
}

}  // namespace

void calls_setup(const calls_settings *s)
{
    settings = *s;
    for (slot_state &st : slot)
        st = SLOT_FREE;
    for (pending_emergency &p : pending)
        p = {};
    current = -1;
    tunedHz = 0;
}

void calls_goto(const calls_gtc *g, const calls_clock *t, bool reachable)
{
    const unsigned chan = g->chan % CHANNELS;
    calls_call *c = &calls[chan];
    if (slot[chan] != SLOT_FREE && table_same(&c->gtc, g)) {
        c->lastSound = t->soundMs;
        if (slot[chan] == SLOT_PREEMPTED)
            return;
        if (!c->following && !c->emergency && table_emergency(g, t->soundMs)) {
            c->emergency = true;
            c->rank = table_rank(c);
        }
        // A late entry: a call left for a held one or for the receiver.
        if (!c->following && table_why_not(c, reachable) == nullptr) {
            table_follow(chan, t);
            calls_started(c);
        }
        return;
    }
    if (slot[chan] != SLOT_FREE)
        table_end(chan, "reassigned", t);
    *c = {};
    c->gtc = *g;
    c->gtc.chan = chan;
    c->startSound = c->lastSound = t->soundMs;
    c->startWall = t->wallMs;
    c->emergency = table_emergency(g, t->soundMs);
    c->rank = table_rank(c);
    c->whyNot = table_why_not(c, reachable);
    slot[chan] = SLOT_OPEN;
    if (!c->whyNot)
        table_follow(chan, t);
    calls_started(c);
}

void calls_ack(unsigned prefix, unsigned ident1, unsigned ident2, unsigned func,
               const calls_clock *t)
{
    if (func == 5)
        calls_emergency_request(prefix, ident1, ident2, t);
}

void calls_emergency_request(unsigned prefix, unsigned ident1, unsigned ident2, const calls_clock *t)
{
    pending_emergency *oldest = &pending[0];
    for (pending_emergency &p : pending)
        if (p.soundMs < oldest->soundMs)
            oldest = &p;
    *oldest = {prefix, ident1, ident2, t->soundMs > 0 ? t->soundMs : 1};
}

void calls_clear(unsigned chan, const calls_clock *t)
{
    if (chan < CHANNELS && slot[chan] != SLOT_FREE)
        table_end(chan, "clear", t);
}

void calls_silence(const calls_clock *t)
{
    if (current >= 0)
        table_end(unsigned(current), "silence", t);
}

void calls_tick(const calls_clock *t)
{
    const int64_t limit = int64_t(settings.maxCall * 1000);
    for (unsigned chan = 0; chan < CHANNELS; chan++)
        if (slot[chan] != SLOT_FREE && t->soundMs - calls[chan].startSound >= limit)
            table_end(chan, "max-call", t);
}

void calls_exit(const calls_clock *t)
{
    for (unsigned chan = 0; chan < CHANNELS; chan++)
        if (slot[chan] != SLOT_FREE)
            table_end(chan, "exit", t);
}

void calls_tuned(int64_t freqHz)
{
    tunedHz = freqHz;
    if (current < 0)
        return;
    calls_call *c = &calls[current];
    if (c->gtc.freqHz == freqHz) {
        c->followed = true;
        c->whyNot = nullptr;
    }
}

void calls_tune_failed(int64_t freqHz, calls_fault fault)
{
    if (fault == CALLS_UNREACHABLE)
        tunedHz = 0;
    if (current < 0)
        return;
    calls_call *c = &calls[current];
    if (c->followed || (freqHz != 0 && freqHz != c->gtc.freqHz))
        return;
    if (fault == CALLS_REFUSED) {
        c->whyNot = "refused";
        current = -1;
    } else {
        c->whyNot = "receiver unreachable";
    }
}

const calls_call *calls_current()
{
    return current >= 0 ? &calls[current] : nullptr;
}
