// SPDX-License-Identifier: GPL-2.0-or-later
// The signal probe through its binary, on standard input: each verdict on
// a signal made to show it, the figures against the generator's, the
// status lines, --seconds, Ctrl-C, the options and exit statuses; and
// the record of a run its picture is drawn from, and the picture drawn.
#include <cairo.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "alsa_conf.h"
#include "codeword.h"
#include "child.h"
#include "signal_gen.h"
#include "probe_measure.h"
#include "probe_png.h"
#include "probe_trace.h"
#include "text.h"

namespace {

const std::string ALOHAS = "sys 0x0509\nrepeat 40 aloha\n";  // about 4.5 s

// The words of a command line's arguments ("--level 0.05 --noise 30").
std::vector<std::string> words(const std::string &args)
{
    std::istringstream in(args);
    std::vector<std::string> w;
    for (std::string word; in >> word;)
        w.push_back(word);
    return w;
}

// The generator's signal for a scenario and its arguments.
std::string signal(const std::string &scenario, const std::string &args)
{
    return generate(scenario, words(args));
}

// The probe with args in dir, its standard input a file holding input,
// its standard error in dir/err.
child_result probe(const temp_dir &dir, const std::string &input, const std::vector<std::string> &args = {})
{
    child_spec s;
    s.argv = {PROBE_BIN};
    s.argv.insert(s.argv.end(), args.begin(), args.end());
    s.in = CHILD_FILE;
    s.input = input;
    s.dir = dir.path;
    s.errFile = dir.path + "/err";
    return child_run(&s);
}

// Starts the probe with args on a live stream (a pipe the test feeds),
// its output a pipe or a pseudo-terminal.
child probe_live(const std::vector<std::string> &args, bool terminal)
{
    child_spec s;
    s.argv = {PROBE_BIN};
    s.argv.insert(s.argv.end(), args.begin(), args.end());
    s.in = CHILD_OPEN_PIPE;
    s.terminal = terminal;
    return child_start(&s);
}

// Feeds signal to c at the pace of sound, a tenth of a second at a time,
// for at most seconds; false when the probe has stopped reading.
bool feed_paced(const child *c, const std::string &signal, double seconds)
{
    for (size_t at = 0; at < signal.size() && at < size_t(seconds * 10800); at += 1080) {
        if (!child_feed(c, signal.substr(at, 1080)))
            return false;
        usleep(100000);
    }
    return true;
}

// The line of out that starts with head, without head; "" when none.
std::string line_of(const std::string &out, const std::string &head)
{
    const size_t at = out.find("\n" + head);
    if (at == std::string::npos)
        return "";
    const size_t from = at + 1 + head.size();
    return out.substr(from, out.find('\n', from) - from);
}

// The codewords of n slots of network 0x0509 carrying aloha messages.
std::vector<uint64_t> aloha_codewords(int n)
{
    std::vector<uint64_t> cws;
    for (int i = 0; i < n; i++) {
        cws.push_back(codeword_system(0x0509, MPT1327_SYNC));
        cws.push_back(codeword_message(0, 0, 0, 0, 0, 0));
    }
    return cws;
}

// x with a mains hum of amplitude amp (full scale) at hz added.
std::vector<uint8_t> with_hum(std::vector<uint8_t> x, double hz, double amp)
{
    for (size_t i = 0; i < x.size(); i++) {
        const double v = x[i] + 128 * amp * std::sin(2 * M_PI * hz * double(i) / 10800);
        x[i] = static_cast<uint8_t>(std::lround(std::fmin(255, std::fmax(0, v))));
    }
    return x;
}

TEST(Probe, VerdictsOnGeneratedSignals)
{
    // want: a text of the verdict line; status: the exit status.
    const struct { const char *name, *args, *scenario, *want; int status; } cases[] = {
        {"clean", "", nullptr, "decoding: 17.7 codewords/s, 0.0% failed the check", 0},
        {"clipped", "--clip 0.3", nullptr, "; but clipping: ", 0},
        {"receiver too quiet", "--level 0.02 --noise 10", "sys 0x0509\nsilence 5\n",
         "; also level too low for 8 bits: RMS -40.2 dBFS; raise it by about 28 dB", 1},
        {"decoded, but low", "--level 0.006", nullptr, "; but level too low for 8 bits: RMS -4", 0},
        // The demodulator takes a DC offset out; the probe still names it,
        // after what else is wrong and after what keeps codewords away.
        {"receiver off tune", "--dc 0.3", nullptr,
         "decoding: 17.7 codewords/s, 0.0% failed the check; but large DC offset: +30% of full scale", 0},
        {"DC into clipping", "--dc 0.6", nullptr,
         "; but clipping: 16.4% of the samples are clipped; lower the level by about 2 dB; "
         "also large DC offset: +58% of full scale",
         0},
        {"off tune, no carrier", "--noise 10 --dc 0.3", "sys 0x0509\nsilence 5\n",
         "noise only: no FFSK tones above the noise; no carrier (a receiver with its squelch open gives loud "
         "noise like this), the wrong channel, or no transmission; also large DC offset: +30% of full scale "
         "(taken out by the decoders, it still leaves less room before clipping); a receiver off tune "
         "(rtl_fm: -E dc), or a DC-coupled input; filter it out: sox -t raw -e unsigned -b 8 -r 10800 -c 1 - "
         "-t raw - highpass 300 | mpt1327probe",
         1},
        // A channel that sends 3b28 itself: its codewords read as sent.
        {"3b28 sync words", "", "sys 0x0509 sync=3b28\nrepeat 40 aloha\n",
         "decoding: 17.7 codewords/s, 0.0% failed the check", 0},
        {"noise, no carrier", "--noise 10", "sys 0x0509\nsilence 5\n", "noise only: ", 1},
        {"rtl_fm without sox", "--bits 16", nullptr,
         "not 8-bit audio: 16-bit little-endian samples (as rtl_fm writes them); convert them, "
         "RATE being rtl_fm's -s: sox -t raw -e signed -b 16 -r RATE -c 1 - -t wav - | mpt1327probe",
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        const child_result r = probe(dir, signal(c.scenario ? c.scenario : ALOHAS, c.args));
        EXPECT_NE(line_of(r.out, "verdict: ").find(c.want), std::string::npos) << r.out;
        EXPECT_EQ(r.status, c.status);
        if (c.name == std::string("3b28 sync words")) {  // nothing wrong: not in the status lines either
            EXPECT_EQ(r.out.find("3b28"), std::string::npos) << r.out;
        }
    }
}

TEST(Probe, VerdictsOnMadeSignals)
{
    std::vector<uint64_t> inverted = aloha_codewords(40);
    for (uint64_t &cw : inverted)
        cw = ~cw;
    const std::vector<uint64_t> noSync(80, 0x5A5A5A5A5A5A5A5Aull);
    const std::vector<uint8_t> clean = signal_samples(aloha_codewords(40), 0, 40);
    std::vector<uint8_t> noiseHum;
    for (int i = 0; i < 5 * 10800; i++)
        noiseHum.push_back(static_cast<uint8_t>(128 + (i * 7919 % 13) - 6));
    const std::string flac = std::string("fLaC\0\0\0\x22", 8) + std::string(3000, '\x11');
    std::string text;
    while (text.size() < 3000)
        text += ALOHAS;

    const struct { const char *name; std::vector<uint8_t> samples; const char *want; } cases[] = {
        {"empty input", {}, "no sound: the input is empty"},
        {"zero line", std::vector<uint8_t>(3 * 10800, 128), "no sound: every sample at 128 (the zero line)"},
        {"constant, not 128", std::vector<uint8_t>(3 * 10800, 200), "no sound: every sample at 200"},
        {"inverted signal", signal_samples(inverted, 0, 40),
         "; but signal inverted: every sync word is 3b28 and the codewords read complemented"},
        {"tones, no sync word", signal_samples(noSync, 0, 40), "tones but no sync: "},
        {"50 Hz hum", with_hum(clean, 50, 0.35),
         "; but mains hum at 50 Hz: 33% of the power; a ground loop or an unscreened cable; meanwhile filter "
         "it out: sox -t raw -e unsigned -b 8 -r 10800 -c 1 - -t raw - highpass 300 | mpt1327probe"},
        {"60 Hz hum, no signal", with_hum(noiseHum, 60, 0.3), "mains hum at 60 Hz: "},
        {"FLAC file", {flac.begin(), flac.end()},
         "not 8-bit audio: a FLAC file; convert it to WAV on the way in: sox FILE -t wav - | mpt1327probe"},
        {"Ogg file", {{'O', 'g', 'g', 'S'}}, "not 8-bit audio: an Ogg file"},
        {"text", {text.begin(), text.end()}, "not 8-bit audio: text, not sound"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        const child_result r = probe(dir, std::string(c.samples.begin(), c.samples.end()));
        EXPECT_NE(line_of(r.out, "verdict: ").find(c.want), std::string::npos) << r.out;
        EXPECT_EQ(r.status, std::string(c.want).find("; but") == 0 ? 0 : 1);
        if (c.name == std::string("inverted signal")) {  // the complement of 0x0509
            EXPECT_NE(r.out.find("\nsystem identity codes: 0x7af6 (40)\n"), std::string::npos);
        }
    }
}

TEST(Probe, FiguresAgainstTheGenerator)
{
    // The probe's RMS level against the generator's tone level (the noise
    // is far below it; a DC offset is not counted): a sine of peak L is
    // L / sqrt(2) RMS. And its Eb/N0 against the generator's.
    const struct { const char *args; double rms, ebn0; } cases[] = {
        {"--level 0.05 --noise 30", 20 * std::log10(0.05 / M_SQRT2), 27},
        {"--level 0.8 --noise 30", 20 * std::log10(0.8 / M_SQRT2), 27},
        {"--level 0.2 --dc 0.5 --noise 30", 20 * std::log10(0.2 / M_SQRT2), 27},  // DC 2.5 times the tone's peak
        {"--noise 8 --seed 3", NAN, 8},
        {"--noise 14 --seed 4", NAN, 14},
        {"--noise 20 --seed 5", NAN, 20},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        temp_dir dir;
        const child_result r = probe(dir, signal(ALOHAS, c.args));
        double peak = 0, rms = 0, tones = 0, ebn0 = 0;
        ASSERT_EQ(std::sscanf(line_of(r.out, "level: ").c_str(), "peak %lf dBFS, RMS %lf", &peak, &rms), 2);
        ASSERT_EQ(std::sscanf(line_of(r.out, "tones: ").c_str(), "%lf%% of the power, Eb/N0 %lf", &tones,
                              &ebn0), 2);
        if (!std::isnan(c.rms)) {
            EXPECT_NEAR(rms, c.rms, 0.5);
        }
        if (c.ebn0 < 25) {
            EXPECT_NEAR(ebn0, c.ebn0, 1.5);
        } else {
            EXPECT_GT(ebn0, 20);
        }
    }
}

TEST(Probe, StatusLinesSecondsAndSummary)
{
    // Not a terminal: one status line a second of sound; --seconds stops
    // at that many samples, and the summary covers them.
    temp_dir dir;
    const child_result r = probe(dir, signal(ALOHAS, ""), {"--seconds", "3.05"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count_of(r.out, "\ndecoding |  "), 2) << r.out;  // and the first line
    EXPECT_EQ(r.out.find("decoding |  1.0 s  peak -5."), 0u) << r.out;
    EXPECT_NE(r.out.find("\ndecoding |  3.0 s  peak -5."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nsummary: 3.0 s of sound (32940 samples)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nsystem identity codes: 0x0509 ("), std::string::npos) << r.out;
}

TEST(Probe, OnATerminalTheLineIsRewrittenTwiceASecond)
{
    // Standard output a terminal, a live stream of 3 s: the status line is
    // rewritten in place from the first full second on, every half second,
    // and only the summary starts a new line.
    child c = probe_live({"--seconds", "3"}, true);
    feed_paced(&c, signal(ALOHAS, ""), 3.5);
    std::string out;
    child_read_rest(&c, &out);
    EXPECT_EQ(child_wait(&c), 0);
    const int rewrites = count_of(out, "\r\033[K");
    EXPECT_GE(rewrites, 3) << out;  // at 1.0, 1.5, 2.0, 2.5 s of sound
    EXPECT_LE(rewrites, 6) << out;
    EXPECT_GT(out.find('\n'), out.rfind("\r\033[K")) << out;
    EXPECT_NE(out.find("\nsummary: 3.0 s of sound"), std::string::npos) << out;
}

TEST(Probe, InterruptGivesTheSummary)
{
    // A live stream: Ctrl-C ends the run with the summary and the status
    // of what was decoded.
    // The sound goes on after the signal, as a live device's does.
    child c = probe_live({}, false);
    const std::string sound = signal(ALOHAS, "");
    feed_paced(&c, sound, 3);
    kill(c.pid, SIGINT);
    feed_paced(&c, sound.substr(3 * 10800), 1.5);
    std::string text;
    child_read_rest(&c, &text);
    EXPECT_EQ(child_wait(&c), 0);
    EXPECT_NE(text.find("\nverdict: decoding: "), std::string::npos) << text;
    double seconds = 0;
    ASSERT_EQ(std::sscanf(line_of("\n" + text, "summary: ").c_str(), "%lf", &seconds), 1) << text;
    EXPECT_GT(seconds, 0.5);  // of the 3 s, less the start-up of a busy machine
    EXPECT_LT(seconds, 3.5);
}

TEST(Probe, OptionsAndExitStatuses)
{
    const struct { const char *args; int status; const char *out, *err; } cases[] = {
        {"--help", 0, "usage: mpt1327probe [options]\n", ""},
        {"-h", 0, "  --png FILE ", ""},
        {"--version", 0, "mpt1327probe 0.1.0\n", ""},
        {"--bogus", 2, "", "mpt1327probe: unknown option --bogus\nusage: mpt1327probe"},
        {"-x", 2, "", "mpt1327probe: unknown option -x\n"},
        {"--a\x1b[2J", 2, "", "mpt1327probe: unknown option --a?[2J\n"},  // no control byte to the terminal
        {"--seconds", 2, "", "mpt1327probe: --seconds needs a value (0.0001 to 10000000)\n"},
        {"--second 1", 2, "", "mpt1327probe: unknown option --second\n"},
        {"--seconds 0", 2, "", "mpt1327probe: bad value '0' for --seconds: 0.0001 to 10000000\n"},
        {"--seconds=1x", 2, "", "mpt1327probe: bad value '1x' for --seconds: 0.0001 to 10000000\n"},
        // Below a sample's time it used to mean no limit.
        {"--seconds 0.00001", 2, "", "mpt1327probe: bad value '0.00001' for --seconds: 0.0001 to 10000000\n"},
        {"recording.wav", 2, "", "mpt1327probe: unexpected argument recording.wav\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        temp_dir dir;
        const child_result r = probe(dir, "", words(c.args));
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
}

TEST(Probe, CapturesFromTheAlsaDeviceNamed)
{
    // Standard input not a pipe or file: sound from the ALSA device given
    // by --device, here a file plugin reading a generated signal; a
    // device that does not exist ends the probe with status 2, and so
    // does any device in a build without ALSA, which has none.
    temp_dir dir;
    dir.write("signal", signal(ALOHAS, ""));
    dir.write("asound.conf", "pcm.probe_test {\n  type file\n  slave.pcm \"null\"\n  file \"/dev/null\"\n"
                             "  infile \"" + dir.path + "/signal\"\n  format \"raw\"\n}\n");
    struct alsa_case {
        const char *device;
        int status;
        const char *want;
    };
    const alsa_case withAlsa[] = {
        {"probe_test", 0, "\nverdict: decoding: "},
        {"pelmora_no_such_pcm", 2,
         "mpt1327probe: no recording device \"pelmora_no_such_pcm\": Cannot open the ALSA capture device "
         "\"pelmora_no_such_pcm\": No such file or directory\n"},
    };
    const alsa_case withoutAlsa[] = {
        {"probe_test", 2, "mpt1327probe: no recording device \"probe_test\": No sound input: "},
    };
    const std::vector<alsa_case> cases = PROBE_WITH_ALSA ? std::vector<alsa_case>(std::begin(withAlsa), std::end(withAlsa))
                                                         : std::vector<alsa_case>(std::begin(withoutAlsa), std::end(withoutAlsa));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.device);
        child_spec s;
        s.argv = {PROBE_BIN, "--device", c.device, "--seconds", "2"};
        s.dir = dir.path;
        s.errFile = dir.path + "/err";
        s.env = {"ALSA_CONFIG_PATH=" + alsa_conf_search_path(dir.path + "/asound.conf")};
        const child_result r = child_run(&s);
        EXPECT_EQ(r.status, c.status);
        // A failure is told on standard error, the run's figures on standard output.
        EXPECT_NE((c.status == 2 ? r.err : r.out).find(c.want), std::string::npos) << r.out << r.err;
        if (c.status == 2) {
            EXPECT_EQ(r.out, "");
            // Only the probe's own line, not ALSA's lines that say less before it.
            EXPECT_EQ(r.err.find("ALSA lib"), std::string::npos) << r.err;
        }
    }
}

// The record of the samples x as the probe keeps it for its picture,
// each block given the codeword counts of counts(block index) (framed,
// verified), into *t.
template <typename Counts>
void trace_of(const std::string &x, Counts counts, probe_trace *t)
{
    probe_measure_reset();
    probe_trace_start(t);
    const auto *bytes = reinterpret_cast<const uint8_t *>(x.data());
    for (size_t at = 0, k = 0; at < x.size(); at += PROBE_BLOCK, k++) {
        const int n = int(std::min<size_t>(PROBE_BLOCK, x.size() - at));
        probe_sums b;
        probe_measure_block(bytes + at, n, &b);
        counts(k, &b.framed, &b.verified);
        probe_trace_block(t, bytes + at, n, &b);
    }
}

void no_codewords(size_t, uint64_t *, uint64_t *) {}

// The share of the eye's ink at its decision instant (the middle column)
// in the rows of detector outputs within +-half of 0.
double eye_ink_near_zero(const probe_trace *t, double half)
{
    const int col = PROBE_EYE_COLS / 2;
    double ink = 0, near = 0;
    for (int r = 0; r < PROBE_EYE_ROWS; r++) {
        const double y = PROBE_EYE_RANGE - (r + 0.5) * 2 * PROBE_EYE_RANGE / PROBE_EYE_ROWS;
        ink += t->eye[r][col];
        near += std::fabs(y) < half ? t->eye[r][col] : 0;
    }
    return ink > 0 ? near / ink : -1;
}

TEST(Probe, PictureRecordHoldsTheLevelsAndCodewordsDrawn)
{
    // A second a step: each whole second's RMS against the generator's
    // tone level (a sine of peak L is L / sqrt(2) RMS), its DC offset, its
    // peak above its RMS, its middle in time; the codewords of its blocks.
    const struct { const char *args; double rmsDb, dc; } cases[] = {
        {"", 20 * std::log10(0.5 / M_SQRT2), 0},
        {"--level 0.05", 20 * std::log10(0.05 / M_SQRT2), 0},
        {"--dc 0.3", 20 * std::log10(0.5 / M_SQRT2), 0.3},
    };
    auto t = std::make_unique<probe_trace>();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        const std::string x = signal(ALOHAS, c.args);
        // Block k: k % 3 verified, one more framed in odd blocks.
        trace_of(x, [](size_t k, uint64_t *framed, uint64_t *verified) {
            *verified = k % 3;
            *framed = k % 3 + k % 2;
        }, t.get());
        ASSERT_EQ(t->steps, int((x.size() + PROBE_RATE - 1) / PROBE_RATE));
        EXPECT_EQ(t->stepSeconds, 1);
        for (int i = 0; i < t->steps; i++) {
            SCOPED_TRACE(i);
            probe_trace_point p;
            probe_trace_point_of(t.get(), i, &p);
            double verified = 0, failed = 0;
            for (int k = 10 * i; k < 10 * i + 10 && size_t(k) * PROBE_BLOCK < x.size(); k++) {
                verified += k % 3;
                failed += k % 2;
            }
            EXPECT_EQ(p.verified, verified);
            EXPECT_EQ(p.failed, failed);
            if (i + 1 == t->steps)
                break;  // the last second: the signal's end and no carrier
            EXPECT_NEAR(p.t, i + 0.5, 1e-9);
            EXPECT_NEAR(p.rmsDb, c.rmsDb, 0.5);
            EXPECT_NEAR(p.dc, c.dc, 0.01);
            EXPECT_GT(p.peakDb, p.rmsDb + 2);
        }
    }
}

TEST(Probe, PictureRecordOfALongRunKeepsItsSize)
{
    // Past PROBE_TRACE_STEPS seconds the steps join in pairs: 1100 s in
    // 550 steps of 2 s, each with its seconds' highest peak, its middle,
    // and codewords a second (10 in the first 600 s, then none).
    auto t = std::make_unique<probe_trace>();
    probe_trace_start(t.get());
    const std::vector<uint8_t> silence(PROBE_BLOCK, 128);
    for (int k = 0; k < 11000; k++) {
        probe_sums b = {};
        const int second = k / 10;
        b.samples = PROBE_BLOCK;
        b.peak = 1 + second % 100;
        b.sumSq = uint64_t(b.peak) * uint64_t(b.peak) * PROBE_BLOCK;  // a square wave at the peak
        b.framed = b.verified = second < 600 ? 1 : 0;
        probe_trace_block(t.get(), silence.data(), PROBE_BLOCK, &b);
    }
    ASSERT_EQ(t->stepSeconds, 2);
    ASSERT_EQ(t->steps, 550);
    for (int i = 0; i < t->steps; i++) {
        SCOPED_TRACE(i);
        probe_trace_point p;
        probe_trace_point_of(t.get(), i, &p);
        const int peak = std::max(1 + 2 * i % 100, 1 + (2 * i + 1) % 100);
        EXPECT_NEAR(p.t, 2 * i + 1, 1e-9);
        EXPECT_NEAR(p.peakDb, 20 * std::log10(peak / 128.0), 1e-9);
        EXPECT_LE(p.rmsDb, p.peakDb + 1e-9);
        EXPECT_EQ(p.verified, i < 300 ? 10 : 0);
        EXPECT_EQ(p.failed, 0);
    }
    EXPECT_EQ(t->total.verified, 6000u);
}

TEST(Probe, PictureRecordHasTheEyeAndTheSpectrum)
{
    // Bursts of a clean signal with silences between: the eye is open at
    // the decision instant (no trace within 0.15 of 0; the key-ups and
    // key-downs draw none through it). With an FM receiver's noise in the
    // silences, the noise adds no traces; with noise on the signal, the
    // eye closes. Noise alone without a carrier draws no eye, though some
    // of its blocks pass for tones.
    std::string bursts = "sys 0x0509\n";
    for (int i = 0; i < 12; i++)
        bursts += "aloha\naloha\naloha\nsilence 0.23\n";
    auto t = std::make_unique<probe_trace>();
    trace_of(signal(bursts, ""), no_codewords, t.get());
    EXPECT_TRUE(probe_trace_eye_shown(t.get()));
    const uint64_t clean = t->eyeTraces;
    EXPECT_GT(clean, 4000u);
    EXPECT_EQ(eye_ink_near_zero(t.get(), 0.15), 0);
    trace_of(signal(bursts, "--fm 30,0"), no_codewords, t.get());
    EXPECT_LE(t->eyeTraces, clean);
    trace_of(signal(bursts, "--noise 9"), no_codewords, t.get());
    EXPECT_TRUE(probe_trace_eye_shown(t.get()));
    EXPECT_GT(eye_ink_near_zero(t.get(), 0.15), 0.15);
    trace_of(signal("sys 0x0509\nsilence 10\n", "--fm 10,0"), no_codewords, t.get());
    EXPECT_GT(t->eyeTraces, 0u);
    EXPECT_FALSE(probe_trace_eye_shown(t.get()));

    // A sine of peak 0.5 on bin 50 of the spectrum reads -6 dBFS there
    // (a full-scale sine 0 dBFS), and the 8-bit samples' rounding far
    // below it elsewhere; a run without a whole block has no spectrum.
    std::string sine;
    for (int i = 0; i < 2 * PROBE_RATE; i++)
        sine += char(std::lround(128 + 64 * std::sin(2 * M_PI * 50 * i / PROBE_TRACE_FFT)));
    trace_of(sine, no_codewords, t.get());
    EXPECT_EQ(t->spectra, 40u);
    EXPECT_NEAR(probe_trace_spectrum_db(t.get(), 50), 20 * std::log10(0.5), 0.1);
    for (int k : {10, 47, 53, 150, 256}) {
        EXPECT_LT(probe_trace_spectrum_db(t.get(), k), -60) << k;
    }
    trace_of(sine.substr(0, 1000), no_codewords, t.get());
    EXPECT_EQ(t->spectra, 0u);
    EXPECT_EQ(probe_trace_spectrum_db(t.get(), 50), -INFINITY);
}

TEST(Probe, PictureIsDrawnFromTheRecord)
{
    // The heading's colour follows the verdict: decoding with nothing
    // wrong, with a problem after it, or not decoding.
    auto t = std::make_unique<probe_trace>();
    const struct { const char *verdict; probe_trace_mood mood; } moods[] = {
        {"decoding: 17.7 codewords/s, 0.0% failed the check", PROBE_MOOD_GOOD},
        {"decoding: 17.7 codewords/s, 0.0% failed the check; but clipping: 2.0%", PROBE_MOOD_PROBLEM},
        {"noise only: no FFSK tones above the noise; also clipping: 3.0%", PROBE_MOOD_BAD},
        {"no sound: the input is empty", PROBE_MOOD_BAD},
    };
    for (const auto &m : moods) {
        probe_trace_finish(t.get(), m.verdict, "standard input (a pipe)", 0);
        EXPECT_EQ(probe_trace_mood_of(t.get()), m.mood) << m.verdict;
    }
    // A record of a signal and an empty one, drawn: PNG files of 1200 x
    // 900 pixels, as the manual page says; and the probe's own.
    temp_dir dir;
    trace_of(signal(ALOHAS, "--noise 12"), no_codewords, t.get());
    probe_trace_finish(t.get(), moods[1].verdict, "standard input (a pipe)", 0);
    auto empty = std::make_unique<probe_trace>();
    probe_trace_start(empty.get());
    probe_trace_finish(empty.get(), moods[3].verdict, "standard input (a pipe)", 0);
    const child_result r = probe(dir, signal(ALOHAS, ""), {"--png", dir.path + "/run.png"});
    EXPECT_EQ(r.status, 0);
    const struct { const probe_trace *drawn; const char *file; } pictures[] = {
        {t.get(), "/signal.png"}, {empty.get(), "/empty.png"}, {nullptr, "/run.png"}};
    for (const auto &[drawn, file] : pictures) {
        const std::string path = dir.path + file;
        if (drawn) {
            FILE *out = std::fopen(path.c_str(), "wb");
            ASSERT_NE(out, nullptr);
            ASSERT_EQ(probe_png_begin(out), 0);
            ASSERT_EQ(probe_png_write(out, drawn), 0);
            ASSERT_EQ(std::fclose(out), 0);
        }
        cairo_surface_t *s = cairo_image_surface_create_from_png(path.c_str());
        EXPECT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS) << path;
        EXPECT_EQ(cairo_image_surface_get_width(s), 1200);
        EXPECT_EQ(cairo_image_surface_get_height(s), 900);
        cairo_surface_destroy(s);
    }
}

// A WAV header for mono data of the given format tag, bits and channels
// at 10800 samples/s, followed by data bytes.
std::string wav_file(int tag, int channels, int bits, const std::string &data)
{
    const auto le = [](uint32_t v, int n) {
        std::string b;
        for (int i = 0; i < n; i++)
            b += char((v >> (8 * i)) & 0xFF);
        return b;
    };
    const int align = channels * bits / 8;
    return "RIFF" + le(uint32_t(36 + data.size()), 4) + "WAVEfmt " + le(16, 4) + le(tag, 2) + le(channels, 2) +
           le(10800, 4) + le(10800 * align, 4) + le(align, 2) + le(bits, 2) + "data" +
           le(uint32_t(data.size()), 4) + data;
}

TEST(Probe, NoSignalIsNamedAsSuch)
{
    // What a receiver gives with nothing on the channel: white noise, and
    // an FM receiver's loud noise without a carrier. Sync words turn up
    // in such noise by chance; they make no verdict, nor does the noise's
    // clipping come first. Each case for several seeds and lengths.
    const struct { const char *name, *args, *want; } cases[] = {
        {"white noise", "--noise 10", "noise only: "},
        {"white noise, quiet", "--level 0.05 --noise 10", "noise only: "},
        {"no carrier", "--fm 10,0", "noise only: "},
    };
    for (const auto &c : cases)
        for (int seed : {1, 2, 3, 4, 5, 6})
            for (const char *len : {"10", "60"}) {
                SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed) + ", " + len + " s");
                temp_dir dir;
                const child_result r = probe(dir, signal(std::string("sys 0x0509\nsilence ") + len + "\n",
                                                         std::string(c.args) + " --seed " + std::to_string(seed)));
                EXPECT_EQ(line_of(r.out, "verdict: ").find(c.want), 0u) << r.out;
                EXPECT_EQ(r.status, 1);
            }
    // The noise without a carrier reaches the ends of the 8-bit range: that
    // is named after the verdict, not instead of it.
    temp_dir dir;
    const child_result r = probe(dir, signal("sys 0x0509\nsilence 10\n", "--fm 10,0 --seed 2"));
    EXPECT_NE(line_of(r.out, "verdict: ").find("; also clipping: "), std::string::npos) << r.out;
}

TEST(Probe, WhatIsWrongIsSaidWithTheFix)
{
    std::string dither;
    for (int i = 0; i < 3 * 10800; i++)  // one sample in ten a step off 128: RMS -49 dBFS
        dither += char(i % 10 == 0 ? 127 : i % 10 == 5 ? 129 : 128);
    const std::string mulaw = wav_file(7, 1, 8, std::string(20000, '\x7f'));
    const struct { const char *name; std::string input; const char *want; int status; } cases[] = {
        {"dithered silence", dither, "no sound: every sample from 127 to 129 (RMS -4", 1},
        {"weak signal", signal(ALOHAS, "--noise 8 --seed 3"),
         "; but signal too weak: 92% of the codewords fail; Eb/N0 7.9 dB is 5.6 dB short of the 13.5 dB", 0},
        {"mu-law WAV", mulaw,
         "not 8-bit audio: a compressed WAV (mu-law, format 0x0007), which the decoders cannot read; convert "
         "it to PCM on the way in: sox FILE -t wav -e signed-integer -b 16 - | mpt1327probe",
         2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        const child_result r = probe(dir, c.input);
        EXPECT_NE(line_of("\n" + r.out, "verdict: ").find(c.want), std::string::npos) << r.out << r.err;
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out.find("the input is empty"), std::string::npos) << r.out;
    }
    // A DC offset just below 0: "+0%" on the status line, not "-0%"; and
    // a clipped tone's RMS not above its peak.
    {
        temp_dir dir;
        const child_result r = probe(dir, signal(ALOHAS, "--dc -0.002"));
        EXPECT_EQ(r.out.find("DC -0%"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("DC +0%"), std::string::npos) << r.out;
        const child_result c = probe(dir, signal(ALOHAS, "--level 4"));
        double peak = 0, rms = 0;
        ASSERT_EQ(std::sscanf(line_of(c.out, "level: ").c_str(), "peak %lf dBFS, RMS %lf", &peak, &rms), 2);
        EXPECT_LE(rms, peak) << c.out;
    }
    // The weak signal's shortfall: the Eb/N0 that decodes 90%, less its own.
    temp_dir dir;
    const child_result r = probe(dir, signal(ALOHAS, "--noise 8 --seed 3"));
    EXPECT_NE(line_of(r.out, "verdict: ").find("dB short of the 13.5 dB at which 90% pass"), std::string::npos)
        << r.out;
}

TEST(Probe, SixteenBitSamplesAreToldFromEightBit)
{
    // 16-bit little-endian samples read as 8-bit ones, at the rates
    // receivers use, noisy (Eb/N0 10 dB: at 48000 samples/s the noise is
    // half of full scale RMS, and the high bytes spread wide), clean,
    // loud, from an odd byte on: named. 8-bit sound that does not decode
    // (the check is made only while nothing verifies), down to noise
    // alone, silence, clipping, a DC offset, and a tone of 4 samples a
    // period whose even and odd bytes differ wholly: never.
    const std::string silence = "sys 0x0509\nsilence 5\n";
    std::string locked;
    for (int i = 0; i < 5 * 10800; i++)
        locked += char(std::lround(128 + 60 * std::sin(M_PI / 2 * i + 0.3)));
    const struct { const char *name; std::string input; bool sixteen; } cases[] = {
        {"48000/s, Eb/N0 10 dB", signal(ALOHAS, "--bits 16 --rate 48000 --noise 10"), true},
        {"24000/s, Eb/N0 10 dB", signal(ALOHAS, "--bits 16 --rate 24000 --noise 10"), true},
        {"22050/s, Eb/N0 10 dB", signal(ALOHAS, "--bits 16 --rate 22050 --noise 10"), true},
        {"22050/s, Eb/N0 10 dB, from an odd byte", signal(ALOHAS, "--bits 16 --rate 22050 --noise 10").substr(1),
         true},
        {"48000/s, clean", signal(ALOHAS, "--bits 16 --rate 48000"), true},
        {"22050/s, clean", signal(ALOHAS, "--bits 16 --rate 22050"), true},
        {"48000/s, FM CNR 30 dB", signal(ALOHAS, "--bits 16 --rate 48000 --fm 30,0"), true},
        {"24000/s, FM CNR 20 dB", signal(ALOHAS, "--bits 16 --rate 24000 --fm 20,0"), true},
        {"48000/s, Eb/N0 10 dB, level 1, clipped", signal(ALOHAS, "--bits 16 --rate 48000 --noise 10 --level 1"),
         true},
        {"8-bit, Eb/N0 4 dB", signal(ALOHAS, "--noise 4"), false},
        {"8-bit, Eb/N0 0 dB", signal(ALOHAS, "--noise 0"), false},
        {"8-bit, clipped, Eb/N0 3 dB", signal(ALOHAS, "--noise 3 --clip 0.3"), false},
        {"8-bit white noise", signal(silence, "--noise 10"), false},
        {"8-bit white noise, loud, clipped", signal(silence, "--level 2 --noise 10"), false},
        {"8-bit white noise, DC offset", signal(silence, "--noise 10 --dc 0.5"), false},
        {"8-bit FM receiver without a carrier", signal(silence, "--fm 10,0 --level 1"), false},
        {"8-bit silence", signal(silence, "--noise off"), false},
        {"8-bit tone of 4 samples a period", locked, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        const child_result r = probe(dir, c.input);
        const std::string verdict = line_of("\n" + r.out, "verdict: ");
        if (c.sixteen) {
            EXPECT_EQ(verdict.find("not 8-bit audio: 16-bit little-endian samples"), 0u) << r.out;
        } else {
            EXPECT_EQ(r.out.find("not 8-bit audio"), std::string::npos) << r.out;
            EXPECT_NE(verdict, "");
        }
        EXPECT_EQ(r.status, 1);
    }
}

TEST(Probe, FaultsOfInputAndOutput)
{
    // Constant bytes: the clipping measure looked one entry outside its
    // histogram at 0 and 255 and counted a constant block twice.
    const struct { const char *name; std::string input; const char *level; } constants[] = {
        {"zeros", std::string(54000, '\0'), "clipped 100.00%"},
        {"all 200", std::string(54000, '\310'), "clipped 0.00%"},
        {"all 255", std::string(54000, '\377'), "clipped 100.00%"},
    };
    for (const auto &c : constants) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        const child_result r = probe(dir, c.input);
        EXPECT_NE(line_of(r.out, "level: ").find(c.level), std::string::npos) << r.out;
    }
    // Traffic-channel sync words on codewords that all fail: no verdict
    // of inverted codewords, as none verified.
    {
        temp_dir dir;
        const child_result r =
            probe(dir, signal("sys 0x0509 sync=3b28\nrepeat 90 corrupt sysflip=20 flip=20 aloha\n", ""));
        EXPECT_EQ(line_of(r.out, "verdict: ").find("no codeword passes the check: "), 0u) << r.out;
        EXPECT_EQ(r.status, 1);
    }
    // --seconds of a sample's time.
    {
        temp_dir dir;
        const child_result r = probe(dir, signal(ALOHAS, ""), {"--seconds", "0.0001"});
        EXPECT_NE(r.out.find("summary: 0.0 s of sound (1 samples)\n"), std::string::npos) << r.out;
    }
    // Input failures on standard error, and no verdict on sound never read.
    {
        temp_dir dir;
        const child_result r = probe(dir, wav_file(1, 0, 8, std::string(2000, '\x80')), {"--png", "x.png"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "mpt1327probe: Sound input failed: WAV on standard input: 0 channels\n");
        EXPECT_EQ(dir.read("x.png"), "");  // no picture of sound never read
    }
    // Standard output that cannot be written.
    {
        temp_dir dir;
        child_spec s;
        s.argv = {"/bin/sh", "-c", "exec " PROBE_BIN " > /dev/full"};  // (read back, it would never end)
        s.in = CHILD_FILE;
        s.input = signal(ALOHAS, "");
        s.errFile = dir.path + "/err";
        const child_result r = child_run(&s);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("mpt1327probe: cannot write to standard output: No space left on device\n"),
                  std::string::npos)
            << r.err;
    }
}

TEST(Probe, PicturePathIsCheckedFirst)
{
    // A picture that cannot be written is told before any sound is read,
    // with the path and the reason.
    temp_dir dir;
    const struct { std::string path; const char *reason; } cases[] = {
        {dir.path + "/missing/x.png", "No such file or directory"},
        {dir.path, "Is a directory"},
        {"/proc/version", ""},  // refused, or its write fails: the reason is the system's
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const child_result r = probe(dir, signal(ALOHAS, ""), {"--png", c.path});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.find("mpt1327probe: cannot write the picture " + c.path + ": " + c.reason), 0u) << r.err;
    }
}

TEST(Probe, StalledInputEndsOnSignalOrTime)
{
    // A live input that never writes: a signal ends the run at once with
    // its summary, and so does --seconds of waiting (and a second more).
    const struct { int sig; const char *seconds; } cases[] = {{SIGTERM, nullptr}, {SIGINT, nullptr}, {0, "1"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sig);
        child p = probe_live(c.seconds ? std::vector<std::string>{"--seconds", c.seconds}
                                       : std::vector<std::string>{},
                             false);
        usleep(300000);
        if (c.sig)
            kill(p.pid, c.sig);
        std::string out;
        // The input stays open: only the probe itself can end the run.
        EXPECT_TRUE(child_read_until(&p, "\nverdict: ", &out)) << out;
        child_read_rest(&p, &out);
        EXPECT_NE(out.find("verdict: no sound: none came in; is the source running?\n"), std::string::npos)
            << out;
        EXPECT_EQ(child_wait(&p), 1);
    }
}

TEST(Probe, StatusLineFitsTheTerminalVerdictFirst)
{
    // At 80 columns the verdict leads and the line fits (79 characters and
    // the cursor); at 200 every figure shows.
    for (int cols : {80, 200}) {
        SCOPED_TRACE(cols);
        child_spec s;
        s.argv = {"/bin/sh", "-c",
                  "stty -F /proc/self/fd/1 cols " + std::to_string(cols) + " && exec " PROBE_BIN
                  " --seconds 3"};
        s.in = CHILD_OPEN_PIPE;
        s.terminal = true;
        child c = child_start(&s);
        feed_paced(&c, signal(ALOHAS, "--dc 0.3 --noise 11"), 3.5);
        std::string out;
        child_read_rest(&c, &out);
        EXPECT_EQ(child_wait(&c), 0);
        const size_t last = out.rfind("\r\033[K");
        ASSERT_NE(last, std::string::npos) << out;
        const std::string line = out.substr(last + 4, out.find_first_of("\r\n", last + 4) - last - 4);
        EXPECT_EQ(line.find("decoding + signal too weak + large DC offset |  "), 0u) << line;
        EXPECT_LE(line.size(), size_t(cols - 1)) << line;
        EXPECT_NE(line.find(" s  "), std::string::npos) << line;
        EXPECT_NE(line.find("  cw "), std::string::npos) << line;
        if (cols == 200) {
            EXPECT_NE(line.find("  peak "), std::string::npos) << line;
            EXPECT_NE(line.find("  sys 0509"), std::string::npos) << line;
        }
    }
}

}  // namespace
