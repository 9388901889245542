// SPDX-License-Identifier: GPL-2.0-or-later
// mpt1327probe: what is coming in on a control channel's audio, and what
// is wrong with it. Reads the sound the decoders read (standard input,
// raw or WAV, else ALSA), puts it through their demodulator and codeword
// layer, and shows level, clipping, DC offset, hum, the tones, their
// signal-to-noise ratio, synchronisation words, verified codewords and
// the system identity codes, with a verdict, live and for the whole run.
//
// The sound comes through the sound reader (sound.h), whose failures the
// probe tells on standard error. The synchronisation words and the
// codewords framed and verified are the framing machine's own counts
// (mpt1327_seen); the codeword layer's handlers note the system identity
// codes and the complemented system codewords.
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "cmdline.h"
#include "corr.h"
#include "mpt1327.h"
#include "probe_measure.h"
#include "probe_opts.h"
#include "probe_png.h"
#include "probe_trace.h"
#include "probe_verdict.h"
#include "sound.h"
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
  --seconds N     stop after N seconds of sound (decimals allowed, 0.0001
                  to 10000000); when the input stalls, also once N + 1
                  seconds have passed since the start
  --png FILE      draw the run as a PNG picture of 1200 x 900 pixels: the
                  verdict, figures, input and date, level over time,
                  spectrum, eye diagram, codewords over time (FILE is
                  checked before any sound is read)
  -h, --help      print this help and exit
  -V, --version   print the version and exit

Exit status: 0 codewords verified; 1 none; 2 bad command line, or the
sound input, the picture or standard output failed.
)";

volatile sig_atomic_t stopAsked = 0;

sound_input input;
int outputErrno = 0;  // errno of standard output's first failure

// Complemented system codewords, counted by the handler (see it).
uint64_t complementedCount = 0;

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

probe_trace trace;  // the run's record for --png

void probe_stop(int)
{
    stopAsked = 1;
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

// The status line (no newline) of the figures f and the verdict: the
// verdict's short form first, then as many figures as fit in width
// columns (0: all of them), the most telling first: the time, the
// codewords, Eb/N0, sync words, RMS, clipping, system codes, DC offset,
// tones, peak; shown in their usual order.
void status_line(const probe_figures *f, const char *verdict, int width)
{
    constexpr int FIELDS = 10;
    char field[FIELDS][64];
    std::snprintf(field[0], 64, "%.1f s", f->seconds);
    std::snprintf(field[1], 64, "peak %.1f", f->peakDb);
    std::snprintf(field[2], 64, "rms %.1f dBFS", f->rmsDb);
    std::snprintf(field[3], 64, "clip %.1f%%", 100 * f->clipShare);
    std::snprintf(field[4], 64, "DC %+.0f%%", probe_shown(100 * f->dc, 1));
    std::snprintf(field[5], 64, "tones %.0f%%", 100 * f->toneShare);
    if (std::isnan(f->ebn0Db))
        std::snprintf(field[6], 64, "Eb/N0 --");
    else
        std::snprintf(field[6], 64, "Eb/N0 %.1f dB", f->ebn0Db);
    std::snprintf(field[7], 64, "sync %.1f/s", f->syncRate);
    std::snprintf(field[8], 64, "cw %.1f/s %.0f%% bad", f->cwRate, 100 * f->failShare);
    char heard[48];
    codes_text(2, false, heard, sizeof heard);
    std::snprintf(field[9], 64, "sys%s", heard[0] ? heard : " --");
    static const int PRIORITY[FIELDS] = {0, 8, 1, 4, 3, 2, 5, 6, 7, 9};  // field by rank

    char line[512];
    probe_verdict_short(verdict, line, sizeof line);
    size_t len = std::strlen(line);
    if (width > 0 && len > size_t(width))
        len = size_t(width);
    line[len] = 0;
    bool shown[FIELDS] = {};
    size_t used = len + 2;  // " |"
    for (int rank = 0; rank < FIELDS; rank++) {
        const int k = PRIORITY[rank];
        const size_t need = 2 + std::strlen(field[k]);
        if (width > 0 && used + need > size_t(width))
            continue;
        shown[k] = true;
        used += need;
    }
    std::fputs(line, stdout);
    std::fputs(" |", stdout);
    for (int k = 0; k < FIELDS; k++)
        if (shown[k])
            std::printf("  %s", field[k]);
}

// The summary of the whole run; stalled: the input gave nothing for as
// long as the probe waited (a live source that stopped).
void print_summary(const probe_sums *total, const char *notAudio, bool stalled, char *verdict,
                   size_t cch)
{
    probe_figures f;
    probe_figures_of(total, &f);
    if (total->samples == 0 && stalled)
        std::snprintf(verdict, cch, "no sound: none came in; is the source running?");
    else
        probe_verdict(&f, total->samples, notAudio, verdict, cch);
    std::printf("summary: %.1f s of sound (%llu samples)\n", f.seconds,
                (unsigned long long)total->samples);
    std::printf("level: peak %.1f dBFS, RMS %.1f dBFS, clipped %.2f%%, DC offset %+.1f%% of full scale\n",
                f.peakDb, f.rmsDb, 100 * f.clipShare, probe_shown(100 * f.dc, 0.1));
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

// The input failure's text on standard error and, for a compressed WAV,
// the verdict that says so with the command that converts it.
void report_input_failure()
{
    std::fprintf(stderr, "mpt1327probe: %s\n", input.error);
    if (input.wavFormat >= 0) {
        char text[400];
        probe_compressed_text(unsigned(input.wavFormat), text, sizeof text);
        std::printf("verdict: %s\n", text);
    }
}

// A picture file opened at the start of a run that then failed before
// any sound: closed, and removed when it is a regular file (it holds only
// the PNG signature).
void drop_picture(FILE *png, const char *path)
{
    if (!png)
        return;
    std::fclose(png);
    struct stat st;
    if (stat(path, &st) == 0 && S_ISREG(st.st_mode))
        std::remove(path);
}

// The input's name for the picture: the ALSA device, or what standard
// input is (the file it reads, or a pipe).
void input_name(const char *device, char *text, size_t cch)
{
    if (!wavein_from_stdin()) {
        std::snprintf(text, cch, "ALSA device \"%s\"", device ? device : "default");
        return;
    }
    char target[400];
    const ssize_t n = readlink("/proc/self/fd/0", target, sizeof target - 1);
    target[n > 0 ? n : 0] = 0;
    if (n > 0 && target[0] == '/')
        std::snprintf(text, cch, "standard input: %s", target);
    else
        std::snprintf(text, cch, "standard input (a pipe)");
}

}  // namespace

// The codeword layer's handlers.
void mpt1327_setup() {}

// A system codeword that verified after the pattern 3b28 with its first
// bit 1 reads complemented (a system codeword's first bit is 0): the
// tones are swapped, whereas a channel that sends 3b28 itself (a traffic
// channel's sync word, or a control channel that uses it) has its
// codewords as sent.
void on_system_codeword(uint16_t code)
{
    complementedCount += mpt1327_state.w[3] == MPT1327_SYNC_INV && (mpt1327_state.w[0] & 0x8000);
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

void on_address_codeword(const mpt1327_reg *) {}

int main(int argc, char **argv)
{
    probe_options o;
    char msg[200];
    if (probe_opts_parse(argc, argv, &o, msg, sizeof msg) != 0)
        return cmdline_refuse("mpt1327probe", msg, USAGE);
    if (o.show == CMDLINE_HELP)
        return cmdline_print("mpt1327probe", HELP);
    if (o.show == CMDLINE_VERSION)
        return cmdline_version("mpt1327probe");
    // The picture's file is opened, and its first bytes written, before
    // any sound is read: a path that cannot be written ends the run now.
    FILE *png = nullptr;
    if (o.png) {
        png = std::fopen(o.png, "wb");
        if (!png || probe_png_begin(png) != 0) {
            std::fprintf(stderr, "mpt1327probe: cannot write the picture %s: %s\n", o.png,
                         std::strerror(errno));
            return 2;
        }
    }
    struct sigaction sa = {};
    sa.sa_handler = probe_stop;
    sa.sa_flags = SA_RESETHAND;  // a second Ctrl-C ends the probe at once
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    const bool raw = wavein_from_stdin();
    const fsk_params fp = CORR_MPT1327_LINK;
    const sound_params sp = {PROBE_RATE, 1, PROBE_RATE / 10, 0, o.device};
    if (sound_open(&input, &sp) != 0) {
        // The ALSA device's failure names it: its name and ALSA's reason.
        if (raw)
            std::fprintf(stderr, "mpt1327probe: %s\n", input.error);
        else
            std::fprintf(stderr, "mpt1327probe: no recording device \"%s\": %s\n",
                         o.device ? o.device : "default", input.error);
        drop_picture(png, o.png);
        return 2;
    }
    if (corr_setup(&fp, PROBE_RATE) != 0) {
        std::fputs("mpt1327probe: out of memory\n", stderr);
        drop_picture(png, o.png);
        return 2;
    }
    if (o.png)
        probe_trace_start(&trace);

    const bool tty = isatty(1);
    int width = 0;
    winsize ws;
    if (tty && ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1)
        width = ws.ws_col - 1;
    const uint64_t limit =
        o.seconds > 0 ? std::max<uint64_t>(1, uint64_t(std::llround(o.seconds * PROBE_RATE))) : 0;
    // A stalled input ends the run too: at --seconds of wall time and a
    // second more (a live device hands its sound over late by up to its
    // buffer).
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::milliseconds(std::llround(o.seconds * 1000) + 1000);
    probe_sums total = {};
    char guess[300], guess16[300];
    const char *notAudio = nullptr;
    auto nextStatus = start;
    int blocks = 0;
    int status = 0;
    bool stalled = false, failed = false;
    while (!stopAsked && (limit == 0 || total.samples < limit)) {
        const uint8_t *data = nullptr;
        int n = sound_read(&input, 0, &stopAsked, &data);
        if (n == 0) {
            // What was written is shown while no sound comes.
            std::fflush(stdout);
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            n = sound_read(&input, limit > 0 ? int(std::clamp<int64_t>(left.count(), 0, INT32_MAX)) : SOUND_FOREVER,
                           &stopAsked, &data);
        }
        if (n == 0) {
            stalled = true;  // waiting for sound when it ended
            break;
        }
        if (n == SOUND_FAILED) {
            std::fflush(stdout);
            if (tty && blocks >= WINDOW)
                std::fputs("\n", stdout);
            report_input_failure();
            failed = true;
            status = 2;
        }
        if (n < 0)
            break;
        if (limit && total.samples + uint64_t(n) > limit)
            n = int(limit - total.samples);
        if (blocks == 0 && raw && probe_guess_format(data, n, guess, sizeof guess))
            notAudio = guess;
        probe_sums b;
        probe_measure_block(data, n, &b);
        const mpt1327_counts seen = mpt1327_seen;
        const uint64_t complemented = complementedCount;
        corr_block(data, n);
        b.syncs = mpt1327_seen.syncs - seen.syncs;
        b.syncsInverted = mpt1327_seen.syncsInverted - seen.syncsInverted;
        b.complemented = complementedCount - complemented;
        b.framed = b.syncs + mpt1327_seen.addressFramed - seen.addressFramed;
        b.verified = mpt1327_seen.systemVerified - seen.systemVerified + mpt1327_seen.addressVerified -
                     seen.addressVerified;
        probe_sums_add(&total, &b);
        // 16-bit samples are judged on all the sound so far, and only
        // while nothing has verified.
        if (!notAudio && raw && total.verified == 0 && probe_guess_16bit(&total, guess16, sizeof guess16))
            notAudio = guess16;
        if (notAudio == guess16 && total.verified > 0)
            notAudio = nullptr;
        if (o.png)
            probe_trace_block(&trace, data, n, &b);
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
        char verdict[800];
        probe_verdict(&f, w.samples, notAudio, verdict, sizeof verdict);
        if (tty)
            std::fputs("\r\033[K", stdout);
        status_line(&f, verdict, width);
        std::fputs(tty ? "" : "\n", stdout);
        if (std::fflush(stdout) != 0) {
            outputErrno = errno;
            break;  // said below
        }
    }
    if (tty && blocks >= WINDOW && !failed)
        std::fputs("\n", stdout);
    char verdict[800] = "";
    if (!failed || total.samples > 0)
        print_summary(&total, notAudio, stalled, verdict, sizeof verdict);
    if (png && failed && total.samples == 0) {
        drop_picture(png, o.png);
    } else if (png) {
        char name[500];
        input_name(o.device, name, sizeof name);
        probe_trace_finish(&trace, verdict, name, std::time(nullptr));
        if (probe_png_write(png, &trace) != 0 || std::fclose(png) != 0) {
            std::fprintf(stderr, "mpt1327probe: cannot write the picture %s: %s\n", o.png,
                         std::strerror(errno));
            status = 2;
        }
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "mpt1327probe: cannot write to standard output: %s\n",
                     std::strerror(outputErrno ? outputErrno : errno));
        return 2;
    }
    if (status)
        return status;
    return total.verified > 0 ? 0 : 1;
}
