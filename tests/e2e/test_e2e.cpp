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

#include "fresh.h"

namespace {

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int count(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

// Runs the generator on a scenario file into dir/name; returns the path.
std::string generate(const temp_dir &dir, const std::string &scenario, const std::string &args,
                     const std::string &name = "signal")
{
    const std::string out = dir.path + "/" + name;
    const std::string command = std::string("'") + GENERATOR_BIN + "' " + args + " '" + scenario +
                                "' > '" + out + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return out;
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
    const struct { const char *name; bool profiles; const char *args; } cases[] = {
        {"all-kinds", false, ""},
        {"all-kinds-profiles", true, ""},
        {"all-kinds", false, "--wav - --rate 48000 --bits 16"},  // same reports from a WAV
        {"all-kinds", false, "--noise off --phase 90"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.args);
        temp_dir dir;
        if (c.profiles) {
            dir.write("pelmora.ini", PELMORA_INI);
            dir.write("pelmino.ini", PELMINO_INI);
        }
        const std::string signal = generate(dir, ALL_KINDS, c.args);
        const fresh_result mora = run_program(dir, PELMORA_BIN, signal);
        EXPECT_EQ(mora.status, 0);
        const fresh_result mino = run_program(dir, PELMINO_BIN, signal);
        EXPECT_EQ(mino.status, 0);
        expect_golden(mask_times(mora.out), std::string(c.name) + ".pelmora.out");
        expect_golden(mask_times(mora.log), std::string(c.name) + ".pelmora.log");
        expect_golden(mask_times(mino.out), std::string(c.name) + ".pelmino.out");
    }
}

TEST(EndToEnd, ArgumentsChangeNothing)
{
    temp_dir dir;
    const std::string signal = generate(dir, ALL_KINDS, "");
    for (const char *args : {"--help", "-x 1 2 3", "'' '%s%n' pelmora.ini"}) {
        SCOPED_TRACE(args);
        std::remove((dir.path + "/log.txt").c_str());
        const fresh_result mora = run_program(dir, PELMORA_BIN, signal, args);
        EXPECT_EQ(mora.status, 0);
        expect_golden(mask_times(mora.out), "all-kinds.pelmora.out");
        expect_golden(mask_times(mora.log), "all-kinds.pelmora.log");
        expect_golden(mask_times(run_program(dir, PELMINO_BIN, signal, args).out),
                      "all-kinds.pelmino.out");
    }
}

TEST(EndToEnd, SecondRunAppendsToTheLog)
{
    temp_dir dir;
    const std::string signal = generate(dir, ALL_KINDS, "");
    const fresh_result first = run_program(dir, PELMORA_BIN, signal);
    const fresh_result second = run_program(dir, PELMORA_BIN, signal);
    EXPECT_EQ(second.status, 0);
    ASSERT_FALSE(first.log.empty());
    EXPECT_EQ(mask_times(second.log), mask_times(first.log + first.log));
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
    const struct { double ebn0; int seed; int low, high; const char *dc = ""; } cases[] = {
        {10, 1, 150, 350},
        {14, 2, 880, 980},
        {20, 3, 995, 1000},
        {30, 4, 1000, 1000, " --level 0.2 --dc 0.1"},
        {30, 5, 1000, 1000, " --level 0.2 --dc 0.2"},
        {30, 6, 1000, 1000, " --level 0.2 --dc 0.4"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.ebn0 << " dB" << c.dc);
        const std::string signal =
            generate(dir, dir.path + "/acks.scn",
                     "--noise " + std::to_string(c.ebn0) + " --seed " + std::to_string(c.seed) + c.dc);
        const int mino = count(run_program(dir, PELMINO_BIN, signal).out, "ACKK General");
        std::remove((dir.path + "/log.txt").c_str());
        const int mora = count(run_program(dir, PELMORA_BIN, signal).log, "- ACKK");
        EXPECT_GE(mino, c.low);
        EXPECT_LE(mino, c.high);
        EXPECT_EQ(mora, mino);  // one demodulator: the same codewords
    }
}

TEST(EndToEnd, IndependentModulator)
{
    // The bit stream of the all-kinds scenario, modulated by minimodem
    // (1200 baud, mark 1200 Hz, space 1800 Hz, no start or stop bits, at
    // 48 000 samples per second), gives the same reports.
    if (std::system("command -v minimodem > /dev/null") != 0)
        GTEST_SKIP() << "minimodem is not installed";
    temp_dir dir;
    const std::string list = slurp(generate(dir, ALL_KINDS, "--list", "list"));
    std::string bits = "10101010101010101010101010101010";  // preamble
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line);) {
        const uint64_t cw = std::stoull(line.substr(0, 16), nullptr, 16);
        for (int i = 63; i >= 0; i--)
            bits += ((cw >> i) & 1) ? '1' : '0';
    }
    bits += "1010101010101010";  // carrier after the last codeword
    std::string bytes;
    for (size_t i = 0; i + 8 <= bits.size(); i += 8) {
        unsigned char b = 0;
        for (int k = 0; k < 8; k++)  // minimodem sends each byte LSB first
            b = static_cast<unsigned char>(b | ((bits[i + k] == '1') << k));
        bytes += static_cast<char>(b);
    }
    dir.write("bits", bytes);
    const std::string wav = dir.path + "/minimodem.wav";
    const std::string command = "minimodem --tx -8 --startbits 0 --stopbits 0 -M 1200 -S 1800 "
                                "-R 48000 -f '" + wav + "' 1200 < '" + dir.path + "/bits'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const fresh_result mino = run_program(dir, PELMINO_BIN, wav);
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
    const fresh_result mino = run_program(dir, PELMINO_BIN, wav);
    EXPECT_EQ(mino.status, 0);
    EXPECT_EQ(mino.out, expected_mino);

    // The tracker shows the same idle traffic as transient lines, each
    // either shown or blanking the one before, and logs only its banner
    // and the network.
    const fresh_result mora = run_program(dir, PELMORA_BIN, wav);
    EXPECT_EQ(mora.status, 0);
    const std::string blank = std::string(10, ' ') + std::string(10, '\b');
    EXPECT_EQ(count(mora.out, "ALOHA       ") + count(mora.out, "MISC       ") +
                  count(mora.out, blank),
              281);
    EXPECT_EQ(mask_times(mora.log),
              "\n  === PELMORA - MPT1327 Trunktracker ===\t<TIME>\n\n"
              "**************************   New Trunking Network   **************************\n"
              "  SYS 0x19a9  | Unknown network |  Control Ch.: 229.0000 MHz\n"
              "******************************************************************************\n\n");
}

}  // namespace
