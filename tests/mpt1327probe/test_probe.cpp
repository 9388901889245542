// SPDX-License-Identifier: GPL-2.0-or-later
// The signal probe through its binary, on standard input: each verdict on
// a signal made to show it, the figures against the generator's, the
// status lines, --seconds, Ctrl-C, the options and exit statuses, and
// the picture read back with cairo.
#include <cairo.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "alsa_conf.h"
#include "codeword.h"
#include "child.h"
#include "signal_gen.h"
#include "probe_png.h"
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

// Pixels of a panel of the picture at path that are not white, that are
// mostly red, and the mean row (from the panel's top) of the mostly blue.
struct panel_pixels {
    int inked, red;
    double blueRow;
};

panel_pixels read_panel(const std::string &path, int panel, int *width, int *height)
{
    cairo_surface_t *s = cairo_image_surface_create_from_png(path.c_str());
    EXPECT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    *width = cairo_image_surface_get_width(s);
    *height = cairo_image_surface_get_height(s);
    const probe_png_area &a = PROBE_PNG_PANELS[panel];
    const unsigned char *data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    panel_pixels p = {0, 0, 0};
    double rows = 0, blue = 0;
    for (int y = a.y + 2; y < a.y + a.h - 1 && data; y++)
        for (int x = a.x + 2; x < a.x + a.w - 1; x++) {
            const uint32_t v = reinterpret_cast<const uint32_t *>(data + y * stride)[x] & 0xFFFFFF;
            const int r = v >> 16, g = (v >> 8) & 0xFF, b = v & 0xFF;
            p.inked += v != 0xFFFFFF;
            p.red += r > 180 && g < 100 && b < 100;
            if (b > 150 && r < 80 && g < 120) {
                rows += y - a.y;
                blue++;
            }
        }
    p.blueRow = blue ? rows / blue : -1;
    cairo_surface_destroy(s);
    return p;
}

TEST(Probe, PictureIsDrawnFromTheData)
{
    // A clean loud signal, a noisy one and a quiet one: the eye panel of
    // the noisy one is inked far more widely, only it has failed
    // codewords, and the quiet one's level lies lower in the level panel.
    const struct { const char *args; } runs[] = {{""}, {"--noise 9"}, {"--level 0.05"}};
    panel_pixels eye[3], words[3], level[3];
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(runs[i].args);
        temp_dir dir;
        const std::string png = dir.path + "/run.png";
        const child_result r = probe(dir, signal(ALOHAS, runs[i].args), {"--png", png});
        EXPECT_EQ(r.status, 0);
        int w = 0, h = 0;
        level[i] = read_panel(png, 0, &w, &h);
        EXPECT_EQ(w, PROBE_PNG_WIDTH);
        EXPECT_EQ(h, PROBE_PNG_HEIGHT);
        EXPECT_EQ(w * 3, h * 4);  // 1200 x 900, as the manual page says
        eye[i] = read_panel(png, 2, &w, &h);
        words[i] = read_panel(png, 3, &w, &h);
    }
    EXPECT_GT(eye[0].inked, 1000);
    EXPECT_GT(eye[1].inked, 3 * eye[0].inked);
    EXPECT_EQ(words[0].red, 0);
    EXPECT_GT(words[1].red, 1000);
    EXPECT_GT(level[0].blueRow, 0);
    EXPECT_GT(level[2].blueRow, level[0].blueRow + 50);  // 20 dB lower: 70 rows

    // Noise without a carrier: no eye is drawn (only the text that says
    // why), where the noise's traces filled the panel; and the heading
    // above the panels carries the verdict, in red.
    temp_dir dir;
    const std::string png = dir.path + "/noise.png";
    probe(dir, signal("sys 0x0509\nsilence 5\n", "--fm 10,0"), {"--png", png});
    int w = 0, h = 0;
    EXPECT_LT(read_panel(png, 2, &w, &h).inked, 3000);
    cairo_surface_t *s = cairo_image_surface_create_from_png(png.c_str());
    const unsigned char *data = cairo_image_surface_get_data(s);
    int redText = 0;
    for (int y = 30; y < 70 && data; y++)
        for (int x = 0; x < PROBE_PNG_WIDTH; x++) {
            const uint32_t v = reinterpret_cast<const uint32_t *>(data + y * cairo_image_surface_get_stride(s))[x];
            redText += ((v >> 16) & 0xFF) > 150 && ((v >> 8) & 0xFF) < 100;
        }
    cairo_surface_destroy(s);
    EXPECT_GT(redText, 200);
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
    // 16-bit samples read as 8-bit ones, on noisy signals at the rates
    // receivers use; the check takes the whole input.
    const std::string sixteen = "not 8-bit audio: 16-bit little-endian samples";
    std::string dither;
    for (int i = 0; i < 3 * 10800; i++)  // one sample in ten a step off 128: RMS -49 dBFS
        dither += char(i % 10 == 0 ? 127 : i % 10 == 5 ? 129 : 128);
    const std::string mulaw = wav_file(7, 1, 8, std::string(20000, '\x7f'));
    const struct { const char *name; std::string input; const char *want; int status; } cases[] = {
        {"16-bit, 48 kHz FM", signal(ALOHAS, "--bits 16 --rate 48000 --fm 30,0"), sixteen.c_str(), 1},
        {"16-bit, 24 kHz FM", signal(ALOHAS, "--bits 16 --rate 24000 --fm 20,0"), sixteen.c_str(), 1},
        {"16-bit, 22050 noisy", signal(ALOHAS, "--bits 16 --rate 22050 --noise 10"), sixteen.c_str(), 1},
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
