// SPDX-License-Identifier: GPL-2.0-or-later
// Cost of a front end (built once per program, since both define the
// codeword layer's handlers): a whole decoded slot handed to its handlers,
// and the samples of a slot through the demodulator into them. The console
// goes to /dev/null while a benchmark runs; the tracker's log.txt is a link
// to /dev/null in a scratch directory, so each report still costs its
// writes and flushes.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_signal.h"
#include "codeword.h"
#include "corr.h"
#include "mpt1327.h"

namespace {

const fsk_params LINK = CORR_MPT1327_LINK;

// Sends the console to /dev/null for the life of the object.
struct console_muted {
    int saved;
    console_muted()
    {
        std::fflush(stdout);
        saved = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~console_muted()
    {
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
};

// One slot: the system codeword's code, then an address codeword.
void BM_frontend_codeword(benchmark::State &state)
{
    std::vector<mpt1327_reg> regs(30);
    for (size_t i = 0; i < regs.size(); i++)
        codeword_to_reg(bench_address(static_cast<uint32_t>(i)), &regs[i]);
    console_muted muted;
    size_t i = 0;
    for (auto _ : state) {
        on_system_codeword(BENCH_SYSTEM_CODE);
        on_address_codeword(&regs[i]);
        if (++i == regs.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_frontend_codeword);

// The 1152 samples of a slot (20 dB Eb/N0) through the demodulator as one
// block, the codeword layer and the handlers; items are samples.
void BM_frontend_slot_samples(benchmark::State &state)
{
    static const std::vector<uint8_t> s = bench_burst_samples(64, 20);
    corr_setup(&LINK, 10800);
    console_muted muted;
    size_t i = 0;
    for (auto _ : state) {
        corr_block(s.data() + i, 1152);
        i += 1152;
        if (i + 1152 > s.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations() * 1152);
    state.counters["xRT"] = benchmark::Counter(state.iterations() * 1152 / 10800.0,
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_frontend_slot_samples);

}  // namespace

int main(int argc, char **argv)
{
    // A scratch directory: no profile file (the defaults), log to /dev/null.
    char dir[] = "/tmp/bench_frontend.XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0 || symlink("/dev/null", "log.txt") != 0)
        return 1;
    {
        console_muted muted;
        mpt1327_setup();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    unlink("log.txt");
    if (chdir("/") == 0)
        rmdir(dir);
    return 0;
}
