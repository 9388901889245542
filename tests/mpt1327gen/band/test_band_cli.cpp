// SPDX-License-Identifier: GPL-2.0-or-later
// The band through the real generator: each I/Q format written and read
// back against the float one (SigMF's description parsed as JSON),
// standard output, the note for a channel outside the span, and the
// command lines refused.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "child.h"
#include "text.h"

namespace {

const std::string SCENARIO = "sys 0x0509\nrepeat 3 aloha\n"
                             "gtc voice pfix=32 ident1=1305 ident2=1201 chan=3 for=0.5\n"
                             "repeat 3 aloha\n";
const std::vector<std::string> BAND = {"--iq-rate", "240000", "--center", "229050000",
                                       "--seed", "5"};

// Runs the generator with args and the scenario on standard input, in dir.
child_result run(const std::vector<std::string> &args, const temp_dir &dir)
{
    child_spec s;
    s.argv = {GENERATOR_BIN};
    s.argv.insert(s.argv.end(), args.begin(), args.end());
    s.argv.push_back("-");
    s.in = CHILD_PIPE;
    s.input = SCENARIO;
    s.dir = dir.path;
    s.errFile = dir.path + "/err.txt";
    return child_run(&s);
}

// The I/Q values of a file in a format, I and Q interleaved.
std::vector<double> values(const std::string &bytes, const std::string &format)
{
    std::vector<double> v;
    const auto *b = reinterpret_cast<const uint8_t *>(bytes.data());
    if (format == "cu8") {
        for (size_t k = 0; k < bytes.size(); k++)
            v.push_back((b[k] - 127.5) / 127.5);
    } else if (format == "cs16") {
        for (size_t k = 0; k + 1 < bytes.size(); k += 2)
            v.push_back(static_cast<int16_t>(b[k] | b[k + 1] << 8) / 32767.0);
    } else {
        for (size_t k = 0; k + 3 < bytes.size(); k += 4) {
            const uint32_t u = b[k] | b[k + 1] << 8 | b[k + 2] << 16 |
                               static_cast<uint32_t>(b[k + 3]) << 24;
            float f;
            std::memcpy(&f, &u, sizeof f);
            v.push_back(f);
        }
    }
    return v;
}

// A small JSON reader: every scalar of the text under its path
// ("global.core:datatype", "captures.0.core:frequency"), strings without
// their quotes; false when the text is not JSON.
struct json_reader {
    const std::string &t;
    size_t at = 0;
    std::map<std::string, std::string> out;

    void blank()
    {
        while (at < t.size() && std::isspace(static_cast<unsigned char>(t[at])))
            at++;
    }
    bool string(std::string *s)
    {
        if (t[at] != '"')
            return false;
        const size_t end = t.find('"', at + 1);
        if (end == std::string::npos)
            return false;
        *s = t.substr(at + 1, end - at - 1);
        at = end + 1;
        return true;
    }
    bool value(const std::string &path)
    {
        blank();
        if (at >= t.size())
            return false;
        const char open = t[at];
        if (open == '{' || open == '[') {
            const char close = open == '{' ? '}' : ']';
            at++;
            blank();
            for (int n = 0; at < t.size() && t[at] != close; n++) {
                std::string key = std::to_string(n);
                if (open == '{') {
                    blank();
                    if (!string(&key))
                        return false;
                    blank();
                    if (t[at++] != ':')
                        return false;
                }
                if (!value(path.empty() ? key : path + "." + key))
                    return false;
                blank();
                if (t[at] == ',')
                    at++;
                else if (t[at] != close)
                    return false;
                blank();
            }
            return t[at++] == close;
        }
        std::string s;
        if (open == '"') {
            if (!string(&s))
                return false;
        } else {
            while (at < t.size() && (std::isalnum(static_cast<unsigned char>(t[at])) ||
                                     std::strchr("+-.", t[at])))
                s += t[at++];
            if (s.empty())
                return false;
        }
        out[path] = s;
        return true;
    }
};

TEST(BandCommandLine, EachFormatReadsBack)
{
    // Every format holds the same I/Q as the float one, to its
    // quantisation; SigMF's data is the float file itself and its
    // description names the format, rate and centre, whether FILE names
    // the base or the data file; '-' writes to standard output.
    temp_dir dir;
    auto with = [](std::vector<std::string> a) {
        a.insert(a.end(), BAND.begin(), BAND.end());
        return a;
    };
    ASSERT_EQ(run(with({"--iq", "ref.cf32", "--iq-format", "cf32"}), dir).status, 0);
    const std::string ref = slurp(dir.path + "/ref.cf32");
    const std::vector<double> want = values(ref, "cf32");
    // At 240000/s, the scenario and its tail last some 1.9 s.
    EXPECT_GT(want.size(), 2u * 240000);
    const struct { const char *format, *file, *data; double tolerance; } cases[] = {
        {"cu8", "b.cu8", "b.cu8", 0.5 / 127.5},
        {"cs16", "b.cs16", "b.cs16", 0.5 / 32767},
        {"sigmf", "rec", "rec.sigmf-data", 0},
        {"sigmf", "two.sigmf-data", "two.sigmf-data", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const child_result r = run(with({"--iq", c.file, "--iq-format", c.format}), dir);
        ASSERT_EQ(r.status, 0) << slurp(dir.path + "/err.txt");
        const std::string bytes = slurp(dir.path + "/" + c.data);
        const std::vector<double> got =
            values(bytes, std::strcmp(c.format, "sigmf") == 0 ? "cf32" : c.format);
        ASSERT_EQ(got.size(), want.size());
        double worst = 0;
        for (size_t k = 0; k < got.size(); k++)
            worst = std::max(worst, std::fabs(got[k] - std::clamp(want[k], -1.0, 1.0)));
        EXPECT_LE(worst, c.tolerance * 1.001);
        if (std::strcmp(c.format, "sigmf") != 0)
            continue;
        EXPECT_EQ(bytes, ref);
        const std::string base(c.data, std::strlen(c.data) - std::strlen(".sigmf-data"));
        const std::string meta = slurp(dir.path + "/" + base + ".sigmf-meta");
        json_reader j{meta, 0, {}};
        ASSERT_TRUE(j.value("")) << meta;
        j.blank();
        EXPECT_EQ(j.at, meta.size());
        EXPECT_EQ(j.out["global.core:datatype"], "cf32_le");
        EXPECT_EQ(j.out["global.core:sample_rate"], "240000");
        EXPECT_EQ(j.out["global.core:version"], "1.0.0");
        EXPECT_EQ(j.out["captures.0.core:sample_start"], "0");
        EXPECT_EQ(j.out["captures.0.core:frequency"], "229050000");
    }
    const child_result out = run(with({"--iq", "-"}), dir);
    EXPECT_EQ(out.status, 0);
    run(with({"--iq", "b.cu8"}), dir);
    EXPECT_EQ(out.out, slurp(dir.path + "/b.cu8"));
}

TEST(BandCommandLine, ChannelOutsideTheSpanIsLeftOut)
{
    // A call on a channel beyond the span: said once on standard error,
    // the rest written.
    temp_dir dir;
    const child_result r = run({"--iq", "x.cu8", "--iq-rate", "240000", "--center", "228920000"},
                               dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(slurp(dir.path + "/err.txt"),
              "mpt1327gen: call 1 on 229.037500 MHz is outside the band of 228.800000 to "
              "229.040000 MHz: left out\n");
    EXPECT_GT(slurp(dir.path + "/x.cu8").size(), 2u * 240000);
}

TEST(BandCommandLine, WriteFailureNamesItsCause)
{
    // A full disk: the file and the reason, exit status 1.
    temp_dir dir;
    const child_result r = run({"--iq", "/dev/full", "--center", "229e6"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(slurp(dir.path + "/err.txt"),
              "mpt1327gen: cannot write /dev/full: No space left on device\n");
}

TEST(BandCommandLine, Refused)
{
    // Command lines the band refuses, with what the message says.
    const struct { std::vector<std::string> args; const char *err; } cases[] = {
        {{"--iq", "x"}, "mpt1327gen: --iq needs --center, the receiver's centre frequency\n"},
        {{"--iq", "x", "--center", "229e6", "--iq-rate", "239999"},
         "mpt1327gen: bad value '239999' for --iq-rate: 240000 to 3200000\n"},
        {{"--iq", "x", "--center", "229e6", "--iq-rate", "3200001"},
         "mpt1327gen: bad value '3200001' for --iq-rate: 240000 to 3200000\n"},
        {{"--iq", "x", "--center", "229e6", "--iq-format", "cs8"},
         "mpt1327gen: bad value 'cs8' for --iq-format: cu8, cs16, cf32 or sigmf\n"},
        {{"--iq", "x", "--center", "900"},
         "mpt1327gen: bad value '900' for --center: 1000000 to 6000000000 hertz\n"},
        {{"--iq", "x", "--center", "229e6", "--ppm", "1001"},
         "mpt1327gen: bad value '1001' for --ppm: -1000 to 1000\n"},
        {{"--iq", "-", "--center", "229e6", "--iq-format", "sigmf"},
         "mpt1327gen: --iq-format sigmf writes two files: --iq names their base, not -\n"},
        {{"--iq", "x", "--center", "229e6", "--wav", "y"},
         "mpt1327gen: --iq writes the band, not sound: it cannot go with --rig, --wav, --list, "
         "--realtime, --rate, --bits, --noise, --fm or --clock\n"},
        {{"--iq", "x", "--center", "229e6", "--noise", "20"}, "mpt1327gen: --iq writes the band"},
        {{"--ppm", "5"},
         "mpt1327gen: --iq-format, --iq-rate, --center, --ppm, --iq-snr and --iq-speech need "
         "--iq or --rtl-tcp\n"},
        {{"--iq", "x", "--center", "229e6", "--rtl-tcp", "0"},
         "mpt1327gen: --iq and --rtl-tcp: one or the other\n"},
        {{"--rtl-tcp", "0", "--iq-format", "cf32"},
         "mpt1327gen: --rtl-tcp serves cu8: it takes no --iq-format\n"},
        {{"--rtl-tcp", "0", "--rig", "0"}, "mpt1327gen: --rtl-tcp writes the band, not sound"},
        {{"--rtl-tcp", "65536"},
         "mpt1327gen: bad value '65536' for --rtl-tcp: a port, 1 to 65535, or 0 for a free one\n"},
    };
    temp_dir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.err);
        const child_result r = run(c.args, dir);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(slurp(dir.path + "/err.txt").rfind(c.err, 0), 0u)
            << slurp(dir.path + "/err.txt");
        EXPECT_TRUE(r.out.empty());
    }
}

}  // namespace
