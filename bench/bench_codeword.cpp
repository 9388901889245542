// SPDX-License-Identifier: GPL-2.0-or-later
// Cost of the codeword layer: one bit through the framing machine, and
// the bit-serial frame check of a whole register.
#include <benchmark/benchmark.h>

#include "codeword.h"
#include "mpt1327.h"

namespace {

// A control channel's bit stream: slots of system and address codewords.
std::vector<uint8_t> slot_bits(int slots)
{
    std::vector<uint8_t> bits;
    for (int s = 0; s < slots; s++) {
        for (uint64_t cw : {codeword_system(0x19A9, MPT1327_SYNC),
                            codeword_message(0x2A, static_cast<unsigned>(s) & 0x1FFF, 0, 0, 0, 0)}) {
            const std::array<uint8_t, 64> b = codeword_bits(cw);
            bits.insert(bits.end(), b.begin(), b.end());
        }
    }
    return bits;
}

void BM_mpt1327_per_bit(benchmark::State &state)
{
    const std::vector<uint8_t> bits = slot_bits(64);
    size_t i = 0;
    for (auto _ : state) {
        mpt1327(bits[i], &mpt1327_state);
        if (++i == bits.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_mpt1327_per_bit);

void BM_mpt1327_fcs(benchmark::State &state)
{
    mpt1327_reg reg;
    codeword_to_reg(codeword_gtc(1, 2, 3, 4, false), &reg);
    for (auto _ : state) {
        benchmark::DoNotOptimize(reg);
        benchmark::DoNotOptimize(mpt1327_fcs(&reg));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_mpt1327_fcs);

}  // namespace
