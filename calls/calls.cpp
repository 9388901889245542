// SPDX-License-Identifier: GPL-2.0-or-later
// The call table: one open call per traffic channel, the followed one
// among them, and the emergency acknowledgements waiting for their call.
#include "calls.h"

namespace {

constexpr int CHANNELS = 1024;
constexpr int RANK_EMERGENCY = 1000;  // above every --priority item (at most 64)
constexpr int64_t EMERGENCY_WINDOW_MS = 10000;
constexpr int PENDING_MAX = 8;

struct pending_emergency {
    unsigned prefix, a, b;
    int64_t soundMs;  // when the acknowledgement came; 0: slot free
};

calls_settings settings;
calls_call calls[CHANNELS];
bool isOpen[CHANNELS];
int current = -1;  // channel of the followed call, -1: none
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

void table_end(unsigned chan, const char *why, const calls_clock *t)
{
    calls_call *c = &calls[chan];
    c->ended = why;
    c->endWall = t->wallMs;
    isOpen[chan] = false;
    if (current == int(chan))
        current = -1;
    calls_ended(c);
}

}  // namespace

void calls_setup(const calls_settings *s)
{
    settings = *s;
    for (bool &b : isOpen)
        b = false;
    for (pending_emergency &p : pending)
        p = {};
    current = -1;
}

void calls_goto(const calls_gtc *g, const calls_clock *t, bool reachable)
{
    const unsigned chan = g->chan % CHANNELS;
    calls_call *c = &calls[chan];
    if (isOpen[chan] && table_same(&c->gtc, g)) {
        c->lastSound = t->soundMs;
        if (!c->followed && !c->emergency && table_emergency(g, t->soundMs)) {
            c->emergency = true;
            c->rank = table_rank(c);
        }
        // A late entry: a call left for a held one or for the receiver.
        if (!c->followed && table_why_not(c, reachable) == nullptr) {
            c->followed = true;
            c->whyNot = nullptr;
            current = int(chan);
            calls_started(c);
        }
        return;
    }
    if (isOpen[chan])
        table_end(chan, "reassigned", t);
    *c = {};
    c->gtc = *g;
    c->gtc.chan = chan;
    c->startSound = c->lastSound = t->soundMs;
    c->startWall = t->wallMs;
    c->emergency = table_emergency(g, t->soundMs);
    c->rank = table_rank(c);
    c->whyNot = table_why_not(c, reachable);
    c->followed = c->whyNot == nullptr;
    isOpen[chan] = true;
    if (c->followed)
        current = int(chan);
    calls_started(c);
}

void calls_ack(unsigned prefix, unsigned ident1, unsigned ident2, unsigned func,
               const calls_clock *t)
{
    if (func != 5)
        return;
    pending_emergency *slot = &pending[0];
    for (pending_emergency &p : pending)
        if (p.soundMs < slot->soundMs)
            slot = &p;
    *slot = {prefix, ident1, ident2, t->soundMs > 0 ? t->soundMs : 1};
}

void calls_clear(unsigned chan, const calls_clock *t)
{
    if (chan < CHANNELS && isOpen[chan])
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
        if (isOpen[chan] && t->soundMs - calls[chan].startSound >= limit)
            table_end(chan, "max-call", t);
}

void calls_exit(const calls_clock *t)
{
    for (unsigned chan = 0; chan < CHANNELS; chan++)
        if (isOpen[chan])
            table_end(chan, "exit", t);
}

const calls_call *calls_current()
{
    return current >= 0 ? &calls[current] : nullptr;
}
