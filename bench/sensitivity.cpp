// SPDX-License-Identifier: GPL-2.0-or-later
// sensitivity_sweep: the share of address codewords reported against Eb/N0
// (2 to 24 dB in 1 dB steps), in process: bursts of slots from the signal
// generator's transmitter are fed to the demodulator (or its plain model)
// a sample at a time, and handlers of this program's own match every
// verified address codeword to the one sent. Every curve runs in a child process of its own, all at
// once. Output: CSV, one line a point: curve, Eb/N0, codewords sent, sent
// codewords reported, other codewords reported (false), and how many of
// those were the slot's system codeword reported as an address codeword.
//
//   sensitivity_sweep [BURSTS [CURVE...]]
//     BURSTS of 20 slots a point (default 100); only the CURVEs named, if any
//
// The fm curves' points are carrier-to-noise ratios instead, with no
// audio noise; their carrier stays keyed between bursts.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_fork.h"
#include "bench_signal.h"
#include "codeword.h"
#include "corr.h"
#include "corr_model.h"
#include "modulator.h"
#include "mpt1327.h"
#include "signal_gen.h"
#include "transmit.h"
#include "wavein_stdin.h"
#include "wavout.h"

namespace {

const fsk_params LINK = CORR_MPT1327_LINK;
constexpr uint32_t SLOTS = 20;     // slots a burst
constexpr double GAP = 0.1;        // seconds without carrier after a burst
constexpr double RANDOM = -1;      // phase: drawn afresh for every burst

// The programs' demodulator, or its plain model with the programs' detector
// or the one first designed; MODEL_BEFORE is the programs' detector
// without the DC blocker, as the programs decided before it came.
enum decoder { REAL, MODEL_ROOT, MODEL_ABS, MODEL_BEFORE };

struct curve {
    const char *name;
    decoder dec;
    int rate;        // the decoder's samples per second
    double phase;    // carrier phase at each burst's start, degrees, or RANDOM
    double offset;   // Hz
    double ppm;
    int deemphUs;
    int wavRate;     // 0: raw samples at rate; else a 16-bit WAV at this rate,
                     // converted by the platform's WAV reader
    double level = 0.5;   // peak of the tone, full scale 1
    double dc = 0;        // DC offset, full scale 1
    bool fm = false;      // FM at RF through a flat discriminator: the point's
                          // dB are its carrier-to-noise ratio, no audio noise
    double mistune = 0;   // FM: the receiver's tuning error, Hz
};

const curve CURVES[] = {
    {"mended", REAL, 10800, RANDOM, 0, 0, 0, 0},
    {"mended_model", MODEL_ROOT, 10800, RANDOM, 0, 0, 0, 0},
    {"phase0", REAL, 10800, 0, 0, 0, 0, 0},
    {"phase22.5", REAL, 10800, 22.5, 0, 0, 0, 0},
    {"phase45", REAL, 10800, 45, 0, 0, 0, 0},
    {"phase67.5", REAL, 10800, 67.5, 0, 0, 0, 0},
    {"phase90", REAL, 10800, 90, 0, 0, 0, 0},
    {"offset+50", REAL, 10800, RANDOM, 50, 0, 0, 0},
    {"offset-50", REAL, 10800, RANDOM, -50, 0, 0, 0},
    {"clock+500", REAL, 10800, RANDOM, 0, 500, 0, 0},
    {"clock-500", REAL, 10800, RANDOM, 0, -500, 0, 0},
    {"deemph750", REAL, 10800, RANDOM, 0, 0, 750, 0},
    {"wav48000", REAL, 10800, RANDOM, 0, 0, 0, 48000},
    {"first11025", MODEL_ABS, 11025, RANDOM, 0, 0, 0, 0},
    {"abs10800", MODEL_ABS, 10800, RANDOM, 0, 0, 0, 0},
    {"abs10800_phase0", MODEL_ABS, 10800, 0, 0, 0, 0, 0},
    {"abs10800_phase45", MODEL_ABS, 10800, 45, 0, 0, 0, 0},
    {"abs10800_phase90", MODEL_ABS, 10800, 90, 0, 0, 0, 0},
    {"root11025", MODEL_ROOT, 11025, RANDOM, 0, 0, 0, 0},
    // DC offsets of 0.25, 0.5 and 1 of the tone's peak, the tone at 0.2.
    {"dc0.25", REAL, 10800, RANDOM, 0, 0, 0, 0, 0.2, 0.05},
    {"dc0.5", REAL, 10800, RANDOM, 0, 0, 0, 0, 0.2, 0.1},
    {"dc1", REAL, 10800, RANDOM, 0, 0, 0, 0, 0.2, 0.2},
    {"dc0.25_before", MODEL_BEFORE, 10800, RANDOM, 0, 0, 0, 0, 0.2, 0.05},
    {"dc0.5_before", MODEL_BEFORE, 10800, RANDOM, 0, 0, 0, 0, 0.2, 0.1},
    {"dc1_before", MODEL_BEFORE, 10800, RANDOM, 0, 0, 0, 0, 0.2, 0.2},
    // A flat discriminator's output, tuned on and off the carrier, the
    // tone at 0.3 (2 kHz off: a DC of 0.4).
    {"fm0", REAL, 10800, RANDOM, 0, 0, 0, 0, 0.3, 0, true, 0},
    {"fm500", REAL, 10800, RANDOM, 0, 0, 0, 0, 0.3, 0, true, 500},
    {"fm1000", REAL, 10800, RANDOM, 0, 0, 0, 0, 0.3, 0, true, 1000},
    {"fm2000", REAL, 10800, RANDOM, 0, 0, 0, 0, 0.3, 0, true, 2000},
    {"fm0_before", MODEL_BEFORE, 10800, RANDOM, 0, 0, 0, 0, 0.3, 0, true, 0},
    {"fm500_before", MODEL_BEFORE, 10800, RANDOM, 0, 0, 0, 0, 0.3, 0, true, 500},
    {"fm1000_before", MODEL_BEFORE, 10800, RANDOM, 0, 0, 0, 0, 0.3, 0, true, 1000},
    {"fm2000_before", MODEL_BEFORE, 10800, RANDOM, 0, 0, 0, 0, 0.3, 0, true, 2000},
    {"mended_before", MODEL_BEFORE, 10800, RANDOM, 0, 0, 0, 0},
};

// What the handlers saw: sent address codewords (value: slot) and hits.
std::unordered_map<uint64_t, uint32_t> sent;
std::vector<uint8_t> seen;
uint32_t reported = 0;
uint32_t falseReports = 0;
uint32_t falseSystem = 0;  // false reports that are the slot's system codeword
uint64_t systemCw = 0;

void (*feed)(uint8_t) = corr_sample;

void decoder_setup(const curve &c)
{
    mpt1327_state = {};
    if (c.dec == REAL) {
        corr_setup(&LINK, c.rate);
        feed = corr_sample;
    } else {
        corr_model_setup(&LINK, c.rate, c.dec == MODEL_ABS ? CORR_MODEL_ABS : CORR_MODEL_ROOT,
                         c.dec == MODEL_ROOT);
        feed = corr_model_sample;
    }
}

// The modulated point: bursts, each followed by a gap and starting on a
// whole table period (18 samples), so that a fixed start phase is the same
// against the decoder's references in every burst.
std::vector<double> point_signal(const curve &c, int rate, double ebn0, uint32_t bursts,
                                 uint64_t seed)
{
    modulator_params p = modulator_defaults();
    p.rate = rate;
    p.ebn0Db = ebn0;
    p.toneOffset = c.offset;
    p.clockPpm = c.ppm;
    p.deemphUs = c.deemphUs;
    p.level = c.level;
    p.dc = c.dc;
    p.fm = c.fm;
    p.fmCnrDb = ebn0;
    p.fmMistuneHz = c.mistune;
    p.noise = !c.fm;
    p.seed = seed;
    transmit_state tx;
    transmit_init(&tx, &p, 64);
    modulator_state *st = &tx.mod;
    std::mt19937_64 phases(seed ^ 0x9E3779B97F4A7C15ull);
    std::uniform_real_distribution<double> turn(0.0, 6.283185307179586);
    std::vector<double> x;
    scenario_event gap = {};
    gap.kind = SCENARIO_SILENCE;
    gap.seconds = GAP;
    for (uint32_t b = 0; b < bursts; b++) {
        st->t = static_cast<double>(st->k) / st->fsEff;  // the burst starts on a sample
        st->phase = c.phase == RANDOM ? turn(phases) : c.phase / 360.0 * 6.283185307179586;
        for (uint32_t s = b * SLOTS; s < (b + 1) * SLOTS; s++) {
            const scenario_event slot = bench_slot(s);
            transmit_event(&tx, &slot, &x);
        }
        if (c.fm) {
            // The carrier stays keyed through the gap, sending 1 0 1 0 ...:
            // dropped, it would take the last bits with it, as the
            // receiver's filters smear its end into the noise after it.
            std::vector<uint8_t> keyed(static_cast<size_t>(GAP * 1200));
            for (size_t i = 0; i < keyed.size(); i++)
                keyed[i] = static_cast<uint8_t>((i + 1) & 1);
            modulator_bits(st, keyed.data(), keyed.size(), &x);
        } else {
            transmit_event(&tx, &gap, &x);
        }
        while (st->k % 18 != 0)  // the next burst starts on a whole table period
            modulator_silence(st, 0.5 / st->fsEff, &x);
    }
    return x;
}

// The platform's WAV reader on a 16-bit WAV file of x: run in a child,
// since the reader takes one stream per process. Feeds the decoder.
void feed_through_wav(const std::vector<double> &x, int wavRate, int rate)
{
    char name[] = "/tmp/sensitivity.XXXXXX";
    const int fd = mkstemp(name);
    FILE *f = fdopen(fd, "wb+");
    uint8_t h[WAVOUT_HEADER_BYTES];
    wavout_header(wavRate, 16, x.size(), h);
    std::fwrite(h, 1, sizeof h, f);
    wavout_samples(f, x.data(), x.size(), 16);
    std::fflush(f);
    unlink(name);
    lseek(fd, 0, SEEK_SET);
    wavein_stdin_open(fd, static_cast<uint32_t>(rate));
    uint8_t block[1080];
    char cause[256];
    int32_t n;
    while ((n = wavein_stdin_fill(block, sizeof block, cause, sizeof cause)) > 0)
        for (int32_t i = 0; i < n; i++)
            feed(block[i]);
    if (n < 0)
        std::fprintf(stderr, "%s\n", cause);
    std::fclose(f);
}

void run_point(const curve &c, double ebn0, uint32_t bursts, uint64_t seed)
{
    sent.clear();
    for (uint32_t i = 0; i < bursts * SLOTS; i++)
        sent[bench_address(i)] = i;
    seen.assign(bursts * SLOTS, 0);
    reported = 0;
    falseReports = 0;
    falseSystem = 0;
    decoder_setup(c);
    if (!c.wavRate) {
        const std::vector<uint8_t> s = signal_u8(point_signal(c, c.rate, ebn0, bursts, seed));
        for (uint8_t b : s)
            feed(b);
        return;
    }
    const auto through_wav = [&](int fd) {
        feed_through_wav(point_signal(c, c.wavRate, ebn0, bursts, seed), c.wavRate, c.rate);
        const uint32_t r[3] = {reported, falseReports, falseSystem};
        return write(fd, r, sizeof r) == sizeof r ? 0 : 1;
    };
    bench_child child;
    if (!bench_fork(through_wav, &child))
        std::exit(1);
    uint32_t r[3] = {0, 0, 0};
    if (read(child.out, r, sizeof r) != sizeof r)
        std::fprintf(stderr, "%s: WAV child failed\n", c.name);
    bench_wait(&child);
    reported = r[0];
    falseReports = r[1];
    falseSystem = r[2];
}

void run_curve(const curve &c, uint32_t bursts, FILE *out)
{
    for (int db = 2; db <= 24; db++) {
        run_point(c, db, bursts, 1000u + static_cast<uint64_t>(db));
        std::fprintf(out, "%s,%d,%u,%u,%u,%u\n", c.name, db, bursts * SLOTS, reported,
                     falseReports, falseSystem);
        std::fflush(out);
    }
}

}  // namespace

void mpt1327_setup() {}

void on_system_codeword(uint16_t) {}

void on_address_codeword(const mpt1327_reg *r)
{
    const uint64_t cw = codeword_of_reg(r);
    const auto it = sent.find(cw);
    if (it == sent.end()) {
        falseReports++;
        falseSystem += cw == systemCw;
    } else if (!seen[it->second]) {
        seen[it->second] = 1;
        reported++;
    }
}

int main(int argc, char **argv)
{
    systemCw = codeword_system(BENCH_SYSTEM_CODE, MPT1327_SYNC);
    const uint32_t bursts = argc > 1 ? static_cast<uint32_t>(std::atoi(argv[1])) : 100;
    std::vector<bench_child> children;
    for (const curve &c : CURVES) {
        bool named = argc <= 2;
        for (int i = 2; i < argc; i++)
            named = named || std::strcmp(argv[i], c.name) == 0;
        if (!named)
            continue;
        const auto sweep = [&](int fd) {
            FILE *out = fdopen(fd, "w");
            run_curve(c, bursts, out);
            std::fclose(out);
            return 0;
        };
        bench_child child;
        if (!bench_fork(sweep, &child))
            return 1;
        children.push_back(child);
    }
    std::printf("curve,ebn0_db,sent,reported,false,false_system\n");
    for (const bench_child &child : children) {
        char buf[4096];
        ssize_t n;
        while ((n = read(child.out, buf, sizeof buf)) > 0)
            std::fwrite(buf, 1, static_cast<size_t>(n), stdout);
        bench_wait(&child);
    }
    return 0;
}
