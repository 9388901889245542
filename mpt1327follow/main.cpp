// SPDX-License-Identifier: GPL-2.0-or-later
// mpt1327follow: decodes an MPT 1327 control channel and tunes a receiver
// to the calls it sends, through the rigctl network protocol.
//
// The sound is read in blocks of 10 ms through the sound reader (not the
// capture ring's 0.1 s blocks), so that a go-to-channel reaches the
// receiver a few milliseconds after its last bit; the receiver's socket
// is stepped between blocks and never waited on. The codeword layer's
// handlers feed the call table (the calls library), whose decisions come
// back through calls_started and calls_ended, and the call policy
// (follow_policy), which says where the receiver is to be.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "calls.h"
#include "calls_json.h"
#include "cmdline.h"
#include "corr.h"
#include "follow_opts.h"
#include "follow_policy.h"
#include "follow_rig.h"
#include "follow_squelch.h"
#include "logfile.h"
#include "mpt1327.h"
#include "mpt1327_fields.h"
#include "netplan.h"
#include "numarg.h"
#include "profile.h"
#include "sound.h"

namespace {

const char USAGE[] = "usage: mpt1327follow [options]   (mpt1327follow --help for more)\n";

const char HELP[] = R"(usage: mpt1327follow [options]

Decodes an MPT 1327 control channel and tunes a receiver to the calls it
sends, through the rigctl network protocol (hamlib's rigctld, gqrx's remote
control, SDR++'s rigctl server). The sound is read as pelmora reads it:
standard input when it is a pipe or a file (raw unsigned 8-bit mono at
10800 samples/s, or a WAV file), else the ALSA capture device.

Options:
  --device NAME     ALSA capture device (default "default")
  --profile FILE    network profiles (default pelmora.ini in the current
                    directory): BASE, OFFSET, STEP, CC, NAME as pelmora reads
                    them, and FIRST and LAST, the plan's channel range
                    (default 1 and 1023); read again at every change of
                    network and on SIGHUP; a FILE given must exist
  --rig HOST:PORT   the receiver's rigctl server (default 127.0.0.1:4532)
  --one-receiver    one receiver: it leaves the control channel for each
                    followed call and comes back at its end (default: two
                    receivers, the tuned one never on the control channel)
  --data            follow data calls too (default: voice calls only)
  --follow LIST     follow only calls of these units
  --ignore LIST     never follow calls of these units
  --priority LIST   rank calls of these units higher, the first highest
  --preempt         a higher-ranked call takes the receiver from a held one
  --max-call S      a call ends after S seconds (default 120)
  --stereo          two receivers: the sound is stereo, the control channel
                    on the left, the tuned receiver's audio on the right
  --hold S          a followed call ends after S seconds without signalling
                    or carrier on its traffic channel (one receiver, or
                    --stereo; default 5)
  --calls FILE      append one JSON line per call to FILE when it ends
  -h, --help        print this help and exit
  -V, --version     print the version and exit

A LIST is comma-separated items: an ident (1234), a range (1200-1299), and
either after a prefix (42/1234, 42/1200-1299). An item matches a call when
the calling or the called unit is in it. An emergency call ranks highest.

Exit status: 0 the input ended or a signal stopped it; 2 a bad command line,
a missing --profile, or the sound input failed.
)";

constexpr int RATE = 10800;
constexpr int BLOCK = 108;       // 10 ms
constexpr uint32_t FOLLOW_ALSA_BUFFER_US = 200000;  // a live device's buffer
constexpr int64_t TICK_MS = 100; // call table ticks, in sound time

follow_options opts;
std::string profileFile;
netplan_cache plans;
netplan *plan = nullptr;         // the network heard last
unsigned hangups = 0;            // SIGHUPs acted on
uint16_t currentSys = 0xffff;
bool trafficSlot = false;        // the last system codeword was the traffic channel's
follow_policy policy;
uint64_t controlCodewords = 0;   // address codewords decoded on the control channel

logfile callsLog = {-1, nullptr, 0};
bool haveLog = false;

volatile sig_atomic_t stopAsked = 0;
int64_t soundSamples = 0;        // samples decoded so far
bool tty = false;
bool statusShown = false;

int64_t sound_ms()
{
    return soundSamples * 1000 / RATE;
}

int64_t wall_ms()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Sound from standard input (a file, perhaps read faster than real time,
// or a pipe) is timed by the sound itself: the run's start plus the
// position in it, so that the log's times and the console's durations
// agree; sound from the device by the wall clock (the two drift apart by
// the sound card's rate error over a long run).
int64_t runStartWall = 0;
bool soundTimed = false;

calls_clock clock_now()
{
    return {sound_ms(), soundTimed ? runStartWall + sound_ms() : wall_ms()};
}

int64_t mono_ms()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t hz_of(double mhz)
{
    return std::llround(mhz * 1e6);
}

// A first signal stops the reading; a second one the last wait for the
// receiver too.
void follow_stop(int)
{
    stopAsked = stopAsked + 1;
}

// Clears the status line before a line of text is printed.
void status_clear()
{
    if (statusShown)
        std::fputs("\r\033[K", stdout);
    statusShown = false;
}

// A call's line is at most this wide: a terminal of 80 columns does not
// wrap it.
constexpr int CONSOLE_COLUMNS = 80;

// The local time of day of wallMs into line ("HH:MM:SS"): its length.
int time_text(int64_t wallMs, char *line)
{
    const std::time_t secs = std::time_t(wallMs / 1000);
    std::tm tm;
    localtime_r(&secs, &tm);
    return std::snprintf(line, 9, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// Adds the texts a, b and c after the n bytes of line (room for
// CONSOLE_COLUMNS) when all of them fit: the new length (n when they do
// not).
int fit(char *line, int n, const char *a, const char *b = "", const char *c = "")
{
    const int need = int(std::strlen(a) + std::strlen(b) + std::strlen(c));
    if (n + need > CONSOLE_COLUMNS)
        return n;
    std::snprintf(line + n, size_t(CONSOLE_COLUMNS + 1 - n), "%s%s%s", a, b, c);
    return n + need;
}

// Adds "  " and the network's name after the n bytes of line, a name too
// long for the room left cut (at a character's start) and ended by "...",
// or nothing when there is no room for a character of it and the dots.
void fit_name(char *line, int n, const char *name)
{
    if (n + 6 > CONSOLE_COLUMNS)
        return;
    const int len = std::snprintf(line + n, size_t(CONSOLE_COLUMNS + 1 - n), "  %s", name);
    if (n + len <= CONSOLE_COLUMNS)
        return;
    int end = CONSOLE_COLUMNS - 3;
    while (end > n + 2 && (uint8_t(line[end]) & 0xC0) == 0x80)
        end--;  // not inside a UTF-8 sequence
    std::memcpy(line + end, "...", 4);
}

// Standard output and standard error on one terminal: a message of
// trouble is shown once (on standard output, with the status line).
bool oneTerminal = false;

// A message of trouble, fmt with one text, on standard error (unless it
// would show twice).
void say_trouble(const char *fmt, const char *text)
{
    if (!oneTerminal)
        std::fprintf(stderr, fmt, text);
}

// The rig's events, reported once each way.
void rig_step()
{
    for (;;) {
        const rig_event ev = follow_rig_poll(mono_ms());
        if (ev == RIG_NOTHING)
            return;
        if (ev == RIG_TUNED) {
            calls_tuned(follow_rig_tuned());
            continue;
        }
        if (ev == RIG_REFUSED)
            calls_tune_failed(follow_rig_answered(), CALLS_REFUSED);
        else if (ev == RIG_TROUBLE)
            calls_tune_failed(follow_rig_pending(), CALLS_UNREACHABLE);
        status_clear();
        if (ev == RIG_TROUBLE) {
            say_trouble("mpt1327follow: %s; trying again\n", follow_rig_text());
            std::printf("receiver unreachable: %s\n", follow_rig_text());
        } else if (ev == RIG_BACK) {
            say_trouble("mpt1327follow: receiver %s answers again\n", follow_rig_address());
            std::printf("receiver answers again\n");
        } else {
            say_trouble("mpt1327follow: %s\n", follow_rig_text());
            std::printf("%s\n", follow_rig_text());
        }
    }
}

// Does what the policy says.
void policy_do(const policy_out &o)
{
    if (o.newCall)
        follow_squelch_reset(opts.oneReceiver);
    if (o.backMs >= 0) {
        status_clear();
        std::printf("back on the control channel after %.1f s away\n", double(o.backMs) / 1000);
    }
    if (o.moveFailed) {
        status_clear();
        std::printf("nothing heard on the control channel moved to: back on %.4f MHz\n",
                    double(policy.controlHz) / 1e6);
    }
    if (o.tuneHz)
        follow_rig_want(o.tuneHz);
}

// After every event: the receiver where the call table wants it.
void retune()
{
    const calls_call *c = calls_current();
    policy_call pc = {};
    if (c)
        pc = {true, c->gtc.chan, c->startSound, c->gtc.freqHz};
    policy_do(follow_policy_call(&policy, &pc, sound_ms()));
}

// The plan of network sys, read from the profile again (it may have been
// edited) at every network change and on SIGHUP (why: said whatever it
// holds); a plan that changed is said too.
void plan_use(uint16_t sys, const char *why)
{
    const netplan before = *netplan_cache_get(&plans, sys, false);
    plan = netplan_cache_get(&plans, sys, true);
    if (why || std::memcmp(&before, plan, sizeof before) != 0) {
        status_clear();
        std::printf("profile %s read again%s%s: %s, control channel %.4f MHz, channels %u to %u\n",
                    opts.profile, why ? " on " : "", why ? why : "", plan->name, plan->control, plan->first,
                    plan->last);
    }
    // A network heard brings its control channel; on SIGHUP only an edited
    // one moves the receiver (from a channel a move message named, say).
    if (!why || before.control != plan->control)
        policy_do(follow_policy_control(&policy, hz_of(plan->control)));
}

// The status line, stallMs after the last sound came (a stall of a
// second or more is said).
void status_line(int64_t stallMs)
{
    if (!tty)
        return;
    char line[160];
    const calls_call *c = calls_current();
    int n = 0;
    if (stallMs >= 1000)
        n = std::snprintf(line, sizeof line, "no sound for %lld s; ", (long long)(stallMs / 1000));
    if (follow_rig_trouble())
        std::snprintf(line + n, sizeof line - n, "receiver unreachable (%.60s)", follow_rig_address());
    else if (c)
        std::snprintf(line + n, sizeof line - n, "following channel %u, %u -> %u, for %lld s", c->gtc.chan,
                      c->gtc.from, c->gtc.to, (long long)((sound_ms() - c->startSound) / 1000));
    else
        std::snprintf(line + n, sizeof line - n, "listening on the control channel (%.60s)",
                      plan ? plan->name : "?");
    line[79] = 0;
    std::printf("\r\033[K%s", line);
    statusShown = true;
    std::fflush(stdout);
}

}  // namespace

// The call table's handlers.
void calls_started(const calls_call *c)
{
    const calls_gtc *g = &c->gtc;
    // Time, channel, frequency, units, kind, whether followed, network:
    // the frequency is left out when the rest would not fit without it
    // (it is in the calls log), the network's name cut to the room left.
    char chan[16], freq[24], units[40], kind[24], state[48];
    std::snprintf(chan, sizeof chan, "  ch %u", g->chan);
    std::snprintf(freq, sizeof freq, "  %.4f MHz", double(g->freqHz) / 1e6);
    std::snprintf(units, sizeof units, "  (%u) %u -> %u", g->prefix, g->from, g->to);
    std::snprintf(kind, sizeof kind, "  %s%s", g->data ? "data" : "voice", c->emergency ? " EMERGENCY" : "");
    if (c->following)
        std::snprintf(state, sizeof state, "  %s",
                      c->startSound == c->lastSound ? "following" : "following (late entry)");
    else
        std::snprintf(state, sizeof state, "  (%s)", c->whyNot);
    char line[CONSOLE_COLUMNS + 1];
    int n = time_text(c->startWall, line);
    n = fit(line, n, chan);
    if (n + std::strlen(freq) + std::strlen(units) + std::strlen(kind) + std::strlen(state) <= CONSOLE_COLUMNS)
        n = fit(line, n, freq);
    n = fit(line, n, units, kind, state);
    fit_name(line, n, g->network ? g->network : "?");
    status_clear();
    std::printf("%s\n", line);
}

void calls_ended(const calls_call *c)
{
    const int64_t now = sound_ms();
    const int64_t awayMs = follow_policy_away_ms(&policy, c->gtc.chan, c->startSound, now);
    char line[CONSOLE_COLUMNS + 1];
    int n = time_text(c->endWall, line);
    n += std::snprintf(line + n, sizeof line - n, "  ch %u  %u -> %u  ended (%s) after %.1f s", c->gtc.chan,
                       c->gtc.from, c->gtc.to, c->ended, double(now - c->startSound) / 1000);
    if (!c->followed && fit(line, n, ", not followed: ", c->whyNot) == n)
        fit(line, n, ", not followed");
    status_clear();
    std::printf("%s\n", line);
    if (haveLog) {
        char line[CALLS_JSON_MAX];
        calls_json_line(c, awayMs, line, sizeof line);
        logfile_line(&callsLog, line);
    }
}

namespace {

// Channel chan, on hz by the plan, is one the receiver may be sent to.
bool in_plan(unsigned chan, int64_t hz)
{
    return chan >= plan->first && chan <= plan->last && hz > 0 && hz <= 100000000000;
}

// The network's move message: in the public MPT 1327 signalling standard
// (January 1988, revised June 1997; its codeword structures), the
// miscellaneous control message (category 0, type 3) with function 3,
// MOVE, tells the radio units it addresses to leave this control channel
// for the one its channel field names (bits 30-39). The follower follows
// it whichever units it addresses: with one receiver, the receiver and the
// control channel expected go to that channel by the plan (and back when
// nothing is heard there, follow_policy); with two, the control channel's
// receiver is not the follower's to tune, so it is only said.
void on_move(unsigned chan, int64_t soundMs)
{
    const int64_t hz = hz_of(netplan_freq(plan, chan));
    const bool inPlan = in_plan(chan, hz);
    status_clear();
    std::printf("the network moves to control channel %u (%.4f MHz)%s\n", chan, double(hz) / 1e6,
                !inPlan             ? ", outside the plan: not followed"
                : opts.oneReceiver ? ""
                                    : ": tune the control channel's receiver there");
    if (inPlan)
        policy_do(follow_policy_move(&policy, hz, soundMs));
}

}  // namespace

// The codeword layer's handlers.
void mpt1327_setup() {}

void on_system_codeword(uint16_t code)
{
    trafficSlot = follow_policy_system(&policy, mpt1327_state.w[3] == MPT1327_SYNC_INV, sound_ms());
    if (!trafficSlot)
        follow_policy_heard(&policy, sound_ms());
    if (code == currentSys && plan)
        return;
    currentSys = code;
    plan_use(code, nullptr);
}

void on_address_codeword(const mpt1327_reg *r)
{
    const calls_clock t = clock_now();
    if (trafficSlot) {
        // The traffic channel's own signalling: only its clear-down counts.
        follow_policy_traffic(&policy, t.soundMs);
        if (!mpt1327_is_gtc(r) && mpt1327_is_cleardown(r))
            calls_clear(mpt1327_clear_chan(r), &t);
        return;
    }
    controlCodewords++;
    if (mpt1327_is_gtc(r)) {
        const unsigned chan = mpt1327_gtc_chan(r);
        calls_gtc g = {};
        g.sys = currentSys;
        g.network = currentSys == 0xffff ? nullptr : plan->name;
        g.chan = chan;
        g.freqHz = hz_of(netplan_freq(plan, chan));
        g.inPlan = in_plan(chan, g.freqHz);
        g.prefix = mpt1327_pfix(r);
        g.from = mpt1327_gtc_ident2(r);
        g.to = mpt1327_ident1(r);
        g.data = mpt1327_data(r);
        calls_goto(&g, &t, !follow_rig_trouble());
        return;
    }
    if (mpt1327_cat(r) == 0 && mpt1327_type(r) == 1)
        calls_ack(mpt1327_pfix(r), mpt1327_ident1(r), mpt1327_ack_ident2(r), mpt1327_func(r), &t);
    if (mpt1327_is_rqe(r))
        calls_emergency_request(mpt1327_pfix(r), mpt1327_ident1(r), mpt1327_req_ident2(r), &t);
    if (mpt1327_cat(r) == 0 && mpt1327_type(r) == 3 && mpt1327_func(r) == 3)
        on_move(mpt1327_misc_chan(r), t.soundMs);
    if (mpt1327_is_cleardown(r))
        calls_clear(mpt1327_clear_chan(r), &t);
}

int main(int argc, char **argv)
{
    char msg[256];
    if (follow_opts_parse(argc, argv, &opts, msg, sizeof msg) != 0)
        return cmdline_refuse("mpt1327follow", msg, USAGE);
    if (opts.show == CMDLINE_HELP)
        return cmdline_print("mpt1327follow", HELP);
    if (opts.show == CMDLINE_VERSION)
        return cmdline_version("mpt1327follow");
    profileFile = opts.profile[0] == '/' ? std::string(opts.profile) : profile_path(opts.profile);
    struct stat st;
    if (opts.profileGiven && stat(profileFile.c_str(), &st) != 0) {
        char shown[48];
        numarg_shown(shown, sizeof shown, opts.profile, std::strlen(opts.profile));
        std::fprintf(stderr, "mpt1327follow: profile '%s': %s\n", shown, std::strerror(errno));
        return 2;
    }
    netplan_cache_init(&plans, profileFile.c_str());
    plan = netplan_cache_get(&plans, 0xffff, false);
    hangups = logfile_hangups();
    if (opts.calls)
        haveLog = logfile_open(&callsLog, opts.calls, LOGFILE_JSON) == 0;
    const calls_settings table = {opts.data, opts.preempt, opts.maxCall, opts.follow, opts.ignore,
                                  opts.priority};
    calls_setup(&table);
    follow_rig_start(opts.rigHost, opts.rigPort);

    struct sigaction sa = {};
    sa.sa_handler = follow_stop;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    tty = isatty(1);
    struct stat out, err;
    oneTerminal = tty && isatty(2) && fstat(1, &out) == 0 && fstat(2, &err) == 0 && out.st_rdev == err.st_rdev;

    // A live device hands its samples over a quarter of its buffer at a
    // time: 200 ms gives them every 50 ms, where the decoders' 500 ms
    // would hold a go-to-channel back for up to 125 ms. (100 ms halved the
    // delay again but lost a call now and then on a loaded machine.)
    const sound_params sp = {RATE, opts.stereo ? 2 : 1, BLOCK, FOLLOW_ALSA_BUFFER_US, opts.device};
    static sound_input input;
    static uint8_t left[BLOCK], right[BLOCK];  // a stereo block's two channels
    if (sound_open(&input, &sp) != 0) {
        std::fprintf(stderr, "mpt1327follow: %s\n", input.error);
        return 2;
    }
    if (corr_setup(&CORR_MPT1327_LINK, RATE) != 0) {
        std::fputs("mpt1327follow: out of memory\n", stderr);
        return 2;
    }
    policy_do(follow_policy_start(&policy, opts.oneReceiver, opts.stereo, int64_t(opts.hold * 1000),
                                  hz_of(plan->control)));
    std::printf("mpt1327follow %s: %s receiver%s at %s\n", PELMORA_VERSION,
                opts.oneReceiver ? "one" : "two", opts.oneReceiver ? "" : "s", follow_rig_address());
    std::fflush(stdout);

    soundTimed = wavein_from_stdin() != 0;
    runStartWall = wall_ms();
    int64_t lastSound = mono_ms();  // when the last block came
    int status = 0;
    int64_t nextTick = TICK_MS;
    int64_t nextStatus = 0;
    while (!stopAsked) {
        const uint8_t *data = nullptr;
        int n = sound_read(&input, 0, &stopAsked, &data);
        if (n == 0) {
            // No sound yet: the receiver's answers are taken meanwhile, and
            // a stall is said.
            std::fflush(stdout);
            n = sound_read(&input, 10, &stopAsked, &data);
            if (n == 0) {
                rig_step();
                const int64_t m = mono_ms();
                if (m >= nextStatus && m - lastSound >= 1000) {
                    nextStatus = m + 500;
                    status_line(m - lastSound);
                }
                continue;
            }
        }
        if (n < 0) {
            if (n == SOUND_FAILED) {
                status_clear();
                std::fprintf(stderr, "mpt1327follow: %s\n", input.error);
                status = 2;
            }
            break;
        }
        soundSamples += n;
        lastSound = mono_ms();
        const uint8_t *control = data;
        if (opts.stereo) {
            for (int i = 0; i < n; i++) {
                left[i] = data[2 * i];
                right[i] = data[2 * i + 1];
            }
            control = left;
            if (policy.onCall)
                follow_squelch_block(right, n);
        }
        const uint64_t before = controlCodewords;
        corr_block(control, n);
        if (policy.away)
            follow_squelch_block(control, n);
        else if (opts.oneReceiver)
            follow_squelch_learn(control, n, controlCodewords != before);
        retune();
        rig_step();

        const calls_clock t = clock_now();
        if (t.soundMs >= nextTick) {
            nextTick = t.soundMs + TICK_MS;
            calls_tick(&t);
            if (logfile_hangups() != hangups) {
                hangups = logfile_hangups();
                plan_use(currentSys, "SIGHUP");
            }
            const policy_out o = follow_policy_tick(&policy, t.soundMs, follow_squelch_quiet() * 1000 / RATE);
            policy_do(o);
            if (o.silence)
                calls_silence(&t);
            retune();
            const int64_t m = mono_ms();
            if (m >= nextStatus) {
                nextStatus = m + 500;
                status_line(0);
            }
        }
    }
    const calls_clock t = clock_now();
    calls_exit(&t);
    policy_do(follow_policy_stop(&policy, t.soundMs));
    status_clear();
    // The last tune, if any, gets its chance to go out (a recording read
    // faster than real time ends before the receiver has answered; one
    // receiver goes back to the control channel, also after a signal).
    const int64_t until = mono_ms() + RIG_CONNECT_MS + RIG_REPLY_MS;
    while (stopAsked < 2 && follow_rig_pending() && !follow_rig_trouble() && mono_ms() < until) {
        rig_step();
        usleep(5000);
    }
    follow_rig_stop();
    std::fflush(stdout);
    return status;
}
