// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target: the generator's command-line parser. The fuzzer's bytes
// are the arguments after the program name, separated by NUL bytes (at
// most 64 of them). An accepted command line must leave every value in
// the range its option allows and, unless it asks for help or the
// version (which end the reading), name a scenario or ask for the demo
// and pair the options as they must; a refused one must say why, without
// control bytes.
// Parsing the same arguments again must give the same.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "gen_options.h"

namespace {

constexpr size_t MAX_ARGS = 64;

struct parsed {
    int result;
    gen_options o;
    char msg[200];
};

void parse(const std::vector<std::string> &args, parsed *p)
{
    // Each call gets a fresh copy: a parser that changed argv would show.
    std::vector<std::string> copy = args;
    std::vector<char *> argv;
    for (std::string &a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::memset(p->msg, 0, sizeof p->msg);
    p->result = gen_options_parse(int(argv.size() - 1), argv.data(), &p->o, p->msg,
                                  sizeof p->msg);
}

void check_ranges(const gen_options *o)
{
    const modulator_params &m = o->mod;
    fuzz_check(m.rate >= 4000 && m.rate <= 384000, "rate in range");
    fuzz_check(o->bits == 8 || o->bits == 16, "bits 8 or 16");
    fuzz_check(o->preamble >= 0 && o->preamble <= 10000, "preamble in range");
    fuzz_check(o->tail >= 0 && o->tail <= 60, "tail in range");
    fuzz_check(m.level > 0 && m.level <= 4, "level in range");
    fuzz_check(!m.noise || (m.ebn0Db >= -30 && m.ebn0Db <= 100), "noise in range");
    fuzz_check(m.toneOffset >= -500 && m.toneOffset <= 500, "offset in range");
    fuzz_check(m.clockPpm >= -1e5 && m.clockPpm <= 1e5, "clock in range");
    fuzz_check(m.deemphUs >= 0 && m.deemphUs <= 100000, "de-emphasis in range");
    fuzz_check(m.dc >= -1 && m.dc <= 1, "dc in range");
    fuzz_check(m.clip > 0 && m.clip <= 1, "clip in range");
    fuzz_check(m.phaseDeg >= -1e6 && m.phaseDeg <= 1e6, "phase in range");
    fuzz_check(!m.fm || (m.fmCnrDb >= -10 && m.fmCnrDb <= 100 && m.fmMistuneHz >= -5000 &&
                         m.fmMistuneHz <= 5000),
               "FM in range");
    fuzz_check(o->rigPort >= -1 && o->rigPort <= 65535, "receiver port in range");
    // Help and version end the reading: what came before them is not
    // checked against the other options.
    if (o->help || o->version)
        return;
    fuzz_check(o->rigPort >= 0 || (!o->rigGqrx && !o->profile), "receiver options with --rig");
    fuzz_check(o->rigPort < 0 || !o->list, "no list with --rig");
    fuzz_check(o->scenario || o->showDemo, "a scenario or a request");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> args = fuzz_args("mpt1327gen", data, size, MAX_ARGS);

    static parsed a, b;
    parse(args, &a);
    parse(args, &b);
    fuzz_check(a.result == b.result, "the same arguments parse the same");
    if (a.result == 0) {
        check_ranges(&a.o);
        fuzz_check(a.msg[0] == 0, "no message when accepted");
        fuzz_check(a.o.mod.seed == b.o.mod.seed && a.o.mod.rate == b.o.mod.rate,
                   "the same values");
    } else {
        fuzz_check(a.result == -1, "-1 when refused");
        fuzz_check_message(a.msg);
        fuzz_check(std::strcmp(a.msg, b.msg) == 0, "the same message");
    }
    return 0;
}
