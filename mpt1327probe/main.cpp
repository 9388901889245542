// SPDX-License-Identifier: GPL-2.0-or-later
// mpt1327probe: what is coming in on a control channel's audio, and what
// is wrong with it. Reads the sound the decoders read (standard input,
// raw or WAV, else ALSA), puts it through their demodulator and codeword
// layer, and shows level, clipping, DC offset, hum, the tones, their
// signal-to-noise ratio, synchronisation words, verified codewords and
// the system identity codes, with a verdict, live and for the whole run.
//
// The codeword layer's handlers count verified codewords; the layer's
// bit entry mpt1327 is wrapped at link time (ld --wrap) to count the
// synchronisation words and framed codewords, failed ones included.
#include <getopt.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio.h"
#include "corr.h"
#include "mpt1327.h"
#include "probe_measure.h"
#include "probe_png.h"
#include "probe_verdict.h"
#include "wavein.h"

namespace {

const char USAGE[] = "usage: mpt1327probe [options]   (mpt1327probe --help for more)\n";

const char HELP[] = R"(usage: mpt1327probe [options]

Shows what is coming in on an MPT 1327 control channel's audio and what is
wrong with it. The sound is read as pelmora and pelmino read it: standard
input when it is a pipe or a file (raw unsigned 8-bit mono at 10800
samples/s, or a WAV file of any format and rate), else the ALSA capture
device. A status line (about twice a second on a terminal, else one line
a second of sound) shows level, clipping, DC offset, the share of the
power in the two tones, Eb/N0, sync words and verified codewords per
second, the system identity codes and a verdict; at the end (end of the
input, --seconds, or Ctrl-C) a summary of the whole run.

Options:
  --device NAME   capture from the ALSA device NAME instead of "default"
                  (when standard input is a terminal)
  --seconds N     stop after N seconds of sound (decimals allowed)
  --png FILE      draw the run as a PNG picture of 1200 x 900 pixels: level
                  over time, spectrum, eye diagram, codewords over time
  -h, --help      print this help and exit
  -V, --version   print the version and exit

Exit status: 0 codewords verified; 1 none; 2 bad command line, or the
sound input or the picture failed.
)";

struct probe_options {
    const char *device;
    double seconds;  // 0: to the end
    const char *png;
};

volatile sig_atomic_t stopAsked = 0;

// Counts kept by the codeword layer's handlers and its wrapped entry.
uint64_t syncCount = 0, invertedCount = 0, framedCount = 0, verifiedCount = 0;

constexpr int MAX_CODES = 16;
struct heard_code {
    uint16_t code;
    uint64_t count;
};
heard_code codes[MAX_CODES];
int codeCount = 0;
uint64_t otherCodes = 0;  // verified system codewords of codes beyond MAX_CODES

constexpr int WINDOW = 10;  // blocks in the status line's window: one second
probe_sums window[WINDOW];  // the last WINDOW blocks, block k at k % WINDOW

void probe_stop(int)
{
    stopAsked = 1;
}

int parse_options(int argc, char **argv, probe_options *o)
{
    static const option LONG[] = {
        {"device", required_argument, nullptr, 'd'}, {"seconds", required_argument, nullptr, 's'},
        {"png", required_argument, nullptr, 'p'},    {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},      {nullptr, 0, nullptr, 0},
    };
    *o = {nullptr, 0, nullptr};
    opterr = 0;
    for (;;) {
        const int c = getopt_long(argc, argv, ":hV", LONG, nullptr);
        if (c == -1)
            break;
        switch (c) {
        case 'd':
            o->device = optarg;
            break;
        case 's': {
            char *end;
            o->seconds = std::strtod(optarg, &end);
            if (end == optarg || *end || !(o->seconds > 0 && o->seconds <= 1e7)) {
                std::fprintf(stderr, "mpt1327probe: bad value '%s' for --seconds\n", optarg);
                return -1;
            }
            break;
        }
        case 'p':
            o->png = optarg;
            break;
        case 'h':
            std::fputs(HELP, stdout);
            std::exit(0);
        case 'V':
            std::printf("mpt1327probe %s\n", PELMORA_VERSION);
            std::exit(0);
        case ':':
            std::fprintf(stderr, "mpt1327probe: %s needs a value\n", argv[optind - 1]);
            return -1;
        default:
            std::fprintf(stderr, "mpt1327probe: unknown option %s\n", argv[optind - 1]);
            return -1;
        }
    }
    if (optind < argc) {
        std::fprintf(stderr, "mpt1327probe: unexpected argument %s\n", argv[optind]);
        return -1;
    }
    return 0;
}

// The system identity codes heard, most heard first, up to max of them,
// into text[0 .. cch): " 0509 19a9", or with counts " 0x0509 (12) ...".
void codes_text(int max, bool counts, char *text, size_t cch)
{
    bool shown[MAX_CODES] = {};
    size_t len = 0;
    text[0] = 0;
    for (int k = 0; k < codeCount && k < max && len < cch; k++) {
        int best = -1;
        for (int i = 0; i < codeCount; i++)
            if (!shown[i] && (best < 0 || codes[i].count > codes[best].count))
                best = i;
        shown[best] = true;
        len += size_t(counts ? std::snprintf(text + len, cch - len, " 0x%04x (%llu)", codes[best].code,
                                             (unsigned long long)codes[best].count)
                             : std::snprintf(text + len, cch - len, " %04x", codes[best].code));
    }
    if ((codeCount > max || otherCodes) && len < cch)
        std::snprintf(text + len, cch - len, " +more");
}

// The figures as one status line (no newline), cut to width columns.
void status_line(const probe_figures *f, const char *verdict, int width)
{
    char line[512];
    int len = std::snprintf(line, sizeof line,
                            "%7.1f s  peak %5.1f rms %5.1f dBFS  clip %4.1f%%  DC %+4.0f%%  tones %3.0f%%  "
                            "Eb/N0 ",
                            f->seconds, f->peakDb, f->rmsDb, 100 * f->clipShare, 100 * f->dc,
                            100 * f->toneShare);
    len += std::isnan(f->ebn0Db) ? std::snprintf(line + len, sizeof line - len, "  -- dB")
                                 : std::snprintf(line + len, sizeof line - len, "%4.1f dB", f->ebn0Db);
    char heard[64];
    codes_text(3, false, heard, sizeof heard);
    len += std::snprintf(line + len, sizeof line - len, "  sync %4.1f/s  cw %4.1f/s %3.0f%% bad  sys%s  | %s",
                         f->syncRate, f->cwRate, 100 * f->failShare, heard[0] ? heard : " --", verdict);
    if (width > 0 && len > width)
        line[width] = 0;
    std::fputs(line, stdout);
}

void print_summary(const probe_sums *total, const char *notAudio)
{
    probe_figures f;
    probe_figures_of(total, &f);
    char verdict[400];
    probe_verdict(&f, total->samples, notAudio, verdict, sizeof verdict);
    std::printf("summary: %.1f s of sound (%llu samples)\n", f.seconds,
                (unsigned long long)total->samples);
    std::printf("level: peak %.1f dBFS, RMS %.1f dBFS, clipped %.2f%%, DC offset %+.1f%% of full scale\n",
                f.peakDb, f.rmsDb, 100 * f.clipShare, 100 * f.dc);
    std::printf("tones: %.0f%% of the power, Eb/N0 ", 100 * f.toneShare);
    if (std::isnan(f.ebn0Db))
        std::printf("--");
    else
        std::printf("%.1f dB", f.ebn0Db);
    std::printf("; mains hum: 50 Hz %.1f%%, 60 Hz %.1f%%\n", 100 * f.humShare[0], 100 * f.humShare[1]);
    std::printf("sync words: %llu (%.1f/s); codewords: %llu framed, %llu verified (%.1f/s), %.1f%% failed\n",
                (unsigned long long)total->syncs, f.syncRate, (unsigned long long)total->framed,
                (unsigned long long)total->verified, f.cwRate, 100 * f.failShare);
    char heard[MAX_CODES * 16];
    codes_text(MAX_CODES, true, heard, sizeof heard);
    std::printf("system identity codes:%s\n", heard[0] ? heard : " none");
    std::printf("verdict: %s\n", verdict);
}

}  // namespace

// The codeword layer's handlers.
void mpt1327_setup() {}

void on_system_codeword(uint16_t code)
{
    verifiedCount++;
    for (int i = 0; i < codeCount; i++)
        if (codes[i].code == code) {
            codes[i].count++;
            return;
        }
    if (codeCount < MAX_CODES)
        codes[codeCount++] = {code, 1};
    else
        otherCodes++;
}

void on_address_codeword(const mpt1327_reg *)
{
    verifiedCount++;
}

// The codeword layer's bit entry as linked (the program is linked with
// --wrap=mpt1327, so the layer's own calls come here first).
extern "C" void __real_mpt1327(uint8_t bit, mpt1327_reg *state);

// Every decided bit: a change of framing state is a synchronisation word
// found (0 to 1; the register's newest word is its pattern) or an
// address codeword framed (1 to 0).
extern "C" void __wrap_mpt1327(uint8_t bit, mpt1327_reg *state)
{
    const uint8_t before = state->framing;
    __real_mpt1327(bit, state);
    if (before == 0 && state->framing == 1) {
        syncCount++;
        invertedCount += state->w[3] == MPT1327_SYNC_INV;
        framedCount++;
    } else if (before == 1 && state->framing == 0) {
        framedCount++;
    }
}

int main(int argc, char **argv)
{
    probe_options o;
    if (parse_options(argc, argv, &o) != 0) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    if (o.device)
        wavein_use_device(o.device);
    struct sigaction sa = {};
    sa.sa_handler = probe_stop;
    sa.sa_flags = SA_RESETHAND;  // a second Ctrl-C ends the probe at once
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    const bool raw = wavein_from_stdin();
    audio_params ap = {PROBE_RATE, 0};
    const fsk_params fp = CORR_MPT1327_LINK;
    if (audio_init(o.device, &ap) != 0 || corr_setup(&fp, PROBE_RATE) != 0 || audio_read_begin() != 0) {
        std::printf("\n");
        return 2;
    }
    if (o.png)
        probe_png_start();

    const bool tty = isatty(1);
    int width = 0;
    winsize ws;
    if (tty && ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1)
        width = ws.ws_col - 1;
    const uint64_t limit = o.seconds > 0 ? uint64_t(std::llround(o.seconds * PROBE_RATE)) : 0;
    probe_sums total = {};
    char guess[300];
    const char *notAudio = nullptr;
    auto nextStatus = std::chrono::steady_clock::now();
    int blocks = 0;
    int status = 0;
    while (!stopAsked && (limit == 0 || total.samples < limit)) {
        uint8_t *data = nullptr;
        int n = audio_read(&data);
        if (n == 0) {
            if (!audio_ended()) {
                std::printf("\n");
                status = 2;
            }
            break;
        }
        if (limit && total.samples + uint64_t(n) > limit)
            n = int(limit - total.samples);
        if (blocks == 0 && raw && probe_guess_format(data, n, guess, sizeof guess))
            notAudio = guess;
        probe_sums b;
        probe_measure_block(data, n, &b);
        const uint64_t syncs = syncCount, inverted = invertedCount, framed = framedCount,
                       verified = verifiedCount;
        corr_block(data, n);
        b.syncs = syncCount - syncs;
        b.syncsInverted = invertedCount - inverted;
        b.framed = framedCount - framed;
        b.verified = verifiedCount - verified;
        probe_sums_add(&total, &b);
        if (o.png)
            probe_png_block(data, n, &b);
        window[blocks % WINDOW] = b;
        blocks++;

        const auto now = std::chrono::steady_clock::now();
        // The first line once the window is full: a second of sound.
        if (blocks < WINDOW || (tty ? now < nextStatus : blocks % WINDOW != 0))
            continue;
        nextStatus = now + std::chrono::milliseconds(500);
        probe_sums w = {};
        for (const probe_sums &s : window)
            probe_sums_add(&w, &s);
        probe_figures f;
        probe_figures_of(&w, &f);
        f.seconds = double(total.samples) / PROBE_RATE;
        char verdict[400];
        probe_verdict(&f, w.samples, notAudio, verdict, sizeof verdict);
        if (tty)
            std::fputs("\r\033[K", stdout);
        status_line(&f, verdict, width);
        std::fputs(tty ? "" : "\n", stdout);
        std::fflush(stdout);
    }
    if (tty)
        std::fputs("\n", stdout);
    print_summary(&total, notAudio);
    if (o.png && probe_png_write(o.png, &total) != 0) {
        std::fprintf(stderr, "mpt1327probe: cannot write the picture %s\n", o.png);
        status = 2;
    }
    std::fflush(stdout);
    if (status)
        return status;
    return total.verified > 0 ? 0 : 1;
}
