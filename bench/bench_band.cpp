// SPDX-License-Identifier: GPL-2.0-or-later
// Speed of the simulated band: the generator's whole I/Q writer (the
// simulation of the network, every carrier's FM oscillator, the noise,
// cu8 packing, written to a stream that only counts) at 2.4 million samples a second, for
// the control channel, the unrelated carrier and 0, 2 or 8 calls at once:
// I/Q samples made per second of processor time (items per second).
#include <benchmark/benchmark.h>

#include <sys/types.h>

#include <cstdio>
#include <string>

#include "band_run.h"

namespace {

// A stream that counts the bytes written to it and keeps none.
ssize_t count_bytes(void *cookie, const char *, size_t n)
{
    *static_cast<long *>(cookie) += static_cast<long>(n);
    return static_cast<ssize_t>(n);
}

// About 2.3 s of signal: the control channel's slots and `calls` calls
// of 2 s each, all from the start.
std::string scenario(int calls)
{
    std::string s = "sys 0x0509\naloha\n";
    for (int k = 1; k <= calls; k++)
        s += "gtc voice pfix=32 ident1=" + std::to_string(1300 + k) +
             " ident2=1201 chan=" + std::to_string(k) + " for=2\n";
    return s + "repeat " + std::to_string(20 - calls) + " aloha\n";
}

void BM_band_cu8(benchmark::State &state)
{
    const std::string text = scenario(static_cast<int>(state.range(0)));
    modulator_params mod = modulator_defaults();
    mod.rate = BAND_AUDIO_RATE;
    mod.noise = false;
    // An empty profile: the default plan, channel n at 229 MHz + n x 12.5 kHz.
    const band_run_params p = {{mod, 64, 0.2, "/dev/null", false, true},
                               {229100000, 2400000, 0, true, 30, 1},
                               true,
                               229000000 - 200000,
                               BAND_CU8};
    long bytes = 0;
    cookie_io_functions_t io = {nullptr, count_bytes, nullptr, nullptr};
    FILE *out = fopencookie(&bytes, "w", io);
    for (auto _ : state) {
        FILE *in = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
        scenario_reader r;
        scenario_open(&r, in);
        scenario_error err;
        if (band_run(&p, &r, out, &err) != 0)
            state.SkipWithError("band_run failed");
        std::fclose(in);
    }
    std::fclose(out);
    state.SetItemsProcessed(bytes / 2);
}
BENCHMARK(BM_band_cu8)->Arg(0)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
