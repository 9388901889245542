// SPDX-License-Identifier: GPL-2.0-or-later
// Command-line parsing of the generator over getopt_long: one entry a long
// option, its value checked against the range its message names.
#include "gen_options.h"

#include <getopt.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "numarg.h"

namespace {

// Smallest level and clip limit taken for "more than 0".
constexpr double TINY = 1e-9;

// Values of the options without a short name: past the characters.
enum option_id {
    O_RATE = 256, O_BITS, O_WAV, O_REALTIME, O_LIST, O_PREAMBLE, O_TAIL, O_SHOW_DEMO,
    O_LEVEL, O_NOISE, O_SEED, O_OFFSET, O_CLOCK, O_DEEMPH, O_DC, O_CLIP, O_PHASE, O_FM,
    O_RIG, O_RIG_GQRX, O_PROFILE,
};

const option LONG[] = {
    {"rate", required_argument, nullptr, O_RATE},
    {"bits", required_argument, nullptr, O_BITS},
    {"wav", required_argument, nullptr, O_WAV},
    {"realtime", no_argument, nullptr, O_REALTIME},
    {"list", no_argument, nullptr, O_LIST},
    {"preamble", required_argument, nullptr, O_PREAMBLE},
    {"tail", required_argument, nullptr, O_TAIL},
    {"show-demo", no_argument, nullptr, O_SHOW_DEMO},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"level", required_argument, nullptr, O_LEVEL},
    {"noise", required_argument, nullptr, O_NOISE},
    {"seed", required_argument, nullptr, O_SEED},
    {"offset", required_argument, nullptr, O_OFFSET},
    {"clock", required_argument, nullptr, O_CLOCK},
    {"deemph", required_argument, nullptr, O_DEEMPH},
    {"dc", required_argument, nullptr, O_DC},
    {"clip", required_argument, nullptr, O_CLIP},
    {"phase", required_argument, nullptr, O_PHASE},
    {"fm", required_argument, nullptr, O_FM},
    {"rig", required_argument, nullptr, O_RIG},
    {"rig-gqrx", no_argument, nullptr, O_RIG_GQRX},
    {"profile", required_argument, nullptr, O_PROFILE},
    {nullptr, 0, nullptr, 0},
};

// The values an option allows, as its messages name them.
const char *allowed(int id)
{
    switch (id) {
    case O_RATE: return "4000 to 384000";
    case O_BITS: return "8 or 16";
    case O_WAV: return "a file name, or - for standard output";
    case O_PREAMBLE: return "0 to 10000";
    case O_TAIL: return "0 to 60";
    case O_LEVEL: return "more than 0, up to 4";
    case O_NOISE: return "-30 to 100, or off";
    case O_SEED: return "a whole number, 0 to 18446744073709551615";
    case O_OFFSET: return "-500 to 500";
    case O_CLOCK: return "-100000 to 100000";
    case O_DEEMPH: return "1 to 100000, or off";
    case O_DC: return "-1 to 1";
    case O_CLIP: return "more than 0, up to 1";
    case O_PHASE: return "-1000000 to 1000000";
    case O_RIG: return "a port, 1 to 65535, or 0 for a free one";
    case O_PROFILE: return "a file name";
    default: return "CNR,HZ: -10 to 100 dB, -5000 to 5000 Hz";  // O_FM
    }
}

// The long name of an option.
const char *name_of(int id)
{
    for (const option *p = LONG; p->name; p++)
        if (p->val == id)
            return p->name;
    return "?";
}

// Whether the argument text ("--name" or "--name=value") spells the long
// option's name out: getopt_long also takes an abbreviation, which the
// generator's command line has never taken.
bool spelt_out(const char *text, const char *name)
{
    const size_t n = std::strlen(name);
    return std::strncmp(text + 2, name, n) == 0 && (text[2 + n] == 0 || text[2 + n] == '=');
}

// The message for an option that is not one, shown as numarg_shown shows
// it.
void unknown_option(const char *text, char *msg, size_t cch)
{
    char shown[48];
    numarg_shown(shown, sizeof shown, text, std::strlen(text));
    std::snprintf(msg, cch, "unknown option %s", shown);
}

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
    opterr = 0;
    optind = 0;  // a full reset of getopt_long, for a second call
    for (;;) {
        // "-": the scenario comes as an option of value 1, in its place.
        const int at = optind > 0 ? optind : 1;  // the argument a long option is read from
        int index = -1;
        const int c = getopt_long(argc, argv, "-:hV", LONG, &index);
        if (c == -1)
            break;
        if (index >= 0 && !spelt_out(argv[at], LONG[index].name)) {
            unknown_option(argv[at], msg, cch);
            return -1;
        }
        switch (c) {
        case 1:
            if (o->scenario) {
                std::snprintf(msg, cch, "more than one scenario given");
                return -1;
            }
            o->scenario = optarg;
            break;
        case 'h':
            o->help = true;
            break;
        case 'V':
            o->version = true;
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
        case ':':
            std::snprintf(msg, cch, "--%s needs a value (%s)", name_of(optopt), allowed(optopt));
            return -1;
        case '?':
            if (optopt > 0 && optopt < 256) {
                const char shortOption[] = {'-', static_cast<char>(optopt), 0};
                unknown_option(shortOption, msg, cch);
            } else {
                unknown_option(argv[optind - 1], msg, cch);
            }
            return -1;
        default:
            if (set_value(o, c, optarg) != 0) {
                char option[16];
                std::snprintf(option, sizeof option, "--%s", name_of(c));
                numarg_message(msg, cch, option, optarg, allowed(c));
                return -1;
            }
            break;
        }
    }
    for (int i = optind; i < argc; i++) {  // after "--"
        if (o->scenario) {
            std::snprintf(msg, cch, "more than one scenario given");
            return -1;
        }
        o->scenario = argv[i];
    }
    if (o->rigPort < 0 && (o->rigGqrx || o->profile)) {
        std::snprintf(msg, cch, "--rig-gqrx and --profile need --rig");
        return -1;
    }
    if (o->rigPort >= 0 && o->list) {
        std::snprintf(msg, cch, "--list sends no audio: it cannot go with --rig");
        return -1;
    }
    if (!o->scenario && !o->help && !o->version && !o->showDemo) {
        std::snprintf(msg, cch, "no scenario given");
        return -1;
    }
    return 0;
}
