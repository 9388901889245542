// Modulated test signals.
#include "modulated.h"

#include "codeword.h"
#include "modulator.h"
#include "wavout.h"

namespace {

void alternate(std::vector<uint8_t> *bits, int n)
{
    for (int i = 0; i < n; i++)
        bits->push_back(static_cast<uint8_t>(i % 2 == 0));
}

}  // namespace

std::vector<uint8_t> signal_samples(const std::vector<uint64_t> &codewords, double phaseDeg,
                                    double ebn0)
{
    std::vector<uint8_t> bits;
    alternate(&bits, 64);
    for (uint64_t cw : codewords) {
        const std::array<uint8_t, 64> b = codeword_bits(cw);
        bits.insert(bits.end(), b.begin(), b.end());
    }
    alternate(&bits, 32);

    modulator_params p = modulator_defaults();
    p.phaseDeg = phaseDeg;
    p.noise = ebn0 > 0;
    p.ebn0Db = ebn0;
    modulator_state st;
    modulator_init(&st, &p);
    std::vector<double> x;
    modulator_bits(&st, bits.data(), bits.size(), &x);
    std::vector<uint8_t> samples;
    for (double v : x)
        samples.push_back(static_cast<uint8_t>(wavout_quantise(v, 8)));
    return samples;
}
