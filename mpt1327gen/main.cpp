// SPDX-License-Identifier: GPL-2.0-or-later
// mpt1327gen: MPT 1327 control-channel signal generator. Reads a scenario,
// sends it as FFSK audio (raw PCM on standard output or a WAV file), or
// lists the codewords it would send.
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "band_run.h"
#include "band_tcp.h"
#include "cmdline.h"
#include "gen_options.h"
#include "listen.h"
#include "modulator.h"
#include "netplan.h"
#include "rigserve.h"
#include "rigsim.h"
#include "scenario.h"
#include "transmit.h"
#include "wavout.h"

namespace {

const char USAGE[] = "usage: mpt1327gen [options] SCENARIO   (mpt1327gen --help for more)\n";

const char HELP[] = R"(usage: mpt1327gen [options] SCENARIO

Sends an MPT 1327 control channel as audio: 1200 baud FFSK, 1200 Hz for a 1
bit and 1800 Hz for a 0 bit, continuous phase. SCENARIO is a scenario file,
'-' for standard input, or 'demo' for the built-in demo (a file named demo:
./demo). By default raw PCM goes to standard output at 10800 samples/s,
which must then be a file or a pipe, not a terminal.

Output:
  --rate R        samples per second, 4000 to 384000 (default 10800)
  --bits 8|16     8: unsigned, 128 the zero line (default); 16: signed
                  little-endian. Full scale +-1 is 128 + 128 x or 32768 x,
                  rounded and limited to the sample range.
  --wav FILE      write a mono PCM WAV file instead (FILE '-': standard output)
  --realtime      write at real-time pace, in pieces of at most 0.1 s
  --list          write no audio: print each codeword that would be sent, one
                  a line, as 16 hex digits, a blank and its kind (sys, aloha,
                  ack, req, misc, single, shortdata, cleardown, gtc, raw),
                  then " corrupt" for a codeword with bits flipped on purpose
  --preamble N    bits of preamble 1010... at each key-up (default 64)
  --tail S        seconds without carrier after the last event (default 0.2),
                  so that a receiver reading blocks of 0.1 s gets the last bit
  --show-demo     print the built-in demo scenario and exit
  -h, --help      print this help and exit
  -V, --version   print the version and exit

Impairments (in this order: tone, FM at RF, de-emphasis, noise, DC offset,
clipping):
  --level L       peak amplitude L of the tone, full scale 1, 0 < L <= 4
                  (default 0.5)
  --noise DB|off  white Gaussian noise at Eb/N0 = DB decibels (default 40),
                  or none. Eb = (L^2 / 2) Tb: the power of the tone of peak
                  amplitude L times the bit duration Tb = 1/1200 s (binary
                  signalling: Es = Eb). N0 = 2 s^2 / R: the one-sided noise
                  power spectral density of independent samples of variance
                  s^2 at the output rate R, which fill 0 to R/2. So
                  s^2 = L^2 R / (4 * 1200 * 10^(DB/10)); with N = R/1200
                  samples per bit, Eb/N0 = L^2 N / (4 s^2). Eb is that of the
                  tone before de-emphasis; the noise is added after it.
                  A small default noise keeps a receiver's timing recovery
                  from resting half a symbol off, as a noise-free signal can.
  --seed N        seed of the noise (default 1); the same seed and options
                  give the same output
  --offset HZ     added to both tones, -500 to 500 (default 0)
  --clock PPM     sample-clock error, -100000 to 100000 (default 0): one
                  second of signal takes R (1 + PPM 1e-6) samples, so at the
                  nominal rate tones and baud rate seem lower by that factor
                  for PPM > 0, and the output is longer by it
  --fm CNR,HZ     send the tone as FM at RF (peak deviation 1500 Hz) with
                  noise at a carrier-to-noise ratio of CNR dB in a 12.5 kHz
                  channel, -10 to 100, received HZ off tune (-5000 to 5000)
                  by a limiter-discriminator with flat output (no
                  de-emphasis, 3 kHz audio band): the tone keeps its peak L
                  and gains a DC offset of L HZ/1500 (default off)
  --deemph US|off FM de-emphasis: the first-order low-pass
                  y[n] = y[n-1] + a (x[n] - y[n-1]), a = 1 - exp(-1/(T R))
                  with time constant T = US microseconds (750 and 530 are
                  the usual ones), scaled to unit gain at 1500 Hz, so the
                  1200 Hz tone comes out about 3.5 dB above the 1800 Hz one
                  (default off)
  --dc X          DC offset added to every sample, full scale 1 (default 0)
  --clip C        samples limited to +-C, 0 < C <= 1 (default 1)
  --phase DEG     carrier phase at the first sample, degrees (default 0)

Simulated receiver:
  --rig PORT      write what a receiver hears, tuned over a rigctld network
                  protocol subset served on 127.0.0.1:PORT (0: a free port,
                  named on standard error before any sound): the control
                  channel, the traffic channel of each call (gtc ... for=S)
                  or an FM receiver's noise; always in real time
  --rig-gqrx      serve as gqrx does: one client, one command a read
  --profile FILE  (with --rig, --iq or --rtl-tcp) the networks' channel
                  plans (BASE, OFFSET, STEP, CC in sections named by
                  system code, as the tracker's), default
                  pelmora.ini in the current directory, as the follower's;
                  without it BASE=CC=229 MHz, OFFSET 2, STEP 12.5 kHz

Simulated band (wideband I/Q, as an SDR receiver's):
  --iq FILE|-     write the band instead of sound: each network's control
                  channel, each call's traffic channel for its duration
                  (its signalling, clear downs and its own test tone: the
                  k-th call 400 + 100 (k - 1) Hz, 400 to 3000 Hz round), an
                  unrelated FM carrier of speech-like sound, noise; FM of
                  2500 Hz peak deviation at --level 0.5 (5000 Hz a unit of
                  level), each carrier at -20 dBFS; frequencies from the
                  plan of --profile
  --iq-format F   cu8 (rtl_sdr: unsigned 8-bit I,Q, 127.5 the zero, the
                  default), cs16 (signed 16-bit little-endian), cf32
                  (float32 little-endian, gqrx) or sigmf (FILE.sigmf-data
                  of cf32_le and its FILE.sigmf-meta; FILE the base or the
                  .sigmf-data name)
  --iq-rate R     I/Q samples per second, 240000 to 3200000 (default 2400000)
  --center HZ     the receiver's centre frequency (needed with --iq); a
                  channel that does not fit in the span is left out, with
                  a note on standard error
  --ppm P         the receiver's crystal error, -1000 to 1000 (default 0):
                  its oscillator and sample clock run P ppm fast, so a
                  carrier at f shows at f / (1 + P 1e-6) - CENTER: P ppm
                  low for P > 0, which rtl_sdr -p P corrects
  --iq-snr DB|off carrier-to-noise ratio in 12.5 kHz, -10 to 100 (default 30)
  --iq-speech HZ|off  the unrelated carrier's frequency (default CENTER -
                  3/8 of the rate), or none
  --rtl-tcp PORT  serve the band as an rtl_tcp server on 127.0.0.1:PORT (0:
                  a free port, named on standard error) in real time, cu8,
                  one client at a time: its frequency (the window moves over
                  the band), rate and ppm commands retune it; starts at
                  --center, or on the control channel without it

The scenario format, one message a line, is described in the manual page
(man mpt1327gen); --show-demo prints an example.

Exit status: 0 done; 1 bad scenario (the message names the line) or an
input/output failure; 2 bad command line (the usage is printed), or audio
refused to a terminal.
)";

// Opens the scenario named on the command line so that it can be read
// twice: checked to its end before anything is sent, then sent. A stream
// that cannot be rewound (a pipe) is copied to a temporary file as it is
// read. Returns the stream, or null after a message.
FILE *open_scenario(const char *name)
{
    if (std::strcmp(name, "demo") == 0) {
        const char *demo = scenario_demo();
        FILE *f = fmemopen(const_cast<char *>(demo), std::strlen(demo), "r");
        if (!f)
            std::fprintf(stderr, "mpt1327gen: cannot read the demo: %s\n", std::strerror(errno));
        return f;
    }
    FILE *f = std::strcmp(name, "-") == 0 ? stdin : std::fopen(name, "rb");
    if (!f) {
        std::fprintf(stderr, "mpt1327gen: cannot open %s: %s\n", name, std::strerror(errno));
        return nullptr;
    }
    if (fseeko(f, 0, SEEK_CUR) == 0)
        return f;
    FILE *copy = std::tmpfile();
    if (!copy) {
        std::fprintf(stderr, "mpt1327gen: cannot create a temporary file for %s: %s\n", name,
                     std::strerror(errno));
        return nullptr;
    }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        if (std::fwrite(buf, 1, n, copy) != n) {
            std::fprintf(stderr, "mpt1327gen: cannot keep %s in a temporary file: %s\n", name,
                         std::strerror(errno));
            std::fclose(copy);
            return nullptr;
        }
    if (std::ferror(f)) {
        std::fprintf(stderr, "mpt1327gen: cannot read %s: %s\n", name, std::strerror(errno));
        std::fclose(copy);
        return nullptr;
    }
    if (f != stdin)
        std::fclose(f);
    if (std::fflush(copy) != 0 || fseeko(copy, 0, SEEK_SET) != 0) {
        std::fprintf(stderr, "mpt1327gen: cannot keep %s in a temporary file: %s\n", name,
                     std::strerror(errno));
        std::fclose(copy);
        return nullptr;
    }
    return copy;
}

// errno of the first write that failed, 0 while none has.
int writeErrno = 0;

// Passes ok on; when false, keeps the errno of the write that just failed.
bool written(bool ok)
{
    if (!ok && writeErrno == 0)
        writeErrno = errno ? errno : EIO;
    return ok;
}

// Names the output a write failed on and why. Returns 1, the exit status.
int report_write(const char *output)
{
    std::fprintf(stderr, "mpt1327gen: cannot write %s: %s\n", output, std::strerror(writeErrno));
    return 1;
}

// Prints the line and reason of a bad scenario line.
void report_bad_line(const char *name, const scenario_error *err)
{
    std::fprintf(stderr, "mpt1327gen: %s: line %d: %s\n",
                 std::strcmp(name, "-") == 0 ? "standard input" : name, err->line, err->text);
}

// Reads the scenario to its end. Returns 0, or 1 for a bad line (err filled).
int check_scenario(scenario_reader *r, scenario_error *err)
{
    scenario_event ev;
    int got;
    while ((got = scenario_next(r, &ev, err)) == 1) {
    }
    return got < 0 ? 1 : 0;
}

// Prints each codeword of the scenario, stopping at the first write that
// fails. Returns 0, 1 for a bad line (err filled), -1 for a write failure.
int list_codewords(scenario_reader *r, scenario_error *err)
{
    scenario_event ev;
    int got;
    while ((got = scenario_next(r, &ev, err)) == 1) {
        if (ev.kind != SCENARIO_SLOT)
            continue;
        if (!written(std::printf("%016llx sys%s\n", static_cast<unsigned long long>(ev.sys),
                                 ev.sysBad ? " corrupt" : "") >= 0) ||
            !written(std::printf("%016llx %s%s\n", static_cast<unsigned long long>(ev.addr),
                                 ev.name, ev.addrBad ? " corrupt" : "") >= 0))
            return -1;
    }
    if (got < 0)
        return 1;
    return written(std::fflush(stdout) == 0) ? 0 : -1;
}

// Longest piece of silence generated at once, seconds.
constexpr double SILENCE_PIECE = 0.1;

// Output of one run: where the samples go and how fast.
struct sink {
    FILE *f;  // null: count only
    int bits;
    bool realtime;
    int rate;
    uint64_t written;
    std::chrono::steady_clock::time_point start;
};

int put(sink *s, const std::vector<double> &buf, size_t n)
{
    s->written += n;
    if (!s->f)
        return 0;
    if (!written(wavout_samples(s->f, buf.data(), buf.size(), s->bits) == 0))
        return -1;
    if (s->realtime) {
        if (!written(std::fflush(s->f) == 0))
            return -1;
        std::this_thread::sleep_until(
            s->start + std::chrono::duration<double>(static_cast<double>(s->written) / s->rate));
    }
    return 0;
}

// Sends a silence in pieces, so that no piece is long.
int put_silence(transmit_state *tx, double seconds, sink *s, std::vector<double> *buf)
{
    scenario_event piece = {SCENARIO_SILENCE, 0, "silence", 0, 0, false, false, 0};
    for (double left = seconds; left > 0; left -= SILENCE_PIECE) {
        piece.seconds = left < SILENCE_PIECE ? left : SILENCE_PIECE;
        buf->clear();
        const size_t n = transmit_event(tx, &piece, s->f ? buf : nullptr);
        if (put(s, *buf, n) != 0)
            return -1;
    }
    return 0;
}

// Sends every event of the scenario and the tail into s. Returns 0, 1 for
// a bad line (err filled) or -1 on a write failure.
int run(const gen_options *o, scenario_reader *r, sink *s, scenario_error *err)
{
    transmit_state tx;
    transmit_init(&tx, &o->mod, o->preamble);
    std::vector<double> buf;
    scenario_event ev;
    int got;
    while ((got = scenario_next(r, &ev, err)) == 1) {
        if (ev.kind == SCENARIO_SILENCE) {
            if (put_silence(&tx, ev.seconds, s, &buf) != 0)
                return -1;
            continue;
        }
        buf.clear();
        const size_t n = transmit_event(&tx, &ev, s->f ? &buf : nullptr);
        if (put(s, buf, n) != 0)
            return -1;
    }
    if (got < 0)
        return 1;
    return put_silence(&tx, o->tail, s, &buf);
}

// The simulated receiver: sends what it hears, tuned by its server's
// clients, into s, block after block. Only counts when s has no file, and
// then serves nothing. Returns as run does, or 2 when the server cannot
// listen (after a message).
int rig_run(const gen_options *o, scenario_reader *r, sink *s, scenario_error *err)
{
    const rigsim_params p = {o->mod, o->preamble, o->tail, o->profile, !s->f, false};
    if (rigsim_start(&p, r, err) != 0)
        return 1;
    if (s->f) {
        const int port = rigserve_start(o->rigPort, o->rigGqrx, rigsim_control_hz());
        if (port < 0) {
            rigsim_stop();
            return 2;
        }
        std::fprintf(stderr, "mpt1327gen: receiver on 127.0.0.1:%d\n", port);
        s->start = std::chrono::steady_clock::now();
    }
    std::vector<double> buf;
    size_t n;
    int got = 0, rr = 0;
    while (rr == 0 && (got = rigsim_block(r, s->f ? rigserve_freq() : 0, &buf, &n, err)) == 1)
        rr = put(s, buf, n);
    if (s->f)
        rigserve_stop();
    rigsim_stop();
    return rr != 0 ? -1 : got < 0 ? 1 : 0;
}

// Reads the scenario in f to its end, checking every line, then opens r
// on it again from its start. Returns 0, or 1 after a message.
int check_then_rewind(const gen_options *o, FILE *in, scenario_reader *r, scenario_error *err)
{
    const off_t start = ftello(in);
    scenario_open(r, in);
    if (check_scenario(r, err)) {
        report_bad_line(o->scenario, err);
        return 1;
    }
    if (fseeko(in, start, SEEK_SET) != 0) {
        std::fprintf(stderr, "mpt1327gen: cannot read %s again: %s\n", o->scenario,
                     std::strerror(errno));
        return 1;
    }
    scenario_open(r, in);
    return 0;
}

// The band of the command line, its receiver at center hertz.
band_run_params band_params_of(const gen_options *o, int64_t center)
{
    modulator_params mod = o->mod;
    mod.rate = BAND_AUDIO_RATE;
    mod.noise = false;
    return {
        {mod, o->preamble, o->tail, o->profile, false, true},
        {center, o->iqRate, o->ppm, o->iqNoise, o->iqSnr, o->mod.seed},
        o->speech,
        o->speechHz ? o->speechHz : center - static_cast<int64_t>(o->iqRate) * 3 / 8,
        o->iqFormat,
    };
}

// Serves the band as an rtl_tcp server: checks the scenario to its end,
// listens, then from its start again serves it in real time.
int serve_band(const gen_options *o, FILE *in)
{
    scenario_reader r;
    scenario_error err;
    if (check_then_rewind(o, in, &r, &err) != 0)
        return 1;
    int port;
    const int lfd = gen_listen(o->rtlTcpPort, 0, &port);
    if (lfd < 0)
        return 1;
    std::fprintf(stderr, "mpt1327gen: rtl_tcp server on 127.0.0.1:%d\n", port);
    // Without --center, the control channel of the start-up plan.
    netplan plan;
    netplan_load_system(&plan, 0xffff, o->profile ? o->profile : "pelmora.ini");
    band_run_params p = band_params_of(o, o->center ? o->center : std::llround(plan.control * 1e6));
    p.format = BAND_CU8;
    const int rr = band_tcp_serve(lfd, &p, &r, &err);
    close(lfd);
    if (rr > 0)
        report_bad_line(o->scenario, &err);
    return rr == 0 ? 0 : 1;
}

// Writes the band: checks the scenario to its end, then from its start
// again runs it into the I/Q file (and for SigMF its description).
int send_band(const gen_options *o, FILE *in)
{
    scenario_reader r;
    scenario_error err;
    if (check_then_rewind(o, in, &r, &err) != 0)
        return 1;
    char data[4096], meta[4096];
    const bool toStdout = std::strcmp(o->iq, "-") == 0;
    if (o->iqFormat == BAND_SIGMF) {
        if (band_sigmf_names(o->iq, data, meta, sizeof data) != 0) {
            std::fprintf(stderr, "mpt1327gen: the name %s is too long\n", o->iq);
            return 1;
        }
        FILE *m = std::fopen(meta, "w");
        if (!m) {
            std::fprintf(stderr, "mpt1327gen: cannot create %s: %s\n", meta, std::strerror(errno));
            return 1;
        }
        const bool ok = written(band_sigmf_meta(m, o->iqRate, o->center) == 0);
        if (!written(std::fclose(m) == 0) || !ok)
            return report_write(meta);
    } else {
        std::snprintf(data, sizeof data, "%s", toStdout ? "standard output" : o->iq);
    }
    FILE *f = toStdout ? stdout : std::fopen(data, "wb");
    if (!f) {
        std::fprintf(stderr, "mpt1327gen: cannot create %s: %s\n", data, std::strerror(errno));
        return 1;
    }
    const band_run_params p = band_params_of(o, o->center);
    int rr = band_run(&p, &r, f, &err);
    if (rr > 0) {
        report_bad_line(o->scenario, &err);
        return 1;
    }
    written(rr == 0);  // a failed write's errno kept
    if (rr == 0 && !written(std::fflush(f) == 0))
        rr = -1;
    if (f != stdout && !written(std::fclose(f) == 0))
        rr = -1;
    return rr == 0 ? 0 : report_write(data);
}

// Reads the scenario in f to its end, checking every line (and counting the
// samples it gives, for a WAV header), then from its start again sends it.
int send_scenario(const gen_options *o, FILE *in)
{
    const off_t start = ftello(in);
    scenario_reader r;
    scenario_error err;
    sink s = {nullptr, o->bits, false, o->mod.rate, 0, std::chrono::steady_clock::now()};
    scenario_open(&r, in);
    int (*send)(const gen_options *, scenario_reader *, sink *, scenario_error *) =
        o->rigPort >= 0 ? rig_run : run;
    if (o->wav ? send(o, &r, &s, &err) : check_scenario(&r, &err)) {
        report_bad_line(o->scenario, &err);
        return 1;
    }
    const uint64_t total = s.written;
    if (fseeko(in, start, SEEK_SET) != 0) {
        std::fprintf(stderr, "mpt1327gen: cannot read %s again: %s\n", o->scenario,
                     std::strerror(errno));
        return 1;
    }
    scenario_open(&r, in);
    if (o->list) {
        const int lr = list_codewords(&r, &err);
        if (lr > 0)
            report_bad_line(o->scenario, &err);
        return lr == 0 ? 0 : lr > 0 ? 1 : report_write("standard output");
    }
    const char *output = o->wav && std::strcmp(o->wav, "-") != 0 ? o->wav : "standard output";
    FILE *f = stdout;
    if (o->wav && std::strcmp(o->wav, "-") != 0) {
        f = std::fopen(o->wav, "wb");
        if (!f) {
            std::fprintf(stderr, "mpt1327gen: cannot create %s: %s\n", o->wav,
                         std::strerror(errno));
            return 1;
        }
    }
    int rr = 0;
    if (o->wav) {
        uint8_t h[WAVOUT_HEADER_BYTES];
        if (wavout_header(o->mod.rate, o->bits, total, h) != 0) {
            std::fprintf(stderr, "mpt1327gen: too long for a WAV file\n");
            return 1;
        }
        if (!written(std::fwrite(h, 1, sizeof h, f) == sizeof h))
            rr = -1;
    }
    s = {f, o->bits, o->realtime || o->rigPort >= 0, o->mod.rate, 0,
         std::chrono::steady_clock::now()};
    if (rr == 0)
        rr = send(o, &r, &s, &err);
    if (rr == 2)
        return 1;
    if (rr > 0) {
        report_bad_line(o->scenario, &err);
        return 1;
    }
    if (rr == 0 && o->wav && !written(wavout_finish(f, o->bits, total) == 0))
        rr = -1;
    if (rr == 0 && !written(std::fflush(f) == 0))
        rr = -1;
    if (f != stdout && !written(std::fclose(f) == 0))
        rr = -1;
    return rr == 0 ? 0 : report_write(output);
}

}  // namespace

int main(int argc, char **argv)
{
    gen_options o;
    char msg[200];
    if (gen_options_parse(argc, argv, &o, msg, sizeof msg) != 0)
        return cmdline_refuse("mpt1327gen", msg, USAGE);
    if (o.help)
        return cmdline_print("mpt1327gen", HELP);
    if (o.version)
        return cmdline_version("mpt1327gen");
    if (o.showDemo)
        return cmdline_print("mpt1327gen", scenario_demo());
    if (o.rtlTcpPort >= 0) {
        FILE *in = open_scenario(o.scenario);
        return in ? serve_band(&o, in) : 1;
    }
    const bool toStdout = o.iq ? std::strcmp(o.iq, "-") == 0
                               : !o.list && (!o.wav || std::strcmp(o.wav, "-") == 0);
    if (toStdout && isatty(STDOUT_FILENO)) {
        std::fputs("mpt1327gen: binary audio is not written to a terminal; redirect standard "
                   "output to a file or a pipe (mpt1327gen demo > demo.raw, mpt1327gen demo | "
                   "pelmora) or give --wav FILE\n",
                   stderr);
        return 2;
    }
    FILE *in = open_scenario(o.scenario);
    if (!in)
        return 1;
    return o.iq ? send_band(&o, in) : send_scenario(&o, in);
}
