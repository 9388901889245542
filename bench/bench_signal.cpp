// Burst bits from the codeword builder, samples from the signal generator's
// modulator.
#include "bench_signal.h"

#include "codeword.h"
#include "modulator.h"
#include "wavout.h"

uint64_t bench_address(uint32_t i)
{
    const unsigned ident1 = i & 0x1FFF;
    const unsigned pfix = (i >> 13) & 0x7F;
    switch (i % 3) {
    case 0:
        return codeword_message(pfix, ident1, 0, 0, 0, 0);
    case 1:
        return codeword_ack(pfix, ident1, (i * 7) & 0x1FFF, i & 7);
    default:
        return codeword_gtc(pfix, ident1, (i * 5) & 0x1FFF, (i * 3) & 0x3FF, i % 2);
    }
}

void bench_burst_bits(uint32_t first, uint32_t slots, std::vector<uint8_t> *bits)
{
    for (int i = 0; i < 64; i++)
        bits->push_back(static_cast<uint8_t>(i % 2 == 0));
    const uint64_t sys = codeword_system(BENCH_SYSTEM_CODE, MPT1327_SYNC);
    for (uint32_t s = first; s < first + slots; s++) {
        for (uint64_t cw : {sys, bench_address(s)}) {
            const std::array<uint8_t, 64> b = codeword_bits(cw);
            bits->insert(bits->end(), b.begin(), b.end());
        }
    }
}

std::vector<uint8_t> bench_u8(const std::vector<double> &x)
{
    std::vector<uint8_t> out(x.size());
    for (size_t i = 0; i < x.size(); i++)
        out[i] = static_cast<uint8_t>(wavout_quantise(x[i], 8));
    return out;
}

std::vector<uint8_t> bench_burst_samples(uint32_t slots, double ebn0)
{
    std::vector<uint8_t> bits;
    bench_burst_bits(0, slots, &bits);
    modulator_params p = modulator_defaults();
    p.ebn0Db = ebn0;
    modulator_state st;
    modulator_init(&st, &p);
    std::vector<double> x;
    modulator_bits(&st, bits.data(), bits.size(), &x);
    return bench_u8(x);
}
