// SPDX-License-Identifier: GPL-2.0-or-later
// Command-line parsing of the generator with the shared option reader:
// one entry a long option, its value checked against the range its
// message names.
#include "gen_options.h"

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
    O_FM, O_RIG, O_RIG_GQRX, O_PROFILE,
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
          -1, false, nullptr};
    cmdline c;
    cmdline_begin(&c, argc, argv, OPTIONS, true);
    while (const int id = cmdline_next(&c, msg, cch)) {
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
    if (o->rigPort < 0 && (o->rigGqrx || o->profile)) {
        std::snprintf(msg, cch, "--rig-gqrx and --profile need --rig");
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
