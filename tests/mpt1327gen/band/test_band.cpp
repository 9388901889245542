// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated band as a receiver of the tests' own makes it out: a
// periodogram finds the carriers where the plan puts them (moved as the
// crystal error says), and a plain FM receiver (mix, low-pass, quadrature
// discriminator, 10 800 samples/s, 8-bit) feeds the decoder: the control
// channel gives the scenario's codewords exactly, a call's carrier its
// test tone and its clear downs, the unrelated carrier no codeword.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "band_run.h"
#include "band_tcp.h"
#include "codeword.h"
#include "corr.h"
#include "fft.h"
#include "listen.h"
#include "loopback.h"
#include "mpt1327_fields.h"
#include "scenario.h"
#include "scenario_text.h"
#include "text.h"
#include "wavout.h"

namespace {

std::vector<uint64_t> heardAddr;
std::vector<uint16_t> heardSync;

}  // namespace

void mpt1327_setup() {}

void on_system_codeword(uint16_t)
{
    heardSync.push_back(mpt1327_state.w[3]);
}

void on_address_codeword(const mpt1327_reg *reg)
{
    heardAddr.push_back(codeword_of_reg(reg));
}

namespace {

using iq_t = std::vector<std::complex<double>>;
constexpr double PI = 3.14159265358979323846;
constexpr int RATE = 259200;  // 6 x 43200: the receiver's first rate, then 4 x 10800
constexpr int64_t CENTER = 229050000;

struct band_case {
    band_format format = BAND_CU8;
    double ppm = 0;
    double snr = 30;
    int64_t speechHz = 229150000;
    const char *profile = nullptr;
    int64_t center = CENTER;
};

// The band of a case as the generator's command line makes it.
band_run_params params_of(const band_case &c)
{
    modulator_params mod = modulator_defaults();
    mod.rate = BAND_AUDIO_RATE;
    mod.noise = false;
    return {{mod, 64, 0.2, c.profile, false, true},
            {c.center, RATE, c.ppm, true, c.snr, 7},
            c.speechHz != 0,
            c.speechHz,
            c.format};
}

// The I/Q of the scenario in the case's format, read back as complex values.
iq_t make_band(const std::string &scenario, const band_case &c)
{
    FILE *in = fmemopen(const_cast<char *>(scenario.data()), scenario.size(), "r");
    scenario_reader r;
    scenario_open(&r, in);
    const band_run_params p = params_of(c);
    char *buf = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buf, &size);
    scenario_error err;
    EXPECT_EQ(band_run(&p, &r, out, &err), 0) << err.text;
    std::fclose(out);
    std::fclose(in);
    iq_t iq;
    const auto *b = reinterpret_cast<const uint8_t *>(buf);
    for (size_t k = 0; k + 2 * (band_format_bytes(c.format) / 2) <= size;
         k += band_format_bytes(c.format)) {
        double v[2];
        for (int h = 0; h < 2; h++) {
            const uint8_t *s = b + k + h * band_format_bytes(c.format) / 2;
            if (c.format == BAND_CU8) {
                v[h] = (s[0] - 127.5) / 127.5;
            } else if (c.format == BAND_CS16) {
                v[h] = static_cast<int16_t>(s[0] | s[1] << 8) / 32767.0;
            } else {
                const uint32_t u = s[0] | s[1] << 8 | s[2] << 16 | static_cast<uint32_t>(s[3]) << 24;
                float f;
                std::memcpy(&f, &u, sizeof f);
                v[h] = f;
            }
        }
        iq.emplace_back(v[0], v[1]);
    }
    std::free(buf);
    return iq;
}

// Where the band shows a carrier at hz, as documented for the crystal error.
double shown_hz(double hz, const band_case &c)
{
    const double s = 1 + c.ppm * 1e-6;
    return (hz - c.center * s) / s;
}

// A plain FM receiver tuned offset hertz from the centre: the mix, a
// Blackman-windowed low-pass of 5.5 kHz evaluated at 43 200/s, the
// quadrature discriminator (full scale at the band's deviation), the mean
// of 4 to 10 800/s.
std::vector<double> receive(const iq_t &iq, double offset)
{
    constexpr int TAPS = 255, DECIM = RATE / 43200;
    std::vector<double> h(TAPS);
    double sum = 0;
    for (int k = 0; k < TAPS; k++) {
        const double m = k - (TAPS - 1) / 2.0;
        const double x = 2 * 5500.0 / RATE;
        const double sinc = m == 0 ? x : std::sin(PI * x * m) / (PI * m);
        const double w = 0.42 - 0.5 * std::cos(2 * PI * k / (TAPS - 1)) +
                         0.08 * std::cos(4 * PI * k / (TAPS - 1));
        h[k] = sinc * w;
        sum += h[k];
    }
    iq_t mixed(iq.size());
    for (size_t n = 0; n < iq.size(); n++)
        mixed[n] = iq[n] * std::polar(1.0, -2 * PI * offset * static_cast<double>(n) / RATE);
    std::vector<double> audio;
    std::complex<double> prev = 0;
    double acc = 0;
    int in4 = 0;
    for (size_t n = TAPS; n < mixed.size(); n += DECIM) {
        std::complex<double> y = 0;
        for (int k = 0; k < TAPS; k++)
            y += h[k] / sum * mixed[n - k];
        acc += std::arg(y * std::conj(prev)) * 43200 / (2 * PI) / BAND_DEVIATION_HZ;
        prev = y;
        if (++in4 == 4) {
            audio.push_back(acc / 4);
            acc = 0;
            in4 = 0;
        }
    }
    return audio;
}

// Decodes the sound at 10 800/s, quantised to 8 bits, into heardAddr and heardSync.
void decode(const std::vector<double> &audio)
{
    heardAddr.clear();
    heardSync.clear();
    mpt1327_state = {};
    const fsk_params link = CORR_MPT1327_LINK;
    ASSERT_EQ(corr_setup(&link, 10800), 0);
    std::vector<uint8_t> bytes;
    for (double x : audio)
        bytes.push_back(static_cast<uint8_t>(wavout_quantise(x, 8)));
    corr_block(bytes.data(), static_cast<int>(bytes.size()));
}

// The address codewords of the scenario's slots, as sent.
std::vector<uint64_t> sent_addresses(const std::string &scenario)
{
    std::vector<scenario_event> events;
    scenario_error err;
    EXPECT_EQ(scenario_text_parse(scenario, &events, &err), 0) << err.text;
    std::vector<uint64_t> a;
    for (const scenario_event &e : events)
        if (e.kind == SCENARIO_SLOT)
            a.push_back(e.addr);
    return a;
}

// Power of the tone hz in audio at 10 800/s (Goertzel), per sample.
double tone_power(const std::vector<double> &audio, double hz)
{
    const double c = 2 * std::cos(2 * PI * hz / 10800);
    double s1 = 0, s2 = 0;
    for (double x : audio) {
        const double s = x + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return (s1 * s1 + s2 * s2 - c * s1 * s2) / static_cast<double>(audio.size());
}

// Averaged periodogram of 4096 bins, Hann window, bin 0 at -RATE/2.
std::vector<double> spectrum(const iq_t &iq)
{
    constexpr size_t N = 4096;
    std::vector<double> p(N, 0.0);
    for (size_t at = 0; at + N <= iq.size(); at += N) {
        iq_t x(N);
        for (size_t k = 0; k < N; k++)
            x[k] = iq[at + k] * (0.5 - 0.5 * std::cos(2 * PI * k / N)) *
                   (k % 2 ? -1.0 : 1.0);  // bin 0 at -RATE/2
        fft_radix2(x.data(), static_cast<int>(N));
        for (size_t k = 0; k < N; k++)
            p[k] += std::norm(x[k]);
    }
    return p;
}

// Power in [hz - 6250, hz + 6250] of the spectrum and its centre of mass.
struct carrier_seen {
    double power, centre;
};

carrier_seen look(const std::vector<double> &p, double hz)
{
    const double bin = static_cast<double>(RATE) / static_cast<double>(p.size());
    double power = 0, moment = 0;
    for (size_t k = 0; k < p.size(); k++) {
        const double f = static_cast<double>(k) * bin - RATE / 2.0;
        if (std::fabs(f - hz) <= 6250) {
            power += p[k];
            moment += p[k] * f;
        }
    }
    return {power, moment / power};
}

const std::string CALLS = "sys 0x0509\nrepeat 5 aloha\n"
                          "gtc voice pfix=32 ident1=1305 ident2=1201 chan=3 for=1\n"
                          "repeat 3 aloha\n"
                          "gtc voice pfix=32 ident1=1306 ident2=1202 chan=9 for=1\n"
                          "repeat 12 aloha\ncleardown chan=9\nrepeat 3 aloha\n";
// The default plan: channel n at 229 MHz + n x 12.5 kHz.
constexpr double CC_HZ = 229000000, CHAN3_HZ = 229037500, CHAN9_HZ = 229112500;

TEST(Band, ControlChannelDecodesExactly)
{
    // The control channel, received from the band in every format, at
    // crystal errors either way and with noise, gives the decoder every
    // codeword the scenario sent and no other.
    const struct { const char *name; band_case c; } cases[] = {
        {"cu8", {BAND_CU8, 0, 30}},
        {"cs16 at +60 ppm", {BAND_CS16, 60, 30}},
        {"cf32 at -60 ppm, 15 dB", {BAND_CF32, -60, 15}},
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(t.name);
        const iq_t iq = make_band(CALLS, t.c);
        decode(receive(iq, shown_hz(CC_HZ, t.c)));
        EXPECT_EQ(heardAddr, sent_addresses(CALLS));
        for (uint16_t s : heardSync)
            EXPECT_EQ(s, MPT1327_SYNC);
    }
}

TEST(Band, CarriersWhereThePlanPutsThem)
{
    // In the spectrum, the control channel, both calls and the unrelated
    // carrier stand where the profile's plan puts them, shown lower by the
    // crystal error's ppm (higher for a negative one); an idle channel of
    // the plan holds only noise.
    temp_dir dir;
    dir.write("p.ini", "[0x0509]\nBASE=1690000\nOFFSET=1\nSTEP=125\nCC=1691250\n");
    const std::string profile = dir.path + "/p.ini";
    // Channel n at 169 MHz + (n - 1) x 12.5 kHz.
    const double cc = 169125000, chan3 = 169025000, chan9 = 169100000, idle = 169175000,
                 speech = 169200000;
    for (double ppm : {0.0, 50.0, -50.0}) {
        SCOPED_TRACE(ppm);
        band_case c;
        c.ppm = ppm;
        c.profile = profile.c_str();
        c.center = 169100000;
        c.speechHz = static_cast<int64_t>(speech);
        const std::vector<double> p = spectrum(make_band(CALLS, c));
        const carrier_seen ccSeen = look(p, shown_hz(cc, c));
        for (double hz : {cc, chan3, chan9, speech}) {
            SCOPED_TRACE(hz);
            const carrier_seen s = look(p, shown_hz(hz, c));
            EXPECT_NEAR(s.centre, shown_hz(hz, c), 300);
            EXPECT_GT(s.power, ccSeen.power / 10);
        }
        EXPECT_LT(look(p, shown_hz(idle, c)).power, ccSeen.power / 300);
        if (ppm != 0) {  // 8.45 kHz away from where the carriers are
            EXPECT_LT(look(p, cc - c.center).power, ccSeen.power / 3);
        }
    }
}

TEST(Band, EachCallCarriesItsTone)
{
    // On each call's traffic channel: its own test tone (400 Hz for the
    // first call, 500 Hz for the second), its signalling under the
    // inverted sync and the clear downs that end it, naming the control
    // channel (channel 0 of the default plan).
    const band_case c;
    const iq_t iq = make_band(CALLS, c);
    const struct { double hz, tone, other; unsigned chan; } calls[] = {
        {CHAN3_HZ, 400, 500, 3},
        {CHAN9_HZ, 500, 400, 9},
    };
    for (const auto &k : calls) {
        SCOPED_TRACE(k.chan);
        const std::vector<double> audio = receive(iq, shown_hz(k.hz, c));
        EXPECT_GT(tone_power(audio, k.tone), 100 * tone_power(audio, k.other));
        EXPECT_GT(tone_power(audio, k.tone), 0.01);
        decode(audio);
        int clears = 0;
        for (uint64_t a : heardAddr)
            clears += a == codeword_cleardown(k.chan, 0);
        EXPECT_EQ(clears, RIGSIM_CLEARDOWNS);
        ASSERT_FALSE(heardSync.empty());
        for (uint16_t s : heardSync)
            EXPECT_EQ(s, MPT1327_SYNC_INV);
    }
}

TEST(Band, UnrelatedCarrierIsNoControlChannel)
{
    // The unrelated carrier's speech-like sound is strong, but no sync
    // word is in it: nothing decodes.
    const band_case c;
    const std::vector<double> audio = receive(make_band(CALLS, c), shown_hz(229150000, c));
    double power = 0;
    for (double x : audio)
        power += x * x;
    EXPECT_GT(power / static_cast<double>(audio.size()), 0.01);
    decode(audio);
    EXPECT_TRUE(heardAddr.empty());
    EXPECT_TRUE(heardSync.empty());
}

// The I/Q of n bytes of cu8 from the socket (fewer when it closes).
iq_t read_cu8(int fd, size_t n)
{
    std::string b;
    char buf[65536];
    while (b.size() < n) {
        const ssize_t k = recv(fd, buf, std::min(sizeof buf, n - b.size()), 0);
        if (k <= 0)
            break;
        b.append(buf, static_cast<size_t>(k));
    }
    iq_t iq;
    for (size_t k = 0; k + 1 < b.size(); k += 2)
        iq.emplace_back((static_cast<uint8_t>(b[k]) - 127.5) / 127.5,
                        (static_cast<uint8_t>(b[k + 1]) - 127.5) / 127.5);
    return iq;
}

// The aloha numbers (param=) of the address codewords heard.
std::vector<unsigned> params_heard()
{
    std::vector<unsigned> v;
    for (uint64_t cw : heardAddr)
        v.push_back(static_cast<unsigned>(cw >> 16) & 0x3FFFF);
    return v;
}

TEST(Band, RtlTcpServerRetunes)
{
    // An rtl_tcp client reads the header and then the band in real time;
    // the control channel decodes where the centre puts it, and after a
    // frequency command 40 kHz up it decodes 40 kHz lower in the window,
    // and no more where it was: the window has moved.
    std::string scenario = "sys 0x0509\n";
    for (unsigned i = 1; i <= 30; i++)
        scenario += "aloha param=" + std::to_string(i) + "\n";
    FILE *in = fmemopen(const_cast<char *>(scenario.data()), scenario.size(), "r");
    scenario_reader r;
    scenario_open(&r, in);
    band_case c;
    c.speechHz = 0;  // none
    const band_run_params p = params_of(c);
    int port;
    const int lfd = gen_listen(0, 0, &port);
    ASSERT_GE(lfd, 0);
    int served = -2;
    scenario_error err;
    std::thread server([&] { served = band_tcp_serve(lfd, &p, &r, &err); });
    const int fd = loopback_connect(port);
    ASSERT_GE(fd, 0);
    char header[12];
    ASSERT_EQ(recv(fd, header, sizeof header, MSG_WAITALL), 12);
    EXPECT_EQ(std::string(header, 12), std::string("RTL0\0\0\0\x05\0\0\0\x1d", 12));

    const iq_t before = read_cu8(fd, 2 * RATE);  // 1 s
    const uint8_t tune[5] = {0x01, static_cast<uint8_t>((CENTER + 40000) >> 24),
                             static_cast<uint8_t>((CENTER + 40000) >> 16),
                             static_cast<uint8_t>((CENTER + 40000) >> 8),
                             static_cast<uint8_t>(CENTER + 40000)};
    ASSERT_EQ(send(fd, tune, sizeof tune, 0), 5);
    read_cu8(fd, RATE);  // 0.5 s for the command to take
    const iq_t after = read_cu8(fd, SIZE_MAX);
    close(fd);
    server.join();
    close(lfd);
    std::fclose(in);
    EXPECT_EQ(served, 0);

    decode(receive(before, CC_HZ - CENTER));
    std::vector<unsigned> v = params_heard();
    ASSERT_GE(v.size(), 6u);
    for (size_t k = 0; k < v.size(); k++)
        EXPECT_EQ(v[k], k + 1);
    decode(receive(after, CC_HZ - CENTER - 40000));
    v = params_heard();
    ASSERT_GE(v.size(), 10u);
    EXPECT_EQ(v.back(), 30u);
    for (size_t k = 1; k < v.size(); k++)
        EXPECT_EQ(v[k], v[k - 1] + 1);
    decode(receive(after, CC_HZ - CENTER));
    EXPECT_TRUE(heardAddr.empty());
}

}  // namespace
