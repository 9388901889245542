// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target: the probe's command line. The fuzzer's bytes are the
// arguments after the program name, separated by NUL bytes (at most 32 of
// them). An accepted command line leaves --seconds in its range (or 0)
// and the names pointing into the arguments; a refused one says why in
// one line without control bytes. Parsing the same arguments again gives
// the same.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "probe_opts.h"

namespace {

constexpr size_t MAX_ARGS = 32;

struct parsed {
    int result;
    probe_options o;
    char msg[200];
};

void parse(std::vector<char *> *argv, parsed *p)
{
    std::memset(p->msg, 0, sizeof p->msg);
    p->result = probe_opts_parse(int(argv->size() - 1), argv->data(), &p->o, p->msg, sizeof p->msg);
}

// Whether text is null or one of the arguments.
bool in_args(const char *text, const std::vector<char *> &argv)
{
    if (!text)
        return true;
    for (const char *a : argv)
        if (a && text >= a && text <= a + std::strlen(a))
            return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> args = fuzz_args("mpt1327probe", data, size, MAX_ARGS);
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    static parsed a, b;
    parse(&argv, &a);
    parse(&argv, &b);
    fuzz_check(a.result == b.result && a.o.show == b.o.show, "the same arguments parse the same");
    if (a.result == 0) {
        fuzz_check(a.msg[0] == 0, "no message when accepted");
        fuzz_check(a.o.show >= 0 && a.o.show <= 2, "help, version or neither");
        fuzz_check(a.o.seconds == 0 || (a.o.seconds >= 1e-4 && a.o.seconds <= 1e7),
                   "seconds in range");
        fuzz_check(in_args(a.o.device, argv) && in_args(a.o.png, argv),
                   "names point into the arguments");
    } else {
        fuzz_check(a.result == -1, "-1 when refused");
        fuzz_check_message(a.msg);
        fuzz_check(std::strcmp(a.msg, b.msg) == 0, "the same message");
    }
    return 0;
}
