// SPDX-License-Identifier: GPL-2.0-or-later
// The call table by table: filters, ranks, preemption, emergencies,
// repeats, late entries, what the receiver answers and every way a call
// ends, each case a script of events and the trace of decisions it must
// give.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "calls.h"
#include "calls_list.h"

namespace {

std::string trace;

}  // namespace

// The table's handlers: "+CHAN followed" when a call is given the
// receiver, "+CHAN why" when not (" E" for an emergency call); "-CHAN
// ended" when it ends, "-CHAN ended/why" when it was given the receiver
// and the receiver never confirmed it.
void calls_started(const calls_call *c)
{
    trace += " +" + std::to_string(c->gtc.chan) + (c->following ? " followed" : std::string(" ") + c->whyNot) +
             (c->emergency ? " E" : "");
}

void calls_ended(const calls_call *c)
{
    trace += " -" + std::to_string(c->gtc.chan) + " " + c->ended +
             (c->following && !c->followed ? std::string("/") + c->whyNot : "");
}

namespace {

// One event of a script, at sound time ms:
//   g  a go-to-channel (chan, pfix, from, to, data, outside the plan, receiver unreachable)
//   a  an acknowledgement (pfix, from as ident2, to as ident1, func)
//   e  an emergency call request (pfix, from as ident2, to as ident1)
//   c  a clear-down of chan;  s  the followed call's channel silent
//   t  a tick;  x  the program ends
//   k  the receiver confirms chan's frequency;  r  it refuses chan's (0: the one asked)
//   u  it stops answering
// Channel n is on 170 MHz + n * 12.5 kHz.
struct event {
    char kind;
    int64_t ms;
    unsigned chan, pfix, from, to;
    bool data = false, outside = false, down = false;
    unsigned func = 0;
};

event gtc(int64_t ms, unsigned chan, unsigned from, unsigned to, unsigned pfix = 1)
{
    return {'g', ms, chan, pfix, from, to};
}

// The table's settings, the lists as written (null: none); manual: the
// receiver answers only by the script's events, else it confirms every
// tune at once.
struct setup {
    bool data = false, preempt = false;
    double maxCall = 120;
    const char *follow = nullptr, *ignore = nullptr, *priority = nullptr;
    bool manual = false;
};

int64_t freq(unsigned chan)
{
    return chan ? 170000000 + int64_t(chan) * 12500 : 0;
}

struct script {
    const char *name;
    setup set;
    std::vector<event> events;
    const char *expected;  // the trace
};

std::string run(const script &s)
{
    static calls_settings cs;
    cs = {s.set.data, s.set.preempt, s.set.maxCall, {}, {}, {}};
    char msg[200];
    const struct { const char *text; calls_list *list; } lists[] = {
        {s.set.follow, &cs.follow}, {s.set.ignore, &cs.ignore}, {s.set.priority, &cs.priority}};
    for (const auto &l : lists)
        if (l.text && calls_list_parse(l.text, l.list, msg, sizeof msg) != 0)
            return std::string("bad list: ") + msg;
    calls_setup(&cs);
    trace.clear();
    for (const event &e : s.events) {
        const calls_clock t = {e.ms, 1700000000000 + e.ms};
        calls_gtc g = {};
        switch (e.kind) {
        case 'g':
            g = {0x0509, "net", e.chan, freq(e.chan), !e.outside, e.pfix, e.from, e.to, e.data};
            calls_goto(&g, &t, !e.down);
            break;
        case 'k':
            calls_tuned(freq(e.chan));
            break;
        case 'r':
            calls_tune_failed(freq(e.chan), CALLS_REFUSED);
            break;
        case 'u':
            calls_tune_failed(0, CALLS_UNREACHABLE);
            break;
        case 'a':
            calls_ack(e.pfix, e.to, e.from, e.func, &t);
            break;
        case 'e':
            calls_emergency_request(e.pfix, e.to, e.from, &t);
            break;
        case 'c':
            calls_clear(e.chan, &t);
            break;
        case 's':
            calls_silence(&t);
            break;
        case 't':
            calls_tick(&t);
            break;
        case 'x':
            calls_exit(&t);
            break;
        }
        const calls_call *c = calls_current();
        if (!s.set.manual && c && !c->followed)
            calls_tuned(c->gtc.freqHz);
    }
    return trace;
}

event data(event e)
{
    e.data = true;
    return e;
}
event outside(event e)
{
    e.outside = true;
    return e;
}
event down(event e)
{
    e.down = true;
    return e;
}
event ack(int64_t ms, unsigned from, unsigned to, unsigned func, unsigned pfix = 1)
{
    return {'a', ms, 0, pfix, from, to, false, false, false, func};
}
event rqe(int64_t ms, unsigned from, unsigned to, unsigned pfix = 1)
{
    return {'e', ms, 0, pfix, from, to};
}
event clear(int64_t ms, unsigned chan)
{
    return {'c', ms, chan, 0, 0, 0};
}
event rig(char kind, int64_t ms, unsigned chan = 0)
{
    return {kind, ms, chan, 0, 0, 0};
}
event at(char kind, int64_t ms)
{
    return {kind, ms, 0, 0, 0, 0};
}

class Calls : public testing::TestWithParam<script> {};

TEST_P(Calls, Trace)
{
    EXPECT_EQ(run(GetParam()), GetParam().expected);
}

const script SCRIPTS[] = {
    {"RepeatIsOneCall", {}, {gtc(0, 17, 1, 2), gtc(100, 17, 1, 2), gtc(200, 17, 1, 2), at('x', 300)},
     " +17 followed -17 exit"},
    {"ReassignedChannelEndsTheCall", {}, {gtc(0, 17, 1, 2), gtc(500, 17, 3, 4), at('x', 600)},
     " +17 followed -17 reassigned +17 followed -17 exit"},
    {"ClearDownEndsTheCall", {}, {gtc(0, 17, 1, 2), clear(100, 17), clear(200, 18), at('x', 300)},
     " +17 followed -17 clear"},
    {"SilenceEndsTheFollowedCallOnly", {}, {gtc(0, 17, 1, 2), gtc(10, 18, 3, 4), at('s', 100), at('x', 200)},
     " +17 followed +18 busy -17 silence -18 exit"},
    {"MaxCallEndsEveryCall", {.maxCall = 2},
     {gtc(0, 17, 1, 2), gtc(1000, 18, 3, 4), at('t', 1999), at('t', 2000), at('t', 3000), at('x', 3100)},
     " +17 followed +18 busy -17 max-call -18 max-call"},
    {"HeldCallKeepsTheReceiver", {}, {gtc(0, 17, 1, 2), gtc(10, 18, 3, 4), at('x', 20)},
     " +17 followed +18 busy -17 exit -18 exit"},
    {"DataOnlyWithTheOption", {}, {data(gtc(0, 17, 1, 2)), gtc(10, 18, 3, 4), at('x', 20)},
     " +17 data +18 followed -17 exit -18 exit"},
    {"DataWithTheOption", {.data = true}, {data(gtc(0, 17, 1, 2)), at('x', 20)}, " +17 followed -17 exit"},
    {"OutsideThePlan", {}, {outside(gtc(0, 17, 1, 2)), at('x', 20)}, " +17 outside the plan -17 exit"},
    {"ReceiverUnreachable", {}, {down(gtc(0, 17, 1, 2)), at('x', 20)}, " +17 receiver unreachable -17 exit"},
    {"FollowListCallingOrCalled", {.follow = "5,7/9"},
     {gtc(0, 17, 5, 2), clear(5, 17), gtc(10, 18, 3, 5), clear(15, 18), gtc(20, 19, 9, 3, 7),
      clear(25, 19), gtc(30, 20, 9, 3, 6), gtc(40, 21, 3, 4), at('x', 50)},
     " +17 followed -17 clear +18 followed -18 clear +19 followed -19 clear +20 ignored +21 ignored"
     " -20 exit -21 exit"},
    {"IgnoreListRange", {.ignore = "100-199"},
     {gtc(0, 17, 150, 2), gtc(10, 18, 3, 199), gtc(20, 19, 200, 3), at('x', 50)},
     " +17 ignored +18 ignored +19 followed -17 exit -18 exit -19 exit"},
    {"IgnoreBeatsFollow", {.follow = "1-10", .ignore = "5"}, {gtc(0, 17, 5, 6), at('x', 50)},
     " +17 ignored -17 exit"},
    {"LowerPriorityWaits", {.priority = "10,20"}, {gtc(0, 17, 10, 2), gtc(10, 18, 20, 3), at('x', 50)},
     " +17 followed +18 lower priority -17 exit -18 exit"},
    {"HigherPriorityWaitsWithoutPreempt", {.priority = "10,20"},
     {gtc(0, 17, 20, 2), gtc(10, 18, 10, 3), at('x', 50)}, " +17 followed +18 busy -17 exit -18 exit"},
    {"HigherPriorityPreempts", {.preempt = true, .priority = "10,20"},
     {gtc(0, 17, 20, 2), gtc(10, 18, 10, 3), gtc(20, 19, 30, 4), at('x', 50)},
     " +17 followed -17 preempted +18 followed +19 lower priority -18 exit -19 exit"},
    {"EqualRankDoesNotPreempt", {.preempt = true}, {gtc(0, 17, 1, 2), gtc(10, 18, 3, 4), at('x', 50)},
     " +17 followed +18 busy -17 exit -18 exit"},
    {"EmergencyAckMarksTheCall", {.preempt = true, .priority = "1"},
     {gtc(0, 17, 1, 2), ack(5, 8, 9, 5), gtc(10, 18, 9, 8), at('x', 50)},
     " +17 followed -17 preempted +18 followed E -18 exit"},
    {"EmergencyNeedsTheSamePrefixAndUnits", {.preempt = true},
     {gtc(0, 17, 1, 2), ack(5, 8, 9, 5, 2), ack(6, 8, 7, 5), ack(7, 8, 9, 4), gtc(10, 18, 9, 8),
      at('x', 50)},
     " +17 followed +18 busy -17 exit -18 exit"},
    {"EmergencyRequestMarksTheCall", {.preempt = true, .priority = "1"},
     {gtc(0, 17, 1, 2), rqe(5, 8, 9), gtc(10, 18, 9, 8), rqe(20, 3, 4, 2), gtc(30, 19, 3, 4), rqe(40, 5, 6),
      gtc(10050, 20, 5, 6), at('x', 10100)},
     " +17 followed -17 preempted +18 followed E +19 lower priority +20 lower priority -18 exit -19 exit -20 exit"},
    {"EmergencyAckGoesStale", {.preempt = true},
     {gtc(0, 17, 1, 2), ack(5, 8, 9, 5), gtc(10006, 18, 8, 9), at('x', 20000)},
     " +17 followed +18 busy -17 exit -18 exit"},
    {"EmergencyWithoutPreemptWaits", {}, {gtc(0, 17, 1, 2), ack(5, 8, 9, 5), gtc(10, 18, 8, 9), at('x', 50)},
     " +17 followed +18 busy E -17 exit -18 exit"},
    {"LateEntryWhenTheReceiverIsFree", {},
     {gtc(0, 17, 1, 2), gtc(10, 18, 3, 4), clear(20, 17), gtc(30, 18, 3, 4), at('x', 50)},
     " +17 followed +18 busy -17 clear +18 followed -18 exit"},
    {"LateEntryAfterTheReceiverCameBack", {},
     {down(gtc(0, 17, 1, 2)), gtc(10, 17, 1, 2), at('x', 50)},
     " +17 receiver unreachable +17 followed -17 exit"},
    {"NoLateEntryForIgnoredCalls", {.ignore = "1"}, {gtc(0, 17, 1, 2), gtc(10, 17, 1, 2), at('x', 50)},
     " +17 ignored -17 exit"},
    {"PreemptedCallEndsWhenItLosesTheReceiver", {.preempt = true, .priority = "10"},
     {gtc(0, 17, 1, 2), gtc(10, 18, 10, 3), gtc(20, 17, 1, 2), gtc(30, 17, 6, 7), clear(40, 17),
      clear(50, 18), at('x', 60)},
     " +17 followed -17 preempted +18 followed +17 lower priority -17 clear -18 clear"},
    {"PreemptedCallEndsInSilenceAtItsClearDown", {.preempt = true, .priority = "10"},
     {gtc(0, 17, 1, 2), gtc(10, 18, 10, 3), clear(20, 17), gtc(30, 17, 1, 2), at('x', 60)},
     " +17 followed -17 preempted +18 followed +17 lower priority -17 exit -18 exit"},
    {"PreemptedBeforeTheReceiverAnswered", {.preempt = true, .priority = "10", .manual = true},
     {gtc(0, 17, 1, 2), gtc(10, 18, 10, 3), rig('k', 20, 18), at('x', 60)},
     " +17 followed -17 preempted/superseded +18 followed -18 exit"},
    // What the receiver answers.
    {"FollowedOnlyOnceConfirmed", {.manual = true},
     {gtc(0, 17, 1, 2), rig('k', 5, 18), clear(10, 17), gtc(20, 19, 3, 4), rig('k', 30, 19), clear(40, 19)},
     " +17 followed -17 clear/superseded +19 followed -19 clear"},
    {"TheReceiverStaysWhereItConfirmed", {.manual = true},
     {gtc(0, 17, 1, 2), rig('k', 5, 17), clear(10, 17), gtc(20, 17, 3, 4), clear(30, 17), rig('u', 35),
      gtc(40, 17, 5, 6), at('x', 50)},
     " +17 followed -17 clear +17 followed -17 clear +17 followed -17 exit/superseded"},
    {"UnreachableKeepsTheCallUntilTheReceiverAnswers", {.manual = true},
     {gtc(0, 17, 1, 2), rig('u', 5), gtc(8, 18, 3, 4), rig('k', 10, 17), clear(20, 17), gtc(30, 19, 5, 6),
      rig('u', 35), clear(40, 19)},
     " +17 followed +18 busy -17 clear +19 followed -19 clear/receiver unreachable"},
    {"RefusedFreesTheReceiver", {.manual = true},
     {gtc(0, 17, 1, 2), gtc(5, 18, 3, 4), rig('r', 10, 17), gtc(20, 17, 1, 2), gtc(30, 18, 3, 4),
      rig('k', 40, 18), at('x', 50)},
     " +17 followed +18 busy +18 followed -17 exit/refused -18 exit"},
    {"AFailureOfAnotherFrequencyIsNotTheCalls", {.manual = true},
     {gtc(0, 17, 1, 2), rig('r', 5, 16), rig('k', 10, 17), rig('r', 15, 0), rig('u', 20), at('x', 50)},
     " +17 followed -17 exit"},
    {"RefusedWhicheverWasAsked", {.manual = true}, {gtc(0, 17, 1, 2), rig('r', 5, 0), at('x', 50)},
     " +17 followed -17 exit/refused"},
};

INSTANTIATE_TEST_SUITE_P(Table, Calls, testing::ValuesIn(SCRIPTS),
                         [](const testing::TestParamInfo<script> &i) { return i.param.name; });

}  // namespace
