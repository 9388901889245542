// SPDX-License-Identifier: GPL-2.0-or-later
// The follower's call policy by itself: scripts of events (the call
// followed, system and traffic codewords, ticks with the carrier
// detector's quiet time, a new control channel, the network's move
// message, the stop), each step
// with what the policy is to say, for one receiver, two, and two with
// --stereo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "follow_policy.h"

namespace {

constexpr int64_t CC = 169812500;
constexpr int64_t HOLD = 5000;

int64_t freq(int64_t chan)
{
    return 169800000 + chan * 12500;
}

enum ev_kind {
    EV_CALL,     // the table follows the call on channel arg opened at `opened`
    EV_NONE,     // the table follows nothing
    EV_SYS,      // a system codeword, arg 1: inverted sync
    EV_TRAFFIC,  // an address codeword on the traffic channel
    EV_TICK,     // a tick, arg: the quiet time
    EV_CONTROL,  // the control channel moves to arg
    EV_MOVE,     // the network's move message names control channel arg
    EV_HEARD,    // a codeword decoded on the control channel
    EV_STOP,
    EV_AWAY,     // the away time of the call on channel arg opened at `opened`
};

struct step {
    ev_kind kind;
    int64_t ms;
    int64_t arg;
    int64_t opened;
    std::string said;  // what the policy says, as said() writes it
};

struct script {
    const char *name;
    bool oneReceiver, stereo;
    std::string started;  // what start says
    std::vector<step> steps;
};

std::string said(const policy_out &o)
{
    std::string s;
    if (o.newCall)
        s += "new ";
    if (o.silence)
        s += "silence ";
    if (o.moveFailed)
        s += "unheard ";
    if (o.backMs >= 0)
        s += "back " + std::to_string(o.backMs) + " ";
    if (o.tuneHz)
        s += "tune " + std::to_string(o.tuneHz) + " ";
    return s.empty() ? s : s.substr(0, s.size() - 1);
}

const std::string F17 = "tune " + std::to_string(freq(17));
const std::string F19 = "tune " + std::to_string(freq(19));
const std::string TCC = "tune " + std::to_string(CC);

const script SCRIPTS[] = {
    {"OneClearedDown", true, false, TCC,
     {{EV_CALL, 1000, 17, 1000, ("new " + F17)},
      {EV_CALL, 1100, 17, 1000, ""},  // the same call again: nothing new
      {EV_SYS, 1200, 1, 0, "traffic"},
      {EV_SYS, 1250, 0, 0, ""},  // the control channel's, still heard
      {EV_TICK, 1300, 9000, 0, ""},
      {EV_AWAY, 3000, 17, 1000, "away 2000"},
      {EV_AWAY, 3000, 17, 900, "away -1"},  // another call on the channel
      {EV_NONE, 3000, 0, 0, ("back 2000 " + TCC)},
      {EV_SYS, 3100, 1, 0, ""}}},  // inverted on the control channel: the control channel's
    {"OneSilence", true, false, TCC,
     {{EV_CALL, 0, 17, 0, ("new " + F17)},
      {EV_TICK, 900, 9000, 0, ""},  // the hold counts from the tune
      {EV_TRAFFIC, 1000, 0, 0, ""},
      {EV_TICK, 5900, 5900, 0, ""},  // signalling 4.9 s ago
      {EV_TICK, 6000, 4999, 0, ""},  // a carrier 4.999 s ago
      {EV_TICK, 6000, 5000, 0, "silence"},
      {EV_NONE, 6000, 0, 0, ("back 6000 " + TCC)},
      {EV_TICK, 7000, 9000, 0, ""}}},  // no call: nothing is silent
    {"OneSystemCodewordHolds", true, false, TCC,
     {{EV_CALL, 0, 17, 0, ("new " + F17)},
      {EV_SYS, 3000, 1, 0, "traffic"},
      {EV_TICK, 7999, 9000, 0, ""},
      {EV_TICK, 8000, 9000, 0, "silence"}}},
    {"OneCallAfterCall", true, false, TCC,
     {{EV_CALL, 0, 17, 0, ("new " + F17)},
      {EV_CALL, 500, 19, 500, ("new " + F19)},  // preempted: still away since 0
      {EV_CALL, 700, 19, 700, "new"},  // reassigned, same frequency: not asked again
      {EV_NONE, 1000, 0, 0, ("back 1000 " + TCC)}}},
    {"OneControlMovesAway", true, false, TCC,
     {{EV_CALL, 0, 17, 0, ("new " + F17)},
      {EV_CONTROL, 100, freq(44), 0, ""},  // away: kept for the return
      {EV_NONE, 200, 0, 0, "back 200 tune " + std::to_string(freq(44))},
      {EV_CONTROL, 300, freq(45), 0, "tune " + std::to_string(freq(45))},
      {EV_CONTROL, 400, freq(45), 0, ""}}},
    {"OneMoveHeard", true, false, TCC,
     {{EV_MOVE, 1000, 44, 0, "tune " + std::to_string(freq(44))},
      {EV_MOVE, 1100, 44, 0, ""},  // repeated
      {EV_HEARD, 1600, 0, 0, ""},
      {EV_TICK, 9000, 9000, 0, ""},
      {EV_CALL, 9100, 17, 9100, "new " + F17},
      {EV_NONE, 9200, 0, 0, "back 100 tune " + std::to_string(freq(44))}}},
    {"OneMoveUnheard", true, false, TCC,
     {{EV_MOVE, 1000, 44, 0, "tune " + std::to_string(freq(44))},
      {EV_HEARD, 1499, 0, 0, ""},  // still the old channel's sound
      {EV_TICK, 3499, 9000, 0, ""},
      {EV_TICK, 3500, 9000, 0, "unheard " + TCC},
      {EV_TICK, 9000, 9000, 0, ""}}},
    {"OneStopAway", true, false, TCC,
     {{EV_CALL, 0, 17, 0, ("new " + F17)},
      {EV_STOP, 2500, 0, 0, ("back 2500 " + TCC)}}},
    {"OneStopHome", true, false, TCC, {{EV_STOP, 2500, 0, 0, ""}}},
    {"Two", false, false, "",
     {{EV_CALL, 0, 17, 0, ("new " + F17)},
      {EV_SYS, 100, 1, 0, ""},  // the receiver never leaves the control channel
      {EV_TICK, 9000, 9000, 0, ""},  // no audio of the tuned receiver: no silence
      {EV_AWAY, 9000, 17, 0, "away -1"},
      {EV_NONE, 9000, 0, 0, ""},  // it stays where it is
      {EV_CALL, 9500, 17, 9500, "new"},
      {EV_CALL, 9600, 19, 9600, ("new " + F19)},
      {EV_CONTROL, 9700, freq(44), 0, ""},
      {EV_MOVE, 9750, 45, 0, ""},  // the control channel's receiver is not the follower's
      {EV_TICK, 20000, 0, 0, ""},
      {EV_STOP, 20100, 0, 0, ""}}},
    {"TwoStereo", false, true, "",
     {{EV_CALL, 0, 17, 0, ("new " + F17)},
      {EV_TICK, 1000, 4999, 0, ""},
      {EV_TICK, 1000, 5000, 0, "silence"},  // the right channel alone tells
      {EV_NONE, 1000, 0, 0, ""},
      {EV_TICK, 9000, 9000, 0, ""}}},
};

class Policy : public testing::TestWithParam<script> {};

TEST_P(Policy, Script)
{
    const script &sc = GetParam();
    follow_policy p;
    EXPECT_EQ(said(follow_policy_start(&p, sc.oneReceiver, sc.stereo, HOLD, CC)), sc.started);
    for (size_t i = 0; i < sc.steps.size(); i++) {
        const step &st = sc.steps[i];
        const policy_call c = {true, unsigned(st.arg), st.opened, freq(st.arg)}, none = {};
        std::string got;
        switch (st.kind) {
        case EV_CALL:
            got = said(follow_policy_call(&p, &c, st.ms));
            break;
        case EV_NONE:
            got = said(follow_policy_call(&p, &none, st.ms));
            break;
        case EV_SYS:
            got = follow_policy_system(&p, st.arg == 1, st.ms) ? "traffic" : "";
            break;
        case EV_TRAFFIC:
            follow_policy_traffic(&p, st.ms);
            break;
        case EV_TICK:
            got = said(follow_policy_tick(&p, st.ms, st.arg));
            break;
        case EV_CONTROL:
            got = said(follow_policy_control(&p, st.arg));
            break;
        case EV_MOVE:
            got = said(follow_policy_move(&p, freq(st.arg), st.ms));
            break;
        case EV_HEARD:
            follow_policy_heard(&p, st.ms);
            break;
        case EV_STOP:
            got = said(follow_policy_stop(&p, st.ms));
            break;
        case EV_AWAY:
            got = "away " + std::to_string(follow_policy_away_ms(&p, unsigned(st.arg), st.opened, st.ms));
            break;
        }
        EXPECT_EQ(got, st.said) << "step " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, Policy, testing::ValuesIn(SCRIPTS),
                         [](const testing::TestParamInfo<script> &i) { return i.param.name; });

}  // namespace
