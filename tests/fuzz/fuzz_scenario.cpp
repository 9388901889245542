// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target: the generator's scenario reader. The fuzzer's bytes are a
// whole scenario, read from a stream as the generator reads a file. Every
// event must name a line already read, in order, with codewords that pass
// the frame check unless flipped on purpose (then they must fail it); a
// refusal must name a line that exists, in printable text. The reader is
// then run again on the same bytes and must give the same.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fuzz_support.h"
#include "scenario.h"

namespace {

int fileFd = -1;

struct outcome {
    int result;
    uint64_t events;
    uint64_t hash;  // of the events' codewords and lines
    scenario_error err;
};

// Reads the scenario in the memory file to its end (or at most the first
// million events: repeats can give far more).
outcome read_all(int lines)
{
    fuzz_check(lseek(fileFd, 0, SEEK_SET) == 0, "lseek");
    FILE *f = fdopen(dup(fileFd), "r");
    fuzz_check(f != nullptr, "fdopen");
    scenario_reader r;
    scenario_open(&r, f);
    outcome o = {0, 0, 1469598103934665603ull, {}};
    scenario_event ev;
    int last = 0;
    while (o.events < 1000000 && (o.result = scenario_next(&r, &ev, &o.err)) == 1) {
        o.events++;
        fuzz_check(ev.line >= last && ev.line >= 1 && ev.line <= lines, "event of a line read");
        last = ev.line;
        if (ev.kind == SCENARIO_SLOT) {
            fuzz_check(scenario_verifies(ev.sys) != ev.sysBad, "sys checks as meant");
            fuzz_check(scenario_verifies(ev.addr) != ev.addrBad, "address checks as meant");
            fuzz_check(ev.name && *ev.name, "slot named");
        } else {
            fuzz_check(ev.seconds >= 0 && ev.seconds <= 3600, "silence within 0..3600 s");
        }
        o.hash = (o.hash ^ ev.sys ^ (ev.addr << 1) ^ uint64_t(ev.line)) * 1099511628211ull;
    }
    if (o.result < 0) {
        fuzz_check(o.err.line >= 1 && o.err.line <= lines, "refusal names a line");
        fuzz_check(o.err.text[0] != 0, "refusal says why");
        for (const char *p = o.err.text; *p; p++)
            fuzz_check(*p >= 0x20 && *p < 0x7F, "refusal in printable text");
    }
    std::fclose(f);
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_memfile(&fileFd, "fuzz-scenario", data, size);
    int lines = 1;
    for (size_t i = 0; i < size; i++)
        lines += data[i] == '\n';
    const outcome a = read_all(lines);
    const outcome b = read_all(lines);
    fuzz_check(a.result == b.result && a.events == b.events && a.hash == b.hash,
               "the same bytes read the same");
    fuzz_check(a.result >= 0 || (a.err.line == b.err.line &&
                                 std::strcmp(a.err.text, b.err.text) == 0),
               "the same refusal");
    return 0;
}
