// SPDX-License-Identifier: GPL-2.0-or-later
// Cost of the demodulator: the per-sample step at 10800 samples per second
// (the ceiling of either program's speed), the plain sample-by-sample
// model with each detector, and the symbol decision and timing recovery.
// The counter "xRT" is samples per second over the 10800 of real time.
#include <benchmark/benchmark.h>

#include <bit>
#include <random>
#include <vector>

#include "bench_signal.h"
#include "corr.h"
#include "corr_model.h"
#include "sym_recovery.h"

namespace {

const fsk_params LINK = CORR_MPT1327_LINK;

// 64 slots at 20 dB Eb/N0: about 74 000 samples.
const std::vector<uint8_t> &samples()
{
    static const std::vector<uint8_t> s = bench_burst_samples(64, 20);
    return s;
}

void real_time(benchmark::State &state, double rate)
{
    state.SetItemsProcessed(state.iterations());
    state.counters["xRT"] = benchmark::Counter(static_cast<double>(state.iterations()) / rate,
                                               benchmark::Counter::kIsRate);
}

void BM_corr_sample(benchmark::State &state)
{
    const std::vector<uint8_t> &s = samples();
    corr_setup(&LINK, 10800);
    size_t i = 0;
    for (auto _ : state) {
        corr_sample(s[i]);
        if (++i == s.size())
            i = 0;
    }
    real_time(state, 10800);
}
BENCHMARK(BM_corr_sample);

// The same samples a capture block (1080) at a time, as the programs feed
// them: the ceiling of either program's speed.
void BM_corr_block(benchmark::State &state)
{
    const std::vector<uint8_t> &s = samples();
    corr_setup(&LINK, 10800);
    const size_t block = 1080;
    size_t i = 0;
    for (auto _ : state) {
        corr_block(s.data() + i, static_cast<int>(block));
        i += block;
        if (i + block > s.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations() * block);
    state.counters["xRT"] = benchmark::Counter(static_cast<double>(state.iterations() * block) /
                                                   10800,
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_corr_block);

// The plain model: arg 0 as the programs decide (the magnitude, with the
// DC blocker) at 10800, arg 1 the detector and rate as first designed
// (|s| + |c| at 11025, no blocker).
void BM_model_sample(benchmark::State &state)
{
    const bool first = state.range(0) == 1;
    const int32_t rate = first ? 11025 : 10800;
    const std::vector<uint8_t> &s = samples();
    corr_model_setup(&LINK, rate, first ? CORR_MODEL_ABS : CORR_MODEL_ROOT, !first);
    size_t i = 0;
    for (auto _ : state) {
        corr_model_sample(s[i]);
        if (++i == s.size())
            i = 0;
    }
    real_time(state, rate);
}
BENCHMARK(BM_model_sample)->Arg(0)->Arg(1);

void BM_sym_recovery_1200(benchmark::State &state)
{
    std::mt19937 rng(1);
    std::vector<uint16_t> history(4096);
    for (uint16_t &h : history)
        h = static_cast<uint16_t>(rng());
    size_t i = 0;
    for (auto _ : state) {
        const uint16_t h = history[i];
        const uint8_t ones = static_cast<uint8_t>(std::popcount(static_cast<unsigned>(h & 0x1FF)));
        benchmark::DoNotOptimize(sym_recovery_1200(h, ones, 9));
        if (++i == history.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_sym_recovery_1200);

}  // namespace
