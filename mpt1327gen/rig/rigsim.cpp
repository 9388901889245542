// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated network and receiver. Time is counted in output samples
// (of the modulator's clock, --clock included). The control channel's
// transmitter runs ahead of the block being heard by at most a slot, its
// samples queued; every call has a transmitter of its own whose samples
// are queued likewise from its key-up; the block heard takes the queue of
// the carrier the receiver is tuned to and drops the others', so a carrier
// away from the receiver goes on unheard.
#include "rigsim.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <random>

#include "codeword.h"
#include "mpt1327_fields.h"
#include "netplan.h"
#include "transmit.h"

namespace {

constexpr double TWO_PI = 6.283185307179586476925286766559;
// Bits 1010... of carrier after a call's last clear down.
constexpr int RIGSIM_HANG_BITS = 16;
// Highest channel number of a codeword.
constexpr long RIGSIM_CHAN_MAX = 1023;

// A call on a traffic channel, from its key-up to the end of its clear down.
struct rigsim_call {
    uint64_t number;     // calls started before it, plus 1
    unsigned chan;       // traffic channel
    int64_t hz;          // its frequency
    uint16_t code;       // system code of its network
    unsigned pfix, ident1;
    unsigned cont;       // control channel named by its clear down
    uint64_t start;      // sample of the key-up
    uint64_t end;        // sample at which the clear down starts
    uint64_t made;       // samples made up to here; fifo holds the last ones
    uint64_t nextMaint;  // sample of the next signalling slot
    bool cleared;        // clear down made: no carrier from made on
    transmit_state tx;
    std::deque<double> fifo;
};

// A change of the control channel's frequency at a sample.
struct rigsim_change {
    uint64_t at;
    int64_t hz;
};

rigsim_params rigsimP;
double rigsimFs;                 // samples per second of signal
size_t rigsimBlock;              // samples of a block
uint64_t rigsimNow;              // sample heard next
transmit_state rigsimCc;         // the control channel
std::deque<double> rigsimCcFifo; // its samples from rigsimNow to rigsimCcMade
uint64_t rigsimCcMade;
// Its carrier's spans [from, until) of samples, the last ones made.
std::deque<std::pair<uint64_t, uint64_t>> rigsimCcSpans;
double rigsimSilenceLeft;        // seconds of a scenario silence still to make
bool rigsimScenarioDone;         // the scenario has been read to its end
uint64_t rigsimScenarioEnd;      // sample at which its last event ended
uint64_t rigsimCallsEnd;         // sample at which the last finished call ended
netplan rigsimPlan;              // plan of the current system
int rigsimPlanCode;              // its system code, -1 before the first
int64_t rigsimCcHz;              // control channel heard now
std::deque<rigsim_change> rigsimChanges;  // control channel changes to come
std::vector<rigsim_call> rigsimCalls;
uint64_t rigsimCallCount;        // calls started so far
modulator_state rigsimNoise;     // the receiver without a carrier
std::deque<double> rigsimNoiseFifo;
std::mt19937_64 rigsimVoiceRng;  // the noise added to the calls' sound
double rigsimVoiceSigma;
std::vector<double> rigsimBuf;

uint64_t samples(double seconds)
{
    return static_cast<uint64_t>(std::llround(seconds * rigsimFs));
}

// Sends ev through tx; appends its samples to fifo unless only counting.
uint64_t emit(transmit_state *tx, const scenario_event *ev, std::deque<double> *fifo)
{
    rigsimBuf.clear();
    const size_t n = transmit_event(tx, ev, rigsimP.countOnly ? nullptr : &rigsimBuf);
    fifo->insert(fifo->end(), rigsimBuf.begin(), rigsimBuf.end());
    return n;
}

scenario_event slot(uint64_t sys, uint64_t addr, const char *name)
{
    return {SCENARIO_SLOT, 0, name, sys, addr, false, false, 0};
}

scenario_event silence(double seconds)
{
    return {SCENARIO_SILENCE, 0, "silence", 0, 0, false, false, seconds};
}

// The control channel's channel number in the plan, the nearest one of
// the grid, limited to the channel numbers.
unsigned plan_cont(const netplan *p)
{
    if (p->step == 0)
        return 0;
    const long c = std::lround((p->control - p->base) / p->step + 2.0 - p->offset);
    return static_cast<unsigned>(std::clamp(c, 0L, RIGSIM_CHAN_MAX));
}

int64_t to_hz(double mhz)
{
    return std::llround(mhz * 1e6);
}

// The system code of a slot's system codeword; a new one loads its plan,
// and its control channel is heard from sample at.
void set_system(uint16_t code, uint64_t at)
{
    if (code == rigsimPlanCode)
        return;
    netplan_load_system(&rigsimPlan, code, rigsimP.profile ? rigsimP.profile : "pelmora.ini");
    rigsimPlanCode = code;
    rigsimChanges.push_back({at, to_hz(rigsimPlan.control)});
}

// A go to channel whose slot ended at sample at: a call on chan lasting
// seconds, unless one is in progress there.
void start_call(const mpt1327_reg *reg, uint64_t at, double seconds)
{
    const unsigned chan = mpt1327_gtc_chan(reg);
    for (size_t i = 0; i < rigsimCalls.size(); i++) {
        if (rigsimCalls[i].chan != chan)
            continue;
        if (at < rigsimCalls[i].end)
            return;
        rigsimCallsEnd = std::max(rigsimCallsEnd, rigsimCalls[i].made);
        rigsimCalls.erase(rigsimCalls.begin() + static_cast<long>(i));
        break;
    }
    rigsim_call c;
    c.number = ++rigsimCallCount;
    c.chan = chan;
    c.hz = to_hz(netplan_freq(&rigsimPlan, chan));
    c.code = static_cast<uint16_t>(rigsimPlanCode);
    c.pfix = mpt1327_pfix(reg);
    c.ident1 = mpt1327_ident1(reg);
    c.cont = plan_cont(&rigsimPlan);
    c.start = c.made = c.nextMaint = at;
    c.end = at + samples(seconds > 0 ? seconds : RIGSIM_CALL_SECONDS);
    c.cleared = false;
    modulator_params mp = rigsimP.mod;
    mp.seed += chan + 1;  // noise of its own
    transmit_init(&c.tx, &mp, rigsimP.preambleBits);
    rigsimCalls.push_back(std::move(c));
}

// Sends one scenario event on the control channel and acts on it.
void control_event(const scenario_event *ev)
{
    const uint64_t at = rigsimCcMade;
    if (ev->kind == SCENARIO_SILENCE) {
        rigsimSilenceLeft = ev->seconds;
        return;
    }
    if (!ev->sysBad)
        set_system(static_cast<uint16_t>((ev->sys >> 48) & 0x7FFF), at);
    rigsimCcMade += emit(&rigsimCc, ev, &rigsimCcFifo);
    if (!rigsimCcSpans.empty() && rigsimCcSpans.back().second == at)
        rigsimCcSpans.back().second = rigsimCcMade;
    else
        rigsimCcSpans.push_back({at, rigsimCcMade});
    if (ev->addrBad)
        return;
    mpt1327_reg reg;
    codeword_to_reg(ev->addr, &reg);
    if (std::strcmp(ev->name, "gtc") == 0)
        start_call(&reg, rigsimCcMade, ev->seconds);
    if (std::strcmp(ev->name, "cleardown") == 0)
        for (rigsim_call &c : rigsimCalls)
            if (c.chan == mpt1327_clear_chan(&reg) && c.end > at)
                c.end = std::max(at, c.start);
}

// Makes the control channel up to sample to. Returns 0, or -1 at a bad line.
int control_make(scenario_reader *r, uint64_t to, scenario_error *err)
{
    while (rigsimCcMade < to) {
        if (rigsimSilenceLeft > 0 || rigsimScenarioDone) {
            const double piece = rigsimScenarioDone
                                     ? RIGSIM_BLOCK_SECONDS
                                     : std::min(rigsimSilenceLeft, RIGSIM_BLOCK_SECONDS);
            rigsimSilenceLeft -= piece;
            const scenario_event ev = silence(piece);
            rigsimCcMade += emit(&rigsimCc, &ev, &rigsimCcFifo);
            continue;
        }
        scenario_event ev;
        const int got = scenario_next(r, &ev, err);
        if (got < 0)
            return -1;
        if (got == 0) {
            rigsimScenarioDone = true;
            rigsimScenarioEnd = rigsimCcMade;
            continue;
        }
        control_event(&ev);
    }
    return 0;
}

// One sample of call c's sound, k samples after its key-up.
double voice(const rigsim_call *c, uint64_t k)
{
    const modulator_params &m = rigsimP.mod;
    const double t = static_cast<double>(k) / rigsimFs;
    double x;
    if (rigsimP.callTones)
        x = m.level * std::cos(TWO_PI * rigsim_tone_hz(c->number) * t);
    else
        x = rigsim_speech(m.level, t);
    if (rigsimVoiceSigma > 0)
        x += rigsimVoiceSigma * std::normal_distribution<double>()(rigsimVoiceRng);
    return std::clamp(x + m.dc, -m.clip, m.clip);
}

// Makes call c up to sample to, or to the end of its clear down.
void call_make(rigsim_call *c, uint64_t to)
{
    while (c->made < to && !c->cleared) {
        if (c->made >= c->end) {
            c->tx.keyed = false;
            const scenario_event ev = slot(codeword_system(c->code, MPT1327_SYNC_INV),
                                           codeword_cleardown(c->chan, c->cont), "cleardown");
            for (int i = 0; i < RIGSIM_CLEARDOWNS; i++)
                c->made += emit(&c->tx, &ev, &c->fifo);
            // The carrier hangs on for a few bits, so that the last
            // codeword's bits are not the last before the noise.
            uint8_t hang[RIGSIM_HANG_BITS];
            for (int i = 0; i < RIGSIM_HANG_BITS; i++)
                hang[i] = static_cast<uint8_t>((i + 1) & 1);
            rigsimBuf.clear();
            c->made += modulator_bits(&c->tx.mod, hang, RIGSIM_HANG_BITS,
                                      rigsimP.countOnly ? nullptr : &rigsimBuf);
            c->fifo.insert(c->fifo.end(), rigsimBuf.begin(), rigsimBuf.end());
            c->cleared = true;
        } else if (c->made >= c->nextMaint) {
            c->tx.keyed = false;
            const scenario_event ev = slot(codeword_system(c->code, MPT1327_SYNC_INV),
                                           codeword_misc(c->pfix, c->ident1, 1, c->chan), "misc");
            c->made += emit(&c->tx, &ev, &c->fifo);
            c->nextMaint += samples(RIGSIM_MAINT_SECONDS);
        } else {
            const uint64_t stop = std::min({to, c->end, c->nextMaint});
            for (; c->made < stop; c->made++)
                if (!rigsimP.countOnly)
                    c->fifo.push_back(voice(c, c->made - c->start));
        }
    }
}

// The next n samples of the receiver without a carrier, into rigsimBuf.
void noise(size_t n)
{
    while (rigsimNoiseFifo.size() < n) {
        rigsimBuf.clear();
        modulator_silence(&rigsimNoise, RIGSIM_BLOCK_SECONDS, &rigsimBuf);
        rigsimNoiseFifo.insert(rigsimNoiseFifo.end(), rigsimBuf.begin(), rigsimBuf.end());
    }
    rigsimBuf.assign(rigsimNoiseFifo.begin(), rigsimNoiseFifo.begin() + static_cast<long>(n));
    rigsimNoiseFifo.erase(rigsimNoiseFifo.begin(), rigsimNoiseFifo.begin() + static_cast<long>(n));
}

bool tuned(int64_t hz, int64_t carrier)
{
    return std::llabs(hz - carrier) <= RIGSIM_TUNE_HZ;
}

// Makes the control channel and every call up to the end of the next
// block and applies the control channel's changes due by its start: 1
// with the block's length in *len, 0 at the end of the run, or -1 with err
// filled at a bad line.
int advance(scenario_reader *r, size_t *len, scenario_error *err)
{
    if (control_make(r, rigsimNow + rigsimBlock, err) != 0)
        return -1;
    *len = rigsimBlock;
    if (rigsimScenarioDone && rigsimCalls.empty()) {
        const uint64_t end = std::max(rigsimScenarioEnd, rigsimCallsEnd) + samples(rigsimP.tail);
        if (rigsimNow >= end)
            return 0;
        *len = static_cast<size_t>(std::min<uint64_t>(*len, end - rigsimNow));
    }
    while (!rigsimChanges.empty() && rigsimChanges.front().at <= rigsimNow) {
        rigsimCcHz = rigsimChanges.front().hz;
        rigsimChanges.pop_front();
    }
    const uint64_t to = rigsimNow + *len;
    for (rigsim_call &c : rigsimCalls)
        if (c.start < to)
            call_make(&c, to);
    return 1;
}

// Drops the samples of the block of len samples just heard and the calls
// that ended in it, and moves time to its end.
void finish(size_t len)
{
    const uint64_t to = rigsimNow + len;
    const size_t played = std::min(len, rigsimCcFifo.size());  // none when only counting
    rigsimCcFifo.erase(rigsimCcFifo.begin(), rigsimCcFifo.begin() + static_cast<long>(played));
    while (!rigsimCcSpans.empty() && rigsimCcSpans.front().second <= to)
        rigsimCcSpans.pop_front();
    for (size_t i = 0; i < rigsimCalls.size();) {
        rigsim_call *c = &rigsimCalls[i];
        if (c->start >= to) {
            i++;
            continue;
        }
        const uint64_t first = c->made - c->fifo.size();  // sample of fifo[0]
        const uint64_t drop = std::min<uint64_t>(c->fifo.size(), to > first ? to - first : 0);
        c->fifo.erase(c->fifo.begin(), c->fifo.begin() + static_cast<long>(drop));
        if (c->cleared && c->made <= to) {
            rigsimCallsEnd = std::max(rigsimCallsEnd, c->made);
            rigsimCalls.erase(rigsimCalls.begin() + static_cast<long>(i));
        } else {
            i++;
        }
    }
    rigsimNow = to;
}

}  // namespace

double rigsim_speech(double level, double t)
{
    static constexpr double VOICE_HZ[3] = {450.0, 1100.0, 2300.0};
    static constexpr double VOICE_SYLLABLE_HZ = 3.0;
    double x = 0;
    for (double f : VOICE_HZ)
        x += std::cos(TWO_PI * f * t);
    return x * level / 3.0 * (0.5 + 0.5 * std::sin(TWO_PI * VOICE_SYLLABLE_HZ * t));
}

double rigsim_tone_hz(uint64_t number)
{
    return RIGSIM_TONE_HZ + RIGSIM_TONE_STEP_HZ * static_cast<double>((number - 1) % RIGSIM_TONES);
}

int rigsim_start(const rigsim_params *p, scenario_reader *r, scenario_error *err)
{
    rigsimP = *p;
    rigsimFs = p->mod.rate * (1.0 + p->mod.clockPpm * 1e-6);
    rigsimBlock = std::max<size_t>(
        1, static_cast<size_t>(std::lround(p->mod.rate * RIGSIM_BLOCK_SECONDS)));
    rigsimNow = rigsimCcMade = 0;
    transmit_init(&rigsimCc, &p->mod, p->preambleBits);
    rigsimCcFifo.clear();
    rigsimCcSpans.clear();
    rigsimSilenceLeft = 0;
    rigsimScenarioDone = false;
    rigsimScenarioEnd = rigsimCallsEnd = 0;
    netplan_load_system(&rigsimPlan, 0xffff, p->profile ? p->profile : "pelmora.ini");
    rigsimPlanCode = -1;
    rigsimCcHz = to_hz(rigsimPlan.control);
    rigsimChanges.clear();
    rigsimCalls.clear();
    rigsimCallCount = 0;
    modulator_params np = p->mod;
    np.fm = true;  // the discriminator's noise, with or without --fm
    np.fmMistuneHz = 0;
    np.seed = ~p->mod.seed;
    modulator_init(&rigsimNoise, &np);
    rigsimNoiseFifo.clear();
    rigsimVoiceRng.seed(p->mod.seed ^ 0x5A5A5A5A5A5A5A5AULL);
    rigsimVoiceSigma =
        p->mod.noise ? modulator_noise_sigma(p->mod.level, p->mod.rate, p->mod.ebn0Db) : 0;
    if (control_make(r, rigsimBlock, err) != 0)
        return -1;
    while (!rigsimChanges.empty() && rigsimChanges.front().at == 0) {
        rigsimCcHz = rigsimChanges.front().hz;
        rigsimChanges.pop_front();
    }
    return 0;
}

int64_t rigsim_control_hz()
{
    return rigsimCcHz;
}

int rigsim_block(scenario_reader *r, int64_t hz, std::vector<double> *out, size_t *n,
                 scenario_error *err)
{
    size_t len;
    const int got = advance(r, &len, err);
    if (got != 1)
        return got;
    const uint64_t to = rigsimNow + len;
    if (!rigsimP.countOnly) {
        out->clear();
        if (tuned(hz, rigsimCcHz)) {
            out->assign(rigsimCcFifo.begin(), rigsimCcFifo.begin() + static_cast<long>(len));
        } else {
            noise(len);
            out->assign(rigsimBuf.begin(), rigsimBuf.end());
        }
        bool heard = tuned(hz, rigsimCcHz);
        for (const rigsim_call &c : rigsimCalls) {
            if (heard || c.start >= to || !tuned(hz, c.hz))
                continue;
            heard = true;
            const uint64_t first = c.made - c.fifo.size();  // sample of fifo[0]
            for (uint64_t k = std::max(first, rigsimNow); k < std::min(to, c.made); k++)
                (*out)[k - rigsimNow] = c.fifo[k - first];
        }
    }
    finish(len);
    *n = len;
    return 1;
}

int rigsim_band_block(scenario_reader *r, std::vector<rigsim_carrier> *out, size_t *count,
                      size_t *n, scenario_error *err)
{
    size_t len;
    const int got = advance(r, &len, err);
    if (got != 1)
        return got;
    const uint64_t to = rigsimNow + len;
    if (out->size() < rigsimCalls.size() + 1)
        out->resize(rigsimCalls.size() + 1);
    rigsim_carrier *cc = &(*out)[0];
    cc->id = 0;
    cc->hz = rigsimCcHz;
    cc->audio.assign(rigsimCcFifo.begin(), rigsimCcFifo.begin() + static_cast<long>(len));
    cc->on.assign(len, 0);
    for (const auto &[from, until] : rigsimCcSpans)
        for (uint64_t k = std::max(from, rigsimNow); k < std::min(until, to); k++)
            cc->on[k - rigsimNow] = 1;
    size_t used = 1;
    for (const rigsim_call &c : rigsimCalls) {
        if (c.start >= to)
            continue;
        rigsim_carrier *t = &(*out)[used++];
        t->id = c.number;
        t->hz = c.hz;
        t->audio.assign(len, 0.0);
        t->on.assign(len, 0);
        const uint64_t first = c.made - c.fifo.size();
        for (uint64_t k = std::max(first, rigsimNow); k < std::min(to, c.made); k++) {
            t->audio[k - rigsimNow] = c.fifo[k - first];
            t->on[k - rigsimNow] = 1;
        }
    }
    finish(len);
    *count = used;
    *n = len;
    return 1;
}

void rigsim_stop()
{
    rigsimCcFifo = {};
    rigsimCcSpans = {};
    rigsimCalls = {};
    rigsimChanges = {};
    rigsimNoiseFifo = {};
    rigsimBuf = {};
}
