// SPDX-License-Identifier: GPL-2.0-or-later
// The follower's call policy: the receiver's place from the loop's events.
#include "follow_policy.h"

namespace {

constexpr policy_out NOTHING = {0, false, false, -1, false};

// The receiver to hz, when it is not asked for it already.
void policy_tune(follow_policy *p, int64_t hz, policy_out *out)
{
    if (hz == p->wantedHz)
        return;
    p->wantedHz = hz;
    out->tuneHz = hz;
}

}  // namespace

policy_out follow_policy_start(follow_policy *p, bool oneReceiver, bool stereo, int64_t holdMs,
                               int64_t controlHz)
{
    *p = {};
    p->oneReceiver = oneReceiver;
    p->stereo = stereo;
    p->holdMs = holdMs;
    p->controlHz = controlHz;
    policy_out out = NOTHING;
    if (oneReceiver)
        policy_tune(p, controlHz, &out);
    return out;
}

policy_out follow_policy_call(follow_policy *p, const policy_call *c, int64_t nowMs)
{
    policy_out out = NOTHING;
    if (c->any) {
        if (!p->onCall || c->chan != p->onChan || c->startMs != p->onStart) {
            p->onCall = true;
            p->onChan = c->chan;
            p->onStart = c->startMs;
            p->lastTraffic = nowMs;  // the hold counts from the tune
            out.newCall = true;
            if (p->oneReceiver && !p->away) {
                p->away = true;
                p->awaySince = nowMs;
            }
        }
        policy_tune(p, c->freqHz, &out);
        return out;
    }
    p->onCall = false;
    if (p->oneReceiver) {
        if (p->away) {
            p->away = false;
            out.backMs = nowMs - p->awaySince;
        }
        policy_tune(p, p->controlHz, &out);
    }
    return out;
}

bool follow_policy_system(follow_policy *p, bool inverted, int64_t nowMs)
{
    // Away on a traffic channel, its own signalling ends in the inverted
    // sync word (what ends in the other is the control channel, still heard
    // until the receiver has moved). On the control channel both count as
    // the control channel's: some networks send the inverted word there.
    const bool traffic = p->away && inverted;
    if (traffic)
        p->lastTraffic = nowMs;
    return traffic;
}

void follow_policy_traffic(follow_policy *p, int64_t nowMs)
{
    p->lastTraffic = nowMs;
}

policy_out follow_policy_tick(follow_policy *p, int64_t nowMs, int64_t quietMs)
{
    policy_out out = NOTHING;
    // One receiver: neither its signalling nor a carrier; two with the
    // tuned one's audio beside: no carrier there.
    if (p->onCall && (p->away || p->stereo))
        out.silence = (p->stereo || nowMs - p->lastTraffic >= p->holdMs) && quietMs >= p->holdMs;
    if (p->moving && !p->away && nowMs - p->movedAt >= POLICY_MOVE_MS) {
        p->moving = false;
        out.moveFailed = true;
        p->controlHz = p->movedFrom;
        policy_tune(p, p->controlHz, &out);
    }
    return out;
}

policy_out follow_policy_move(follow_policy *p, int64_t hz, int64_t nowMs)
{
    policy_out out = NOTHING;
    if (!p->oneReceiver || hz == p->controlHz)
        return out;
    p->moving = true;
    p->movedAt = nowMs;
    p->movedFrom = p->controlHz;
    p->controlHz = hz;
    if (!p->away)
        policy_tune(p, hz, &out);
    return out;
}

void follow_policy_heard(follow_policy *p, int64_t nowMs)
{
    if (nowMs - p->movedAt >= POLICY_MOVE_SETTLE_MS)
        p->moving = false;
}

policy_out follow_policy_control(follow_policy *p, int64_t controlHz)
{
    policy_out out = NOTHING;
    p->controlHz = controlHz;
    p->moving = false;
    if (p->oneReceiver && !p->away)
        policy_tune(p, controlHz, &out);
    return out;
}

policy_out follow_policy_stop(follow_policy *p, int64_t nowMs)
{
    const policy_call none = {};
    return follow_policy_call(p, &none, nowMs);
}

int64_t follow_policy_away_ms(const follow_policy *p, unsigned chan, int64_t startMs, int64_t nowMs)
{
    if (!p->oneReceiver || !p->onCall || chan != p->onChan || startMs != p->onStart)
        return -1;
    return nowMs - p->awaySince;
}
