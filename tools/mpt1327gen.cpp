// mpt1327gen: MPT 1327 control-channel signal generator. Reads a scenario,
// sends it as FFSK audio (raw PCM on standard output or a WAV file), or
// lists the codewords it would send.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "modulator.h"
#include "scenario.h"
#include "transmit.h"
#include "wavout.h"

namespace {

// Goes to standard error after the message of parse_options, with exit status 2, whereas --help
// sends HELP to standard output and exits with 0.
const char USAGE[] = "usage: mpt1327gen [options] SCENARIO   (mpt1327gen --help for more)\n";

// Printed with fputs, so percent signs stand for themselves. In this raw string a closing
// parenthesis directly followed by a double quote would end the text. The ranges and defaults
// named here are repeated by hand from set_option, parse_options and modulator_defaults, so a
// change there needs one here.
const char HELP[] = R"(usage: mpt1327gen [options] SCENARIO

Sends an MPT 1327 control channel as audio: 1200 baud FFSK, 1200 Hz for a 1
bit and 1800 Hz for a 0 bit, continuous phase. SCENARIO is a scenario file,
'-' for standard input, or 'demo' for the built-in demo (a file named demo:
./demo). By default raw PCM goes to standard output at 10800 samples/s.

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

Scenario: one message a line; '#' starts a comment; blank lines are ignored.
Numbers are decimal or 0x hexadecimal. Fields are name=value, in any order;
a field not given is 0 (the clear-down category is 3).
  sys CODE [sync=c4d7|3b28]  sets the system codeword (15-bit system code,
                  sync pattern default c4d7) sent in every slot that follows
                  until the next sys line; sends nothing by itself
  Address messages, each sent as one slot [system codeword][this codeword]:
  aloha     [pfix= ident1= func= param=]   category 0 type 0
  ack       [pfix= ident1= ident2= func=]  acknowledgement, func 0..7
                                           (5: emergency)
  req       [pfix= ident1= func= param=]   request / ahoy, category 0 type 2
  misc      [pfix= ident1= func= chan=]    category 0 type 3, func 0..7
                                           (1: maintenance, 3: move) with chan
  single    [pfix= ident1= func= param=]   single address, category 1 type 0
  shortdata [pfix= ident1= func= param=]   short data, category 1 type 1
  cleardown [chan= cont= cat= type= func=] clear down of chan, control channel
                                           cont
  gtc voice|data [pfix= ident1= ident2= chan=]  go to channel
  raw HEX         a 64-bit codeword of 16 hex digits, first sent bit first,
                  sent exactly as given; it must pass the frame check
  Widths: pfix 7 bits, ident1 and ident2 13, chan and cont 10, func and
  cat 3, type 2, param 18 (the codeword's bits 30 to 47).
  corrupt [flip=B,...] [sysflip=B,...] MESSAGE  sends MESSAGE's slot with the
                  listed codeword bits (0 the first sent, 63 the last) of the
                  address (flip) or system codeword (sysflip) inverted after
                  its check bits were computed; the result must fail the check
  repeat N LINE   sends LINE (any line but sys and repeat) N times, 1..100000
  silence S       no carrier for S seconds (noise and DC go on); the next
                  slot is preceded by a preamble again
The first slot is preceded by the preamble; slots follow back to back, and
nothing is sent that the scenario does not name. Every codeword but those of
corrupt lines passes the frame check.

Exit status: 0 done; 1 bad scenario (the message names the line) or an
input/output failure; 2 bad command line (the usage is printed).
)";

// parse_options fills this by position, so a field added or moved here must be added or moved in
// its initializer too. The wav and scenario pointers point into argv and own nothing.
struct options {
    modulator_params mod;
    int bits;
    const char *wav;  // null: raw to standard output
    bool realtime;
    bool list;
    bool help;
    bool showDemo;
    int preamble;
    double tail;
    const char *scenario;
};

// Accepts s only if the whole of it is a number from lo to hi, both included; *v is left alone
// otherwise. An empty text fails because strtod consumes nothing, and "12Hz" because end stops at
// the H. The range test is written as a negation so that NaN, for which every comparison is false,
// is refused too.
int read_double(const char *s, double lo, double hi, double *v)
{
    char *end;
    const double x = std::strtod(s, &end);
    if (end == s || *end || !(x >= lo && x <= hi))
        return -1;
    *v = x;
    return 0;
}

// Like read_double but for decimal whole numbers: "0x10" is refused, as base 10 stops at the x. A
// number too large for long comes back from strtol as its limit and so fails the range test,
// provided lo and hi fit in an int, which the cast relies on as well.
int read_int(const char *s, long lo, long hi, int *v)
{
    char *end;
    const long x = std::strtol(s, &end, 10);
    if (end == s || *end || x < lo || x > hi)
        return -1;
    *v = static_cast<int>(x);
    return 0;
}

// 1 if name is an option that takes a value.
int takes_value(const std::string &name)
{
    // Names are compared whole, so abbreviations are not accepted. A flag such as --realtime is
    // absent, which makes --realtime=1 an unknown option. A name added here needs its own branch
    // in set_option, or its value ends up as the carrier phase.
    static const char *const NAMES[] = {"--rate",  "--bits",   "--wav",    "--preamble",
                                        "--tail",  "--level",  "--noise",  "--seed",
                                        "--offset", "--clock", "--deemph", "--dc",
                                        "--clip",  "--phase",  "--fm"};
    for (const char *n : NAMES)
        if (name == n)
            return 1;
    return 0;
}

// Takes the value of one option named by takes_value; -1 if it is not valid.
int set_option(options *o, const std::string &name, const char *v)
{
    modulator_params *m = &o->mod;
    if (name == "--rate")
        return read_int(v, 4000, 384000, &m->rate);
    // The range alone would let 9 to 15 through, so the two permitted sizes are tested afterwards.
    // A 12 is stored before it is refused, which does no harm because parse_options then gives up.
    if (name == "--bits")
        return read_int(v, 8, 16, &o->bits) == 0 && (o->bits == 8 || o->bits == 16) ? 0 : -1;
    if (name == "--wav") {
        // Keeps the pointer without a copy, which works because argv lasts as long as the program.
        // The name is first tried when write_audio opens it.
        o->wav = v;
        return 0;
    }
    if (name == "--preamble")
        return read_int(v, 0, 10000, &o->preamble);
    if (name == "--tail")
        return read_double(v, 0, 60, &o->tail);
    // The tiny lower limit stands for "more than 0", since read_double includes both ends of its
    // range; --clip does the same.
    if (name == "--level")
        return read_double(v, 1e-9, 4, &m->level);
    if (name == "--noise") {
        // Whatever is not exactly "off" switches noise on and must then be a valid number. A later
        // --noise therefore undoes an earlier --noise=off.
        m->noise = std::strcmp(v, "off") != 0;
        return m->noise ? read_double(v, -30, 100, &m->ebn0Db) : 0;
    }
    if (name == "--seed") {
        char *end;
        // Base 0 takes decimal, 0x hexadecimal and octal with a leading 0. strtoull would turn
        // "-1" into its largest value without complaint, hence the test for the minus sign.
        m->seed = std::strtoull(v, &end, 0);
        return end == v || *end || *v == '-' ? -1 : 0;
    }
    if (name == "--offset")
        return read_double(v, -500, 500, &m->toneOffset);
    if (name == "--clock")
        return read_double(v, -100000, 100000, &m->clockPpm);
    if (name == "--deemph") {
        if (std::strcmp(v, "off") == 0) {
            m->deemphUs = 0;
            return 0;
        }
        return read_int(v, 1, 100000, &m->deemphUs);
    }
    if (name == "--dc")
        return read_double(v, -1, 1, &m->dc);
    if (name == "--clip")
        return read_double(v, 1e-9, 1, &m->clip);
    if (name == "--fm") {
        const char *comma = std::strchr(v, ',');
        // The part before the comma is copied because read_double refuses text after a number.
        // "20,150" gives a ratio of 20 and a mistuning of 150; without a comma the copy is empty
        // and the result is -1.
        const std::string cnr(v, comma ? static_cast<size_t>(comma - v) : 0);
        m->fm = true;
        return comma && read_double(cnr.c_str(), -10, 100, &m->fmCnrDb) == 0
                   ? read_double(comma + 1, -5000, 5000, &m->fmMistuneHz)
                   : -1;
    }
    // Reached by elimination, with no test of the name: it relies on parse_options having asked
    // takes_value first.
    return read_double(v, -1e6, 1e6, &m->phaseDeg);  // --phase
}

// Fills o from the command line. Returns 0, or -1 after a message.
int parse_options(int argc, char **argv, options *o)
{
    *o = {modulator_defaults(), 8, nullptr, false, false, false, false, 64, 0.2, nullptr};
    // Options and the scenario may come in any order, and the last of a repeated option wins. The
    // first error ends the parsing.
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            o->help = true;
        } else if (arg == "--realtime") {
            o->realtime = true;
        } else if (arg == "--list") {
            o->list = true;
        } else if (arg == "--show-demo") {
            o->showDemo = true;
        } else if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            const size_t eq = arg.find('=');
            // Without an equals sign eq is npos, and substr then gives the whole argument.
            const std::string name = arg.substr(0, eq);
            if (!takes_value(name)) {
                std::fprintf(stderr, "mpt1327gen: unknown option %s\n", name.c_str());
                return -1;
            }
            const char *v = nullptr;
            if (eq != std::string::npos) {
                // For "--wav=-" eq is 5, so the value starts at index 6 and is "-". An empty
                // value, as in "--rate=", is passed on and left to set_option.
                v = argv[i] + eq + 1;
            } else {
                if (i + 1 >= argc) {
                    std::fprintf(stderr, "mpt1327gen: %s needs a value\n", name.c_str());
                    return -1;
                }
                // Takes the next argument whatever it looks like, so "--dc -0.1" works and its
                // value is not read as an option.
                v = argv[++i];
            }
            if (set_option(o, name, v) != 0) {
                std::fprintf(stderr, "mpt1327gen: bad value '%s' for %s\n", v, name.c_str());
                return -1;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "mpt1327gen: unknown option %s\n", arg.c_str());
            return -1;
        } else if (!o->scenario) {
            // A lone "-" arrives here as the name for standard input, because the branch above
            // wants more than one character; "--" is refused there.
            o->scenario = argv[i];
        } else {
            std::fprintf(stderr, "mpt1327gen: more than one scenario given\n");
            return -1;
        }
    }
    // Tested after the loop, since --help or --show-demo may follow later on the line and need no
    // scenario.
    if (!o->scenario && !o->help && !o->showDemo) {
        std::fprintf(stderr, "mpt1327gen: no scenario given\n");
        return -1;
    }
    return 0;
}

// Reads the scenario text named on the command line into text.
int load_scenario(const char *name, std::string *text)
{
    if (std::strcmp(name, "demo") == 0) {
        *text = scenario_demo();
        return 0;
    }
    // The name "demo" has been dealt with above, so a file of that name is reached only by a path
    // such as ./demo.
    FILE *f = std::strcmp(name, "-") == 0 ? stdin : std::fopen(name, "rb");
    if (!f) {
        std::fprintf(stderr, "mpt1327gen: cannot open %s: %s\n", name, std::strerror(errno));
        return -1;
    }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text->append(buf, n);
    // fread gives 0 both at the end and on an error, so the stream is asked which it was, and
    // before fclose makes it invalid.
    const bool bad = std::ferror(f);
    if (f != stdin)
        std::fclose(f);
    if (bad) {
        std::fprintf(stderr, "mpt1327gen: cannot read %s\n", name);
        return -1;
    }
    return 0;
}

// Writes two lines for each slot, system codeword first, in the order of sending. Silences hold no
// codeword and are passed over.
void list_codewords(const std::vector<scenario_event> &events)
{
    for (const scenario_event &ev : events) {
        if (ev.kind != SCENARIO_SLOT)
            continue;
        // Padding to 16 digits keeps the leading zeros of a 64-bit codeword, as in
        // 05098a50aaaac4d7. The two codewords of a slot carry separate marks, so flipping bits in
        // one does not label the other corrupt.
        std::printf("%016llx sys%s\n", static_cast<unsigned long long>(ev.sys),
                    ev.sysBad ? " corrupt" : "");
        std::printf("%016llx %s%s\n", static_cast<unsigned long long>(ev.addr), ev.name,
                    ev.addrBad ? " corrupt" : "");
    }
}

// Longest piece of silence generated at once, seconds.
constexpr double SILENCE_PIECE = 0.1;

// Output of one run: where the samples go and how fast.
struct sink {
    // With null, run goes through all events and only adds up written, which write_audio uses to
    // learn the length before the WAV header.
    FILE *f;  // null: count only
    int bits;
    bool realtime;
    int rate;
    uint64_t written;
    std::chrono::steady_clock::time_point start;
};

// Accounts for n samples and, if there is a file, writes those in buf. n is passed separately
// because buf stays empty when only counting.
int put(sink *s, const std::vector<double> &buf, size_t n)
{
    s->written += n;
    if (!s->f)
        return 0;
    if (wavout_samples(s->f, buf.data(), buf.size(), s->bits) != 0)
        return -1;
    if (s->realtime) {
        // Without the flush the samples could wait in the stdio buffer during the sleep and reach
        // the reader in late bursts.
        if (std::fflush(s->f) != 0)
            return -1;
        // The deadline is worked out from the start and the total written, not from the last
        // piece, so oversleeping does not add up. At 10800 samples per second, 1080 samples are
        // due after 0.1 s and 2160 after 0.2 s.
        std::this_thread::sleep_until(
            s->start + std::chrono::duration<double>(static_cast<double>(s->written) / s->rate));
    }
    return 0;
}

// Sends a silence in pieces, so that no piece is long.
int put_silence(transmit_state *tx, double seconds, sink *s, std::vector<double> *buf)
{
    scenario_event piece = {SCENARIO_SILENCE, 0, "silence", 0, 0, false, false, 0};
    // A silence of 0.25 s goes out as 0.1, 0.1 and about 0.05 s, and one of 0 s sends nothing. At
    // the highest rate, 384000, a piece is about 38400 samples, so a long silence needs little
    // memory and is paced evenly.
    for (double left = seconds; left > 0; left -= SILENCE_PIECE) {
        piece.seconds = left < SILENCE_PIECE ? left : SILENCE_PIECE;
        buf->clear();
        // A null buffer asks for the number of samples without the samples themselves.
        const size_t n = transmit_event(tx, &piece, s->f ? buf : nullptr);
        if (put(s, *buf, n) != 0)
            return -1;
    }
    return 0;
}

// Sends every event and the tail into s. Returns 0 or -1 on a write failure.
int run(const options *o, const std::vector<scenario_event> &events, sink *s)
{
    // The state is local and set up afresh from the same options and seed, so a counting run does
    // not disturb the writing run after it, and both cover the same signal.
    transmit_state tx;
    transmit_init(&tx, &o->mod, o->preamble);
    std::vector<double> buf;
    for (const scenario_event &ev : events) {
        if (ev.kind == SCENARIO_SILENCE) {
            if (put_silence(&tx, ev.seconds, s, &buf) != 0)
                return -1;
            continue;
        }
        // Emptied for each event, since put writes the whole buffer; its memory is kept for the
        // next one.
        buf.clear();
        const size_t n = transmit_event(&tx, &ev, s->f ? &buf : nullptr);
        if (put(s, buf, n) != 0)
            return -1;
    }
    // The tail uses the same state as the events, so the signal's time runs on from the last of
    // them.
    return put_silence(&tx, o->tail, s, &buf);
}

// Sends the events once for raw output and twice for WAV. The WAV header comes first and must hold
// the length, and standard output may be a pipe that cannot be rewound, so the first pass counts
// and the second writes. Returns 0 or -1.
int write_audio(const options *o, const std::vector<scenario_event> &events)
{
    FILE *f = stdout;
    if (o->wav && std::strcmp(o->wav, "-") != 0) {
        f = std::fopen(o->wav, "wb");
        if (!f) {
            std::fprintf(stderr, "mpt1327gen: cannot create %s: %s\n", o->wav,
                         std::strerror(errno));
            return -1;
        }
    }
    sink s = {nullptr, o->bits, false, o->mod.rate, 0, std::chrono::steady_clock::now()};
    if (o->wav) {
        run(o, events, &s);  // counts only: cannot fail
        uint8_t h[WAVOUT_HEADER_BYTES];
        // Checked before a byte is written, so a length the header cannot hold leaves no partial
        // audio behind.
        if (wavout_header(o->mod.rate, o->bits, s.written, h) != 0) {
            std::fprintf(stderr, "mpt1327gen: too long for a WAV file\n");
            return -1;
        }
        if (std::fwrite(h, 1, sizeof h, f) != sizeof h)
            return -1;
    }
    const uint64_t total = s.written;
    // A new sink resets the count to 0 and takes a new start time; otherwise the time spent
    // counting would let --realtime run ahead at the beginning. total was saved because this
    // overwrites it.
    s = {f, o->bits, o->realtime, o->mod.rate, 0, std::chrono::steady_clock::now()};
    int r = run(o, events, &s);
    if (r == 0 && o->wav)
        r = wavout_finish(f, o->bits, total);
    // Buffered data may meet a full disk only here, so flushing and closing count as part of
    // writing. Standard output is flushed but left open.
    if (std::fflush(f) != 0 || (f != stdout && std::fclose(f) != 0))
        r = -1;
    if (r != 0)
        std::fprintf(stderr, "mpt1327gen: write failed\n");
    return r;
}

}  // namespace

// Takes the run from command line to scenario text, events and then a listing or audio. The
// scenario is parsed completely before output starts, so an error on its last line still means no
// audio at all.
int main(int argc, char **argv)
{
    options o;
    if (parse_options(argc, argv, &o) != 0) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    // Must come before load_scenario, because o.scenario may be null with --help or --show-demo.
    // With both given, help wins.
    if (o.help) {
        std::fputs(HELP, stdout);
        return 0;
    }
    if (o.showDemo) {
        std::fputs(scenario_demo(), stdout);
        return 0;
    }
    std::string text;
    if (load_scenario(o.scenario, &text) != 0)
        return 1;
    std::vector<scenario_event> events;
    scenario_error err;
    if (scenario_parse(text.c_str(), &events, &err) != 0) {
        std::fprintf(stderr, "mpt1327gen: %s: line %d: %s\n",
                     std::strcmp(o.scenario, "-") == 0 ? "standard input" : o.scenario,
                     err.line, err.text);
        return 1;
    }
    if (o.list) {
        list_codewords(events);
        // The printf results are not looked at one by one; the flush shows whether the listing
        // could be delivered, and a failure gives status 1.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    return write_audio(&o, events) == 0 ? 0 : 1;
}
