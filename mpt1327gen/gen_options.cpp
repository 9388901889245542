// SPDX-License-Identifier: GPL-2.0-or-later
// Command-line parsing of the generator with the shared option reader:
// one entry a long option, its value checked against the range its
// message names.
#include "gen_options.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "cmdline.h"
#include "numarg.h"

namespace {

// Smallest level and clip limit taken for "more than 0".
constexpr double TINY = 1e-9;

enum option_id {
    O_RATE = CMDLINE_FIRST_ID, O_BITS, O_WAV, O_REALTIME, O_LIST, O_PREAMBLE, O_TAIL,
    O_SHOW_DEMO, O_LEVEL, O_NOISE, O_SEED, O_OFFSET, O_CLOCK, O_DEEMPH, O_DC, O_CLIP, O_PHASE,
    O_FM, O_RIG, O_RIG_GQRX, O_PROFILE, O_IQ, O_IQ_FORMAT, O_IQ_RATE, O_CENTER, O_PPM, O_IQ_SNR,
    O_IQ_SPEECH, O_RTL_TCP,
};

// The options, with the values each allows as its messages name them.
const cmdline_option OPTIONS[] = {
    {"rate", O_RATE, "4000 to 384000"},
    {"bits", O_BITS, "8 or 16"},
    {"wav", O_WAV, "a file name, or - for standard output"},
    {"realtime", O_REALTIME, nullptr},
    {"list", O_LIST, nullptr},
    {"preamble", O_PREAMBLE, "0 to 10000"},
    {"tail", O_TAIL, "0 to 60"},
    {"show-demo", O_SHOW_DEMO, nullptr},
    {"level", O_LEVEL, "more than 0, up to 4"},
    {"noise", O_NOISE, "-30 to 100, or off"},
    {"seed", O_SEED, "a whole number, 0 to 18446744073709551615"},
    {"offset", O_OFFSET, "-500 to 500"},
    {"clock", O_CLOCK, "-100000 to 100000"},
    {"deemph", O_DEEMPH, "1 to 100000, or off"},
    {"dc", O_DC, "-1 to 1"},
    {"clip", O_CLIP, "more than 0, up to 1"},
    {"phase", O_PHASE, "-1000000 to 1000000"},
    {"fm", O_FM, "CNR,HZ: -10 to 100 dB, -5000 to 5000 Hz"},
    {"rig", O_RIG, "a port, 1 to 65535, or 0 for a free one"},
    {"rig-gqrx", O_RIG_GQRX, nullptr},
    {"profile", O_PROFILE, "a file name"},
    {"iq", O_IQ, "a file name, or - for standard output"},
    {"iq-format", O_IQ_FORMAT, "cu8, cs16, cf32 or sigmf"},
    {"iq-rate", O_IQ_RATE, "240000 to 3200000"},
    {"center", O_CENTER, "1000000 to 6000000000 hertz"},
    {"ppm", O_PPM, "-1000 to 1000"},
    {"iq-snr", O_IQ_SNR, "-10 to 100, or off"},
    {"iq-speech", O_IQ_SPEECH, "1000000 to 6000000000 hertz, or off"},
    {"rtl-tcp", O_RTL_TCP, "a port, 1 to 65535, or 0 for a free one"},
    {nullptr, 0, nullptr},
};

int read_int(const char *v, long long lo, long long hi, int *out)
{
    long long x;
    if (numarg_int(v, lo, hi, &x) != 0)
        return -1;
    *out = static_cast<int>(x);
    return 0;
}

// A frequency in hertz, 1 MHz to 6 GHz (decimals and exponent allowed),
// rounded to a whole hertz.
int read_hz(const char *v, int64_t *out)
{
    double hz;
    if (numarg_real(v, 1e6, 6e9, &hz) != 0)
        return -1;
    *out = std::llround(hz);
    return 0;
}

constexpr uint64_t bit(int id)
{
    return 1ULL << (id - CMDLINE_FIRST_ID);
}

// The options that only the band takes, and those it refuses.
constexpr uint64_t IQ_ONLY = bit(O_IQ_FORMAT) | bit(O_IQ_RATE) | bit(O_CENTER) | bit(O_PPM) |
                             bit(O_IQ_SNR) | bit(O_IQ_SPEECH);
constexpr uint64_t NOT_WITH_IQ = bit(O_RIG) | bit(O_RIG_GQRX) | bit(O_WAV) | bit(O_LIST) |
                                 bit(O_REALTIME) | bit(O_RATE) | bit(O_BITS) | bit(O_NOISE) |
                                 bit(O_FM) | bit(O_CLOCK);

// Stores the value v of the option id into o: 0, or -1 when v is not one
// the option allows.
int set_value(gen_options *o, int id, const char *v)
{
    modulator_params *m = &o->mod;
    switch (id) {
    case O_RATE:
        return read_int(v, 4000, 384000, &m->rate);
    case O_BITS:
        return read_int(v, 8, 16, &o->bits) == 0 && (o->bits == 8 || o->bits == 16) ? 0 : -1;
    case O_WAV:
        o->wav = v;
        return 0;
    case O_PREAMBLE:
        return read_int(v, 0, 10000, &o->preamble);
    case O_TAIL:
        return numarg_real(v, 0, 60, &o->tail);
    case O_LEVEL:
        return numarg_real(v, TINY, 4, &m->level);
    case O_NOISE:
        m->noise = std::strcmp(v, "off") != 0;
        return m->noise ? numarg_real(v, -30, 100, &m->ebn0Db) : 0;
    case O_SEED:
        return numarg_uint(v, UINT64_MAX, &m->seed);
    case O_OFFSET:
        return numarg_real(v, -500, 500, &m->toneOffset);
    case O_CLOCK:
        return numarg_real(v, -1e5, 1e5, &m->clockPpm);
    case O_DEEMPH:
        m->deemphUs = 0;
        return std::strcmp(v, "off") == 0 ? 0 : read_int(v, 1, 100000, &m->deemphUs);
    case O_DC:
        return numarg_real(v, -1, 1, &m->dc);
    case O_CLIP:
        return numarg_real(v, TINY, 1, &m->clip);
    case O_PHASE:
        return numarg_real(v, -1e6, 1e6, &m->phaseDeg);
    case O_RIG:
        return read_int(v, 0, 65535, &o->rigPort);
    case O_PROFILE:
        o->profile = v;
        return 0;
    case O_IQ:
        o->iq = v;
        return 0;
    case O_RTL_TCP:
        return read_int(v, 0, 65535, &o->rtlTcpPort);
    case O_IQ_FORMAT:
        return band_format_parse(v, &o->iqFormat);
    case O_IQ_RATE:
        return read_int(v, 240000, 3200000, &o->iqRate);
    case O_CENTER:
        return read_hz(v, &o->center);
    case O_PPM:
        return numarg_real(v, -1000, 1000, &o->ppm);
    case O_IQ_SNR:
        o->iqNoise = std::strcmp(v, "off") != 0;
        return o->iqNoise ? numarg_real(v, -10, 100, &o->iqSnr) : 0;
    case O_IQ_SPEECH:
        o->speech = std::strcmp(v, "off") != 0;
        return o->speech ? read_hz(v, &o->speechHz) : 0;
    default: {  // O_FM
        const char *comma = std::strchr(v, ',');
        if (!comma)
            return -1;
        const std::string cnr(v, static_cast<size_t>(comma - v));
        m->fm = true;
        return numarg_real(cnr.c_str(), -10, 100, &m->fmCnrDb) == 0
                   ? numarg_real(comma + 1, -5000, 5000, &m->fmMistuneHz)
                   : -1;
    }
    }
}

}  // namespace

int gen_options_parse(int argc, char **argv, gen_options *o, char *msg, size_t cch)
{
    *o = {modulator_defaults(), 8, nullptr, false, false, false, false, false, 64, 0.2, nullptr,
          -1, false, nullptr, nullptr, BAND_CU8, 2400000, 0, 0.0, true, 30.0, true, 0, -1};
    cmdline c;
    cmdline_begin(&c, argc, argv, OPTIONS, true);
    uint64_t seen = 0;  // bit(id) of each option given
    while (const int id = cmdline_next(&c, msg, cch)) {
        if (id >= CMDLINE_FIRST_ID)
            seen |= bit(id);
        switch (id) {
        case CMDLINE_ARG:
            if (o->scenario) {
                std::snprintf(msg, cch, "more than one scenario given");
                return -1;
            }
            o->scenario = c.value;
            break;
        case O_REALTIME:
            o->realtime = true;
            break;
        case O_LIST:
            o->list = true;
            break;
        case O_SHOW_DEMO:
            o->showDemo = true;
            break;
        case O_RIG_GQRX:
            o->rigGqrx = true;
            break;
        default:
            if (set_value(o, id, c.value) != 0)
                return cmdline_bad_value(&c, msg, cch);
            break;
        }
    }
    o->help = c.show == CMDLINE_HELP;
    o->version = c.show == CMDLINE_VERSION;
    if (c.failed || c.show)
        return c.failed ? -1 : 0;
    if (o->rigPort < 0 && o->rigGqrx) {
        std::snprintf(msg, cch, "--rig-gqrx needs --rig");
        return -1;
    }
    if (o->rigPort < 0 && !o->iq && o->rtlTcpPort < 0 && o->profile) {
        std::snprintf(msg, cch, "--profile needs --rig, --iq or --rtl-tcp");
        return -1;
    }
    const bool rtl = o->rtlTcpPort >= 0;
    if (o->iq && rtl) {
        std::snprintf(msg, cch, "--iq and --rtl-tcp: one or the other");
        return -1;
    }
    if (!o->iq && !rtl && (seen & IQ_ONLY)) {
        std::snprintf(msg, cch, "--iq-format, --iq-rate, --center, --ppm, --iq-snr and "
                                "--iq-speech need --iq or --rtl-tcp");
        return -1;
    }
    if ((o->iq || rtl) && (seen & NOT_WITH_IQ)) {
        std::snprintf(msg, cch, "%s writes the band, not sound: it cannot go with --rig, "
                                "--wav, --list, --realtime, --rate, --bits, --noise, --fm or "
                                "--clock", rtl ? "--rtl-tcp" : "--iq");
        return -1;
    }
    if (rtl && (seen & bit(O_IQ_FORMAT))) {
        std::snprintf(msg, cch, "--rtl-tcp serves cu8: it takes no --iq-format");
        return -1;
    }
    if (o->iq && o->center == 0) {
        std::snprintf(msg, cch, "--iq needs --center, the receiver's centre frequency");
        return -1;
    }
    if (o->iq && o->iqFormat == BAND_SIGMF && std::strcmp(o->iq, "-") == 0) {
        std::snprintf(msg, cch, "--iq-format sigmf writes two files: --iq names their base, "
                                "not -");
        return -1;
    }
    if (o->rigPort >= 0 && o->list) {
        std::snprintf(msg, cch, "--list sends no audio: it cannot go with --rig");
        return -1;
    }
    if (!o->scenario && !o->showDemo) {
        std::snprintf(msg, cch, "no scenario given");
        return -1;
    }
    return 0;
}
