// SPDX-License-Identifier: GPL-2.0-or-later
// End to end: the real pelmora and pelmino binaries, in temporary
// directories, on streams from the signal generator and on a recording of
// a transmitter written elsewhere, all through standard input.
//
// Golden outputs live in golden/; PELMORA_UPDATE_GOLDEN=1 rewrites them
// from the current programs (then read the diff before committing).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child.h"
#include "codeword.h"
#include "text.h"

namespace {

// Writes the generator's signal for the scenario file with args as the
// file name in dir; returns its path.
std::string generate_into(const temp_dir &dir, const std::string &scenario,
                          const std::vector<std::string> &args, const std::string &name = "signal")
{
    dir.write(name, generate(slurp(scenario), args));
    return dir.path + "/" + name;
}

// Runs program with args in dir, standard input from the file input.
child_result run_program(const temp_dir &dir, const char *program, const std::string &input,
                         const std::vector<std::string> &args = {})
{
    child_spec s;
    s.argv = {program};
    s.argv.insert(s.argv.end(), args.begin(), args.end());
    s.dir = dir.path;
    s.in = CHILD_PATH;
    s.input = input;
    return child_run(&s);
}

// Compares text with a golden file, or rewrites it when asked to.
void expect_golden(const std::string &text, const std::string &name)
{
    const std::string path = std::string(E2E_DIR) + "/golden/" + name;
    if (std::getenv("PELMORA_UPDATE_GOLDEN")) {
        std::ofstream(path, std::ios::binary) << text;
        return;
    }
    EXPECT_EQ(text, slurp(path)) << "golden file " << name;
}

const std::string ALL_KINDS = std::string(E2E_DIR) + "/all-kinds.scn";
const std::string PELMORA_INI =
    "[0x0509]\nNAME=Harbour network\nBASE=1690000\nOFFSET=1\nSTEP=125\nCC=1691250\n"
    "[0x0781]\nNAME=100% \"road\" net\nCC=2291000\n";
const std::string PELMINO_INI = "[MPT1327]\nBASE=2290000\nOFFSET=2\nSTEP=125\n";

TEST(EndToEnd, EveryReportKindByteForByte)
{
    const struct { const char *name; bool profiles; std::vector<std::string> args; } cases[] = {
        {"all-kinds", false, {}},
        {"all-kinds-profiles", true, {}},
        {"all-kinds", false, {"--wav", "-", "--rate", "48000", "--bits", "16"}},  // same reports from a WAV
        {"all-kinds", false, {"--noise", "off", "--phase", "90"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + testing::PrintToString(c.args));
        temp_dir dir;
        if (c.profiles) {
            dir.write("pelmora.ini", PELMORA_INI);
            dir.write("pelmino.ini", PELMINO_INI);
        }
        const std::string signal = generate_into(dir, ALL_KINDS, c.args);
        const child_result mora = run_program(dir, PELMORA_BIN, signal);
        EXPECT_EQ(mora.status, 0);
        const std::string moraLog = dir.log();
        const child_result mino = run_program(dir, PELMINO_BIN, signal);
        EXPECT_EQ(mino.status, 0);
        expect_golden(mask_times(mora.out), std::string(c.name) + ".pelmora.out");
        expect_golden(mask_times(moraLog), std::string(c.name) + ".pelmora.log");
        expect_golden(mask_times(mino.out), std::string(c.name) + ".pelmino.out");
    }
}

TEST(EndToEnd, ArgumentsChangeNothing)
{
    temp_dir dir;
    const std::string signal = generate_into(dir, ALL_KINDS, {});
    const std::vector<std::string> argss[] = {{"--help"}, {"-x", "1", "2", "3"}, {"", "%s%n", "pelmora.ini"}};
    for (const std::vector<std::string> &args : argss) {
        SCOPED_TRACE(testing::PrintToString(args));
        std::remove((dir.path + "/log.txt").c_str());
        const child_result mora = run_program(dir, PELMORA_BIN, signal, args);
        EXPECT_EQ(mora.status, 0);
        expect_golden(mask_times(mora.out), "all-kinds.pelmora.out");
        expect_golden(mask_times(dir.log()), "all-kinds.pelmora.log");
        expect_golden(mask_times(run_program(dir, PELMINO_BIN, signal, args).out),
                      "all-kinds.pelmino.out");
    }
}

TEST(EndToEnd, SecondRunAppendsToTheLog)
{
    temp_dir dir;
    const std::string signal = generate_into(dir, ALL_KINDS, {});
    run_program(dir, PELMORA_BIN, signal);
    const std::string first = dir.log();
    EXPECT_EQ(run_program(dir, PELMORA_BIN, signal).status, 0);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(mask_times(dir.log()), mask_times(first + first));
}

TEST(EndToEnd, DecodeCountsOnNoisySignals)
{
    // 1000 acknowledgements at a few signal-to-noise ratios, fixed seeds,
    // and a strong tone at 0.2 of full scale with a DC offset of 0.5, 1
    // and 2 of its peak, which the DC blocker takes out.
    // The bands guard the demodulator: the lower bound catches a loss of
    // sensitivity, the upper bound a test that stopped measuring.
    temp_dir dir;
    dir.write("acks.scn", "sys 0x0509\nrepeat 1000 ack func=0 pfix=1 ident1=2 ident2=3\n");
    const struct { double ebn0; int seed; int low, high; const char *dc = nullptr; } cases[] = {
        {10, 1, 150, 350},
        {14, 2, 880, 980},
        {20, 3, 995, 1000},
        {30, 4, 1000, 1000, "0.1"},
        {30, 5, 1000, 1000, "0.2"},
        {30, 6, 1000, 1000, "0.4"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.ebn0 << " dB, DC " << (c.dc ? c.dc : "0"));
        std::vector<std::string> args = {"--noise", std::to_string(c.ebn0), "--seed", std::to_string(c.seed)};
        if (c.dc)
            args.insert(args.end(), {"--level", "0.2", "--dc", c.dc});
        const std::string signal = generate_into(dir, dir.path + "/acks.scn", args);
        const int mino = count_of(run_program(dir, PELMINO_BIN, signal).out, "ACKK General");
        std::remove((dir.path + "/log.txt").c_str());
        run_program(dir, PELMORA_BIN, signal);
        const int mora = count_of(dir.log(), "- ACKK");
        EXPECT_GE(mino, c.low);
        EXPECT_LE(mino, c.high);
        EXPECT_EQ(mora, mino);  // one demodulator: the same codewords
    }
}

TEST(EndToEnd, GoToChannelsBackToBackAreBothReported)
{
    // The first go-to-channel's last 13 bits and the next system
    // codeword's first 3 read as the inverted sync pattern: the framing
    // machine must still find the real one and the second go-to-channel.
    temp_dir dir;
    dir.write("pair.scn", "sys 0x0509\nrepeat 3 aloha\ngtc voice pfix=52 ident1=3271 ident2=3279 chan=639\n"
                          "gtc voice pfix=52 ident1=3272 ident2=3280 chan=640\nrepeat 3 aloha\n");
    const std::string signal = generate_into(dir, dir.path + "/pair.scn", {});
    const std::string mino = run_program(dir, PELMINO_BIN, signal).out;
    EXPECT_EQ(count_of(mino, "GTC Channel 0x27f"), 1) << mino;
    EXPECT_EQ(count_of(mino, "GTC Channel 0x280"), 1) << mino;
    run_program(dir, PELMORA_BIN, signal);
    const std::string log = dir.log();
    EXPECT_EQ(count_of(log, "From:3279 To:3271 | Ch:639"), 1) << log;
    EXPECT_EQ(count_of(log, "From:3280 To:3272 | Ch:640"), 1) << log;
}

TEST(EndToEnd, IndependentModulator)
{
    // The bit stream of the all-kinds scenario, modulated by minimodem
    // (1200 baud, mark 1200 Hz, space 1800 Hz, no start or stop bits, at
    // 48 000 samples per second), gives the same reports.
    temp_dir dir;
    const std::string list = generate(slurp(ALL_KINDS), {"--list"});
    std::string bits = "10101010101010101010101010101010";  // preamble
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line);) {
        const uint64_t cw = std::stoull(line.substr(0, 16), nullptr, 16);
        for (uint8_t b : codeword_bits(cw))
            bits += b ? '1' : '0';
    }
    bits += "1010101010101010";  // carrier after the last codeword
    std::string bytes;
    for (size_t i = 0; i + 8 <= bits.size(); i += 8) {
        unsigned char b = 0;
        for (int k = 0; k < 8; k++)  // minimodem sends each byte LSB first
            b = static_cast<unsigned char>(b | ((bits[i + k] == '1') << k));
        bytes += static_cast<char>(b);
    }
    const std::string wav = dir.path + "/minimodem.wav";
    child_spec s;
    s.argv = {"minimodem", "--tx", "-8", "--startbits", "0", "--stopbits", "0", "-M", "1200", "-S", "1800",
              "-R", "48000", "-f", wav, "1200"};
    s.in = CHILD_FILE;
    s.input = bytes;
    const int status = child_run(&s).status;
    if (status == 127)
        GTEST_SKIP() << "minimodem is not installed";
    ASSERT_EQ(status, 0);
    const child_result mino = run_program(dir, PELMINO_BIN, wav);
    EXPECT_EQ(mino.status, 0);
    EXPECT_EQ(mask_times(mino.out), slurp(std::string(E2E_DIR) + "/golden/all-kinds.pelmino.out"));
}

TEST(EndToEnd, RecordingOfAnIndependentTransmitter)
{
    // What the transmitter logged: every codeword, and whether it lies
    // whole in the recording.
    std::istringstream sent(slurp(std::string(TEST_DATA_DIR) + "/control-channel-idle-48k.sent.tsv"));
    std::string expected_mino;
    int idle = 0;
    std::string line;
    std::getline(sent, line);  // header
    bool first = true;
    while (std::getline(sent, line)) {
        std::istringstream f(line);
        std::string index, start, whole, kind;
        f >> index >> start >> whole >> kind;
        if (whole != "yes" || kind == "Startup" || kind == "CCSC/DCSC")
            continue;
        // Each address codeword follows a system codeword but the first,
        // which follows the start-up sequence.
        expected_mino += first ? "" : "SYS 0x19a9 ";
        expected_mino += kind == "ALH" ? "ALOHA \n" : "MISC \n";
        first = false;
        idle++;
    }
    ASSERT_EQ(idle, 281);

    temp_dir dir;
    const std::string wav = std::string(TEST_DATA_DIR) + "/control-channel-idle-48k.wav";
    const child_result mino = run_program(dir, PELMINO_BIN, wav);
    EXPECT_EQ(mino.status, 0);
    EXPECT_EQ(mino.out, expected_mino);

    // The tracker shows the same idle traffic as transient lines, each
    // either shown or blanking the one before, and logs only its banner
    // and the network.
    const child_result mora = run_program(dir, PELMORA_BIN, wav);
    EXPECT_EQ(mora.status, 0);
    const std::string blank = std::string(10, ' ') + std::string(10, '\b');
    EXPECT_EQ(count_of(mora.out, "ALOHA       ") + count_of(mora.out, "MISC       ") +
                  count_of(mora.out, blank),
              281);
    EXPECT_EQ(mask_times(dir.log()),
              "\n  === PELMORA - MPT1327 Trunktracker ===\t<TIME>\n\n"
              "**************************   New Trunking Network   **************************\n"
              "  SYS 0x19a9  | Unknown network |  Control Ch.: 229.0000 MHz\n"
              "******************************************************************************\n\n");
}

}  // namespace
