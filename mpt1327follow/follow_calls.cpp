// SPDX-License-Identifier: GPL-2.0-or-later
// The call table: one open call per traffic channel, the followed one
// among them, and the emergency acknowledgements waiting for their call.
#include "follow_calls.h"

namespace {

constexpr int CHANNELS = 1024;
constexpr int RANK_EMERGENCY = 1000;  // above every --priority item (at most 64)
constexpr int64_t EMERGENCY_WINDOW_MS = 10000;
constexpr int PENDING_MAX = 8;

struct pending_emergency {
    unsigned prefix, a, b;
    int64_t soundMs;  // when the acknowledgement came; 0: slot free
};

const follow_options *opts = nullptr;
follow_call calls[CHANNELS];
bool isOpen[CHANNELS];
int current = -1;  // channel of the followed call, -1: none
pending_emergency pending[PENDING_MAX];

bool calls_same(const follow_gtc *a, const follow_gtc *b)
{
    return a->prefix == b->prefix && a->from == b->from && a->to == b->to && a->data == b->data &&
           a->sys == b->sys;
}

bool calls_emergency(const follow_gtc *g, int64_t soundMs)
{
    for (pending_emergency &p : pending) {
        if (p.soundMs == 0 || soundMs - p.soundMs > EMERGENCY_WINDOW_MS || p.prefix != g->prefix)
            continue;
        if ((p.a == g->from && p.b == g->to) || (p.a == g->to && p.b == g->from))
            return true;
    }
    return false;
}

int calls_rank(const follow_call *c)
{
    if (c->emergency)
        return RANK_EMERGENCY;
    const int i = follow_list_match(&opts->priority, c->gtc.prefix, c->gtc.from, c->gtc.to);
    return i < 0 ? 0 : FOLLOW_LIST_MAX - i;
}

// Why call c (not yet followed) is not to be followed now, or null when
// it is to be.
const char *calls_why_not(const follow_call *c, bool reachable)
{
    const follow_gtc *g = &c->gtc;
    if (g->data && !opts->data)
        return "data";
    if (follow_list_match(&opts->ignore, g->prefix, g->from, g->to) >= 0 ||
        (opts->follow.count > 0 && follow_list_match(&opts->follow, g->prefix, g->from, g->to) < 0))
        return "ignored";
    if (!g->inPlan)
        return "outside the plan";
    if (current >= 0) {
        const int held = calls[current].rank;
        if (c->rank < held)
            return "lower priority";
        if (c->rank == held || !opts->preempt)
            return "busy";
    }
    if (!reachable)
        return "receiver unreachable";
    return nullptr;
}

void calls_end(unsigned chan, const char *why, const follow_clock *t)
{
    follow_call *c = &calls[chan];
    c->ended = why;
    c->endWall = t->wallMs;
    isOpen[chan] = false;
    if (current == int(chan))
        current = -1;
    follow_call_ended(c);
}

}  // namespace

void follow_calls_setup(const follow_options *o)
{
    opts = o;
    for (bool &b : isOpen)
        b = false;
    for (pending_emergency &p : pending)
        p = {};
    current = -1;
}

void follow_calls_gtc(const follow_gtc *g, const follow_clock *t, bool reachable)
{
    const unsigned chan = g->chan % CHANNELS;
    follow_call *c = &calls[chan];
    if (isOpen[chan] && calls_same(&c->gtc, g)) {
        c->lastSound = t->soundMs;
        if (!c->followed && !c->emergency && calls_emergency(g, t->soundMs)) {
            c->emergency = true;
            c->rank = calls_rank(c);
        }
        // A late entry: a call left for a held one or for the receiver.
        if (!c->followed && calls_why_not(c, reachable) == nullptr) {
            c->followed = true;
            c->whyNot = nullptr;
            current = int(chan);
            follow_call_started(c);
        }
        return;
    }
    if (isOpen[chan])
        calls_end(chan, "reassigned", t);
    *c = {};
    c->gtc = *g;
    c->gtc.chan = chan;
    c->startSound = c->lastSound = t->soundMs;
    c->startWall = t->wallMs;
    c->emergency = calls_emergency(g, t->soundMs);
    c->rank = calls_rank(c);
    c->whyNot = calls_why_not(c, reachable);
    c->followed = c->whyNot == nullptr;
    isOpen[chan] = true;
    if (c->followed)
        current = int(chan);
    follow_call_started(c);
}

void follow_calls_ack(unsigned prefix, unsigned ident1, unsigned ident2, unsigned func,
                      const follow_clock *t)
{
    if (func != 5)
        return;
    pending_emergency *slot = &pending[0];
    for (pending_emergency &p : pending)
        if (p.soundMs < slot->soundMs)
            slot = &p;
    *slot = {prefix, ident1, ident2, t->soundMs > 0 ? t->soundMs : 1};
}

void follow_calls_clear(unsigned chan, const follow_clock *t)
{
    if (chan < CHANNELS && isOpen[chan])
        calls_end(chan, "clear", t);
}

void follow_calls_silence(const follow_clock *t)
{
    if (current >= 0)
        calls_end(unsigned(current), "silence", t);
}

void follow_calls_tick(const follow_clock *t)
{
    const int64_t limit = int64_t(opts->maxCall * 1000);
    for (unsigned chan = 0; chan < CHANNELS; chan++)
        if (isOpen[chan] && t->soundMs - calls[chan].startSound >= limit)
            calls_end(chan, "max-call", t);
}

void follow_calls_exit(const follow_clock *t)
{
    for (unsigned chan = 0; chan < CHANNELS; chan++)
        if (isOpen[chan])
            calls_end(chan, "exit", t);
}

const follow_call *follow_calls_current()
{
    return current >= 0 ? &calls[current] : nullptr;
}
