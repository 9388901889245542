// SPDX-License-Identifier: GPL-2.0-or-later
// The FFSK modulator: the bits it sends, its continuous phase, tone
// frequencies and lengths under offset and clock error, the noise level
// against the Eb/N0 asked for, de-emphasis, level, DC offset, clipping,
// FM at RF through a mistuned flat discriminator, and repeatability for a
// seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "modulator.h"
#include "reference.h"

namespace {

modulator_params clean(int rate)
{
    modulator_params p = modulator_defaults();
    p.rate = rate;
    p.noise = false;
    return p;
}

std::vector<uint8_t> random_bits(size_t n, unsigned seed)
{
    std::mt19937 g(seed);
    std::vector<uint8_t> bits(n);
    for (auto &b : bits)
        b = static_cast<uint8_t>(g() & 1);
    return bits;
}

std::vector<double> modulate(const modulator_params &p, const std::vector<uint8_t> &bits)
{
    modulator_state st;
    modulator_init(&st, &p);
    std::vector<double> out;
    modulator_bits(&st, bits.data(), bits.size(), &out);
    return out;
}

// Frequency of a clean steady tone from its first and last upward zero
// crossings, each placed by linear interpolation.
double measured_hz(const std::vector<double> &x, int rate)
{
    double first = -1, last = -1;
    int cycles = -1;
    for (size_t k = 1; k < x.size(); k++)
        if (x[k - 1] < 0 && x[k] >= 0) {
            last = static_cast<double>(k - 1) + x[k - 1] / (x[k - 1] - x[k]);
            if (first < 0)
                first = last;
            cycles++;
        }
    return cycles * static_cast<double>(rate) / (last - first);
}

TEST(Modulator, IdealReceiverRecoversEveryBitAtAnyStartPhase)
{
    std::vector<uint8_t> bits = random_bits(600, 7);
    const uint8_t edges[] = {1, 1, 1, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0};
    bits.insert(bits.end(), std::begin(edges), std::end(edges));
    for (double phase : {0.0, 37.0, 90.0, 180.0, 299.5, -45.0}) {
        SCOPED_TRACE(phase);
        modulator_params p = clean(10800);
        p.phaseDeg = phase;
        const std::vector<double> x = modulate(p, bits);
        ASSERT_EQ(x.size(), 9 * bits.size());
        std::vector<uint8_t> got;
        const double margin = reference_bits(x, 0, bits.size(), 9, 10800, &got);
        EXPECT_EQ(got, bits);
        EXPECT_GT(margin, 1.5);
    }
}

TEST(Modulator, StartPhaseIsTheCarrierPhaseOfTheFirstSample)
{
    for (double phase : {0.0, 60.0, 180.0, 270.0}) {
        modulator_params p = clean(48000);
        p.phaseDeg = phase;
        const std::vector<double> x = modulate(p, {1});
        EXPECT_NEAR(x[0], p.level * std::cos(phase * std::numbers::pi / 180), 1e-12) << phase;
    }
}

// Between two samples a tone of peak L and frequency f moves by at most
// L 2 pi f / rate; a jump of phase anywhere, inside a call or between calls,
// shows as a larger step.
TEST(Modulator, PhaseIsContinuousAcrossBitsAndCalls)
{
    const int rate = 192000;
    const std::vector<uint8_t> bits = random_bits(3000, 11);
    for (double offset : {0.0, -200.0, 317.0}) {
        for (double phase : {0.0, 123.0}) {
            SCOPED_TRACE(offset);
            modulator_params p = clean(rate);
            p.toneOffset = offset;
            p.phaseDeg = phase;
            modulator_state st;
            modulator_init(&st, &p);
            std::vector<double> x;
            for (size_t at = 0, n = 1; at < bits.size(); at += n, n = n % 97 + 13)
                modulator_bits(&st, bits.data() + at, std::min(n, bits.size() - at), &x);
            const double bound = p.level * 2 * std::numbers::pi * (1800 + offset) / rate;
            double worst = 0;
            for (size_t k = 1; k < x.size(); k++)
                worst = std::max(worst, std::fabs(x[k] - x[k - 1]));
            EXPECT_LE(worst, bound * (1 + 1e-9));
            EXPECT_GT(worst, bound * 0.9);  // the 1800 Hz tone is there
        }
    }
}

TEST(Modulator, ToneOffsetAndClockErrorChangeFrequencyAndLength)
{
    const int rate = 48000;
    const size_t n = 12000;  // 10 s of signal
    const struct { double offset, ppm; uint8_t bit; double hz; } cases[] = {
        {0, 0, 1, 1200},
        {0, 0, 0, 1800},
        {50, 0, 1, 1250},
        {-75, 0, 0, 1725},
        {0, 1000, 1, 1200 / 1.001},
        {0, -2000, 0, 1800 / 0.998},
        {30, 500, 0, 1830 / 1.0005},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " Hz, " << c.ppm << " ppm, bit "
                                        << int(c.bit));
        modulator_params p = clean(rate);
        p.toneOffset = c.offset;
        p.clockPpm = c.ppm;
        const std::vector<double> x = modulate(p, std::vector<uint8_t>(n, c.bit));
        const double samples = rate * (1 + c.ppm * 1e-6) * 10;
        EXPECT_NEAR(static_cast<double>(x.size()), samples, 1.0);
        EXPECT_NEAR(measured_hz(x, rate), c.hz, 0.01);

        modulator_state st, counter;
        modulator_init(&st, &p);
        modulator_init(&counter, &p);
        std::vector<double> quiet;
        EXPECT_NEAR(static_cast<double>(modulator_silence(&st, 2.5, &quiet)), samples / 4, 1.0);
        EXPECT_EQ(modulator_silence(&counter, 2.5, nullptr), quiet.size());
    }
}

// The noise is the difference between a noisy and a clean run. Its measured
// Eb/N0, (mean signal power) (samples per bit) / (2 variance), must match
// the Eb/N0 asked for, and its samples must be independent.
TEST(Modulator, NoiseMatchesTheEbN0AskedFor)
{
    const struct { int rate; double db, level; } cases[] = {
        {10800, 10, 0.5}, {48000, 3, 0.25}, {11025, 20, 1.0}, {22050, -2, 0.1},
    };
    const std::vector<uint8_t> bits = random_bits(24000, 3);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.db);
        modulator_params p = clean(c.rate);
        p.level = c.level;
        p.clip = 1e300;  // nothing limited, even at the lowest Eb/N0
        const std::vector<double> s = modulate(p, bits);
        p.noise = true;
        p.ebn0Db = c.db;
        const std::vector<double> y = modulate(p, bits);
        ASSERT_EQ(s.size(), y.size());
        double power = 0, mean = 0, var = 0;
        std::vector<double> w(s.size());
        for (size_t k = 0; k < s.size(); k++) {
            w[k] = y[k] - s[k];
            power += s[k] * s[k];
            mean += w[k];
        }
        power /= s.size();
        mean /= s.size();
        for (double v : w)
            var += (v - mean) * (v - mean);
        var /= w.size();
        const double ebn0 = power * (c.rate / 1200.0) / (2 * var);
        EXPECT_NEAR(10 * std::log10(ebn0), c.db, 0.05);
        EXPECT_NEAR(mean, 0, 5 * std::sqrt(var / w.size()));
        for (size_t lag = 1; lag <= 3; lag++) {
            double r = 0;
            for (size_t k = lag; k < w.size(); k++)
                r += (w[k] - mean) * (w[k - lag] - mean);
            EXPECT_LT(std::fabs(r / (var * w.size())), 0.012) << "lag " << lag;
        }
    }
}

TEST(Modulator, SameSeedSameOutputOtherSeedOther)
{
    const std::vector<uint8_t> bits = random_bits(500, 5);
    modulator_params p = modulator_defaults();
    p.ebn0Db = 8;
    const std::vector<double> a = modulate(p, bits);
    EXPECT_EQ(modulate(p, bits), a);
    p.seed = 2;
    const std::vector<double> b = modulate(p, bits);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_NE(a, b);
}

// Steady-state amplitude of a long tone of one bit value.
double amplitude(const modulator_params &p, uint8_t bit)
{
    const std::vector<double> x = modulate(p, std::vector<uint8_t>(2400, bit));
    double peak = 0;
    for (size_t k = x.size() / 2; k < x.size(); k++)
        peak = std::max(peak, std::fabs(x[k]));
    return peak;
}

// The de-emphasis response is that of a first-order low-pass with the time
// constant given, normalised to unit gain at 1500 Hz.
TEST(Modulator, DeEmphasisTiltsTheTonesAsAFirstOrderLowPass)
{
    for (int us : {750, 530}) {
        SCOPED_TRACE(us);
        const double tau = us * 1e-6;
        auto analog = [tau](double hz) {
            const double w = 2 * std::numbers::pi * hz * tau, w0 = 2 * std::numbers::pi * 1500 * tau;
            return std::sqrt((1 + w0 * w0) / (1 + w * w));
        };
        modulator_params p = clean(96000);
        p.deemphUs = us;
        EXPECT_NEAR(amplitude(p, 1) / p.level, analog(1200), 0.01);
        EXPECT_NEAR(amplitude(p, 0) / p.level, analog(1800), 0.01);
        p.toneOffset = 300;  // the 1 bit's tone at 1500 Hz
        EXPECT_NEAR(amplitude(p, 1) / p.level, 1.0, 0.01);
    }
}

TEST(Modulator, LevelDcOffsetAndClipping)
{
    const struct { double level, dc, clip, max, min, mean; } cases[] = {
        {0.5, 0, 1, 0.5, -0.5, 0},
        {0.5, 0.2, 1, 0.7, -0.3, 0.2},
        {0.8, 0, 0.3, 0.3, -0.3, 0},
        {1.5, 0, 1, 1, -1, 0},
        {0.6, -0.5, 1, 0.1, -1, NAN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.dc << " " << c.clip);
        modulator_params p = clean(48000);  // 40 samples a cycle of 1200 Hz: peaks sampled
        p.level = c.level;
        p.dc = c.dc;
        p.clip = c.clip;
        const std::vector<double> x = modulate(p, std::vector<uint8_t>(1200, 1));
        EXPECT_NEAR(*std::max_element(x.begin(), x.end()), c.max, 1e-9);
        EXPECT_NEAR(*std::min_element(x.begin(), x.end()), c.min, 1e-9);
        double mean = 0;
        for (double v : x)
            mean += v;
        if (!std::isnan(c.mean)) {
            EXPECT_NEAR(mean / x.size(), c.mean, 1e-9);
        }
    }
}

TEST(Modulator, SilenceCarriesOnlyDcAndNoise)
{
    modulator_params p = clean(10800);
    p.dc = 0.125;
    modulator_state st;
    modulator_init(&st, &p);
    std::vector<double> x;
    EXPECT_EQ(modulator_silence(&st, 0.5, &x), 5400u);
    for (double v : x)
        ASSERT_EQ(v, 0.125);
    p.noise = true;
    p.ebn0Db = 10;
    modulator_init(&st, &p);
    x.clear();
    modulator_silence(&st, 0.5, &x);
    double var = 0;
    for (double v : x)
        var += (v - 0.125) * (v - 0.125);
    const double sigma = modulator_noise_sigma(p.level, p.rate, p.ebn0Db);
    EXPECT_NEAR(var / x.size(), sigma * sigma, 0.1 * sigma * sigma);
}

// Mean, and the peak of a sine of the same power about it, of the second
// half of x.
std::pair<double, double> mean_and_peak(const std::vector<double> &x)
{
    const size_t from = x.size() / 2, n = x.size() - from;
    double mean = 0, var = 0;
    for (size_t k = from; k < x.size(); k++)
        mean += x[k] / n;
    for (size_t k = from; k < x.size(); k++)
        var += (x[k] - mean) * (x[k] - mean) / n;
    return {mean, std::sqrt(2 * var)};
}

TEST(Modulator, FmThroughAMistunedFlatDiscriminator)
{
    // At a high carrier-to-noise ratio the receiver gives the tone back at
    // its level and frequency, with a DC of level * mistuning / 1500 Hz.
    const struct { int rate; double mistune; } cases[] = {
        {10800, 0}, {10800, 1000}, {48000, -2000}, {8000, 500},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << "/s, " << c.mistune << " Hz off");
        modulator_params p = clean(c.rate);
        p.level = 0.3;
        p.fm = true;
        p.fmCnrDb = 60;
        p.fmMistuneHz = c.mistune;
        std::vector<double> x = modulate(p, std::vector<uint8_t>(2400, 1));
        const auto [mean, peak] = mean_and_peak(x);
        EXPECT_NEAR(mean, 0.3 * c.mistune / 1500, 0.003);
        EXPECT_NEAR(peak, 0.3, 0.006);
        for (double &v : x)
            v -= mean;
        EXPECT_NEAR(measured_hz(std::vector<double>(x.begin() + c.rate / 2, x.end()), c.rate), 1200,
                    1);
    }
}

TEST(Modulator, FmNoiseGrowsAsTheCarrierWeakensAndFillsTheSilence)
{
    // The noise power of the receiver's output in its second half (past
    // the key-up), from two runs that differ only in their seed, carrier
    // keyed (0 bits) or not (silence).
    auto noise_power = [](double cnr, bool keyed) {
        std::vector<double> x[2];
        for (int run = 0; run < 2; run++) {
            modulator_params p = clean(10800);
            p.fm = true;
            p.fmCnrDb = cnr;
            p.seed = 1 + run;
            modulator_state st;
            modulator_init(&st, &p);
            const std::vector<uint8_t> zeros(1200, 0);
            if (keyed)
                modulator_bits(&st, zeros.data(), zeros.size(), &x[run]);
            else
                modulator_silence(&st, 1.0, &x[run]);
        }
        const size_t from = x[0].size() / 2;
        double e = 0;
        for (size_t k = from; k < x[0].size(); k++)
            e += (x[0][k] - x[1][k]) * (x[0][k] - x[1][k]) / 2;
        return e / static_cast<double>(x[0].size() - from);
    };
    const double at40 = noise_power(40, true), at20 = noise_power(20, true);
    EXPECT_GT(at20, 80 * at40);  // 20 dB less carrier: 100 times the noise
    EXPECT_LT(at20, 125 * at40);
    EXPECT_GT(noise_power(30, false), 100 * noise_power(30, true));
}

}  // namespace
