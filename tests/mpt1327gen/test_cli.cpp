// SPDX-License-Identifier: GPL-2.0-or-later
// The generator's command line, through the real binary: exit status,
// standard output and messages for good and bad command lines, scenarios
// on standard input, and the refusal to write audio to a terminal (a
// pseudo-terminal as standard output), write failures (a full disk, a
// closed pipe), and the memory a long scenario takes.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "child.h"
#include "text.h"

namespace {

const char USAGE[] = "usage: mpt1327gen [options] SCENARIO   (mpt1327gen --help for more)\n";
const char SCENARIO[] = "sys 0x0509\naloha\n";
const char LISTED[] = "05098a50aaaac4d7 sys\n800004000000a838 aloha\n";
constexpr size_t ANY_SIZE = SIZE_MAX;
const char SEEDS[] = "a whole number, 0 to 18446744073709551615";
const char REFUSED[] = "mpt1327gen: binary audio is not written to a terminal; redirect";

TEST(GeneratorCommandLine, ExitStatusOutputAndMessages)
{
    struct cli_case {
        const char *what;
        std::vector<std::string> args;
        std::string input;  // standard input
        bool terminal;      // standard output a terminal
        int status;
        std::string out;  // what standard output starts with
        std::string err;  // what standard error starts with ("": it is empty)
        size_t outBytes;  // size of standard output; 0: that of out; ANY_SIZE: any
    };
    const std::string bad = "mpt1327gen: bad value ";
    const cli_case cases[] = {
        {"no arguments", {}, "", false, 2, "",
         std::string("mpt1327gen: no scenario given\n") + USAGE, 0},
        {"unknown option", {"--frobnicate", "demo"}, "", false, 2, "",
         std::string("mpt1327gen: unknown option --frobnicate\n") + USAGE, 0},
        {"unknown short option", {"-x", "demo"}, "", false, 2, "",
         "mpt1327gen: unknown option -x\n", 0},
        {"flag with a value", {"--list=yes", "demo"}, "", false, 2, "",
         "mpt1327gen: unknown option --list=yes\n", 0},
        {"abbreviated option", {"--rat", "8000", "demo"}, "", false, 2, "",
         "mpt1327gen: unknown option --rat\n", 0},
        {"abbreviated option with its value", {"--lis", "--se=3", "demo"}, "", false, 2, "",
         "mpt1327gen: unknown option --lis\n", 0},
        {"control bytes of an unknown option", {"--\x1b[2J", "demo"}, "", false, 2, "",
         "mpt1327gen: unknown option --?[2J\n", 0},
        {"value missing", {"demo", "--rate"}, "", false, 2, "",
         std::string("mpt1327gen: --rate needs a value (4000 to 384000)\n") + USAGE, 0},
        {"rate below its range", {"--rate", "3999", "demo"}, "", false, 2, "",
         bad + "'3999' for --rate: 4000 to 384000\n" + USAGE, 0},
        {"bits neither 8 nor 16", {"--bits=12", "demo"}, "", false, 2, "",
         bad + "'12' for --bits: 8 or 16\n", 0},
        {"level zero", {"--level=0", "demo"}, "", false, 2, "",
         bad + "'0' for --level: more than 0, up to 4\n", 0},
        {"noise neither a number nor off", {"--noise", "loud", "demo"}, "", false, 2, "",
         bad + "'loud' for --noise: -30 to 100, or off\n", 0},
        {"number with text after it", {"--offset", "12Hz", "demo"}, "", false, 2, "",
         bad + "'12Hz' for --offset: -500 to 500\n", 0},
        {"negative seed", {"--seed=-1", "demo"}, "", false, 2, "",
         bad + "'-1' for --seed: " + SEEDS + "\n" + USAGE, 0},
        {"negative seed after a blank", {"--seed", " -1", "demo"}, "", false, 2, "",
         bad + "' -1' for --seed: " + SEEDS + "\n", 0},
        {"seed of 30 digits", {"--seed", "123456789012345678901234567890", "demo"}, "", false,
         2, "", bad + "'123456789012345678901234567890' for --seed: " + SEEDS + "\n", 0},
        {"seed one past the largest", {"--seed=18446744073709551616", "demo"}, "", false, 2, "",
         bad + "'18446744073709551616' for --seed", 0},
        {"largest seed", {"--seed", "18446744073709551615", "--list", "-"}, SCENARIO, false, 0,
         LISTED, "", 0},
        {"options after the scenario, -- before a name", {"--list", "--", "-", "--rate=8000"},
         SCENARIO, false, 2, "", "mpt1327gen: more than one scenario given\n", 0},
        {"two scenarios", {"a.scn", "b.scn"}, "", false, 2, "",
         "mpt1327gen: more than one scenario given\n", 0},
        {"scenario file missing", {"no-such.scn"}, "", false, 1, "",
         "mpt1327gen: cannot open no-such.scn: No such file or directory\n", 0},
        {"scenario error on standard input", {"--list", "-"}, "sys 0x0509\naloha\naloha func=9\n",
         false, 1, "",
         "mpt1327gen: standard input: line 3: func=9 does not fit in 3 bits (0..7)\n", 0},
        {"list from standard input", {"--list", "-"}, SCENARIO, false, 0, LISTED, "", 0},
        {"NUL byte in the scenario", {"--list", "-"},
         std::string("sys 0x509\n\0repeat 100 aloha\n", 27), false, 1, "",
         "mpt1327gen: standard input: line 2: byte 0x00 in column 1: a scenario is text, not "
         "binary data\n", 0},
        {"control bytes not echoed", {"--list", "-"}, "sys 1\n\xc2\x9b" "2J\n", false, 1, "",
         "mpt1327gen: standard input: line 2: unknown message '\\xc2\\x9b2J'\n", 0},
        {"line too long", {"-"}, "sys 1\naloha\naloha" + std::string(5000, ' ') + "\n", false, 1,
         "", "mpt1327gen: standard input: line 3: line longer than 4096 bytes\n", 0},
        // 64 bits of preamble and a slot of 128 at 9 samples a bit, then 0.2 s.
        {"raw audio from standard input", {"-"}, SCENARIO, false, 0, "", "", 192 * 9 + 2160},
        {"WAV on standard output", {"--wav=-", "--bits", "16", "-"}, SCENARIO, false, 0, "RIFF",
         "", 44 + 2 * (192 * 9 + 2160)},
        {"help", {"--help"}, "", false, 0, "usage: mpt1327gen [options] SCENARIO\n", "", ANY_SIZE},
        {"help, short", {"-h", "--rate=8000"}, "", false, 0,
         "usage: mpt1327gen [options] SCENARIO\n", "", ANY_SIZE},
        {"version", {"--version"}, "", false, 0, "mpt1327gen " PELMORA_VERSION "\n", "", 0},
        {"version, short", {"-V"}, "", false, 0, "mpt1327gen " PELMORA_VERSION "\n", "", 0},
        {"help and version clustered: the first is done", {"-Vh"}, "", false, 0,
         "mpt1327gen " PELMORA_VERSION "\n", "", 0},
        {"help ends the reading", {"--help", "--bogus", "--rig-gqrx"}, "", false, 0,
         "usage: mpt1327gen [options] SCENARIO\n", "", ANY_SIZE},
        {"raw audio to a terminal", {"demo"}, "", true, 2, "", REFUSED, 0},
        {"WAV to a terminal", {"--wav", "-", "-"}, SCENARIO, true, 2, "", REFUSED, 0},
        {"list to a terminal", {"--list", "-"}, SCENARIO, true, 0,
         "05098a50aaaac4d7 sys\r\n800004000000a838 aloha\r\n", "", 0},
        {"WAV file with a terminal", {"--wav", "out.wav", "-"}, SCENARIO, true, 0, "", "", 0},
        {"help to a terminal", {"--help"}, "", true, 0,
         "usage: mpt1327gen [options] SCENARIO\r\n", "", ANY_SIZE},
    };
    for (const cli_case &c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        child_spec s;
        s.argv = {GENERATOR_BIN};
        s.argv.insert(s.argv.end(), c.args.begin(), c.args.end());
        s.in = CHILD_FILE;
        s.input = c.input;
        s.terminal = c.terminal;
        s.errFile = dir.path + "/stderr";
        s.dir = dir.path;
        const child_result r = child_run(&s);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out.substr(0, c.out.size()), c.out);
        if (c.outBytes != ANY_SIZE) {
            EXPECT_EQ(r.out.size(), c.outBytes ? c.outBytes : c.out.size());
        }
        EXPECT_EQ(c.err.empty() ? r.err : r.err.substr(0, c.err.size()), c.err);
    }
}

// Every output stops at its first failed write and names the output and
// the cause, with exit status 1: a full disk (/dev/full) for each kind of
// output, and a reader that has gone while SIGPIPE is ignored (the output
// of each is larger than a pipe holds, so a write fails whenever the test
// closes its end).
TEST(GeneratorCommandLine, WriteFailuresNameTheirCause)
{
    const std::string full = "mpt1327gen: cannot write standard output: No space left on device\n";
    const std::string gone = "mpt1327gen: cannot write standard output: Broken pipe\n";
    const struct {
        std::vector<std::string> args;
        bool closedPipe;  // else a full disk
        std::string err;
    } cases[] = {
        {{"--list", "long.scn"}, false, full},
        {{"--show-demo"}, false, full},
        {{"--help"}, false, full},
        {{"--version"}, false, full},
        {{"-V"}, false, full},
        {{"long.scn"}, false, full},
        {{"--realtime", "long.scn"}, false, full},
        {{"--wav", "-", "--bits", "16", "demo"}, false, full},
        {{"--wav", "/dev/full", "demo"}, false,
         "mpt1327gen: cannot write /dev/full: No space left on device\n"},
        {{"--list", "long.scn"}, true, gone},
        {{"long.scn"}, true, gone},
    };
    temp_dir dir;
    // Some 20 million codewords listed, or hours of audio, were the
    // generator to go on after a failure (the WAV cases send the demo: a
    // WAV header needs a first reading that counts the samples).
    std::string text = "sys 0x0509\n";
    for (int i = 0; i < 100; i++)
        text += "repeat 100000 aloha\n";
    dir.write("long.scn", text);
    for (const auto &c : cases) {
        std::string what;
        for (const std::string &a : c.args)
            what += a + " ";
        SCOPED_TRACE(what + (c.closedPipe ? "to a closed pipe" : "to a full disk"));
        child_spec s;
        s.argv = {GENERATOR_BIN};
        s.argv.insert(s.argv.end(), c.args.begin(), c.args.end());
        s.dir = dir.path;
        s.errFile = dir.path + "/stderr";
        s.ignoreSigpipe = c.closedPipe;
        if (!c.closedPipe)
            s.outFile = "/dev/full";
        child ch = child_start(&s);
        if (c.closedPipe)
            child_close_output(&ch);
        EXPECT_EQ(child_wait(&ch), 1);
        EXPECT_EQ(slurp(s.errFile), c.err);
    }
}

// The scenario is sent as it is read: however many slots its repeats give,
// the generator's memory stays that of one line. 10 million repetitions
// held at once would take some 500 MB; the limit leaves room for the
// sanitizers' own memory. The peak is that of the generator alone: the
// children of a child that runs it and reads its resource use.
TEST(GeneratorMemory, StaysFlatInTheScenariosLength)
{
    temp_dir dir;
    std::string text = "sys 0x0509\n";
    for (int i = 0; i < 100; i++)
        text += "repeat 100000 silence 0\n";
    dir.write("long.scn", text + "aloha\n");
    const std::vector<std::string> outputs[] = {{"--list"}, {"--wav", "out.wav"}, {}};
    for (const auto &args : outputs) {
        SCOPED_TRACE(args.empty() ? "raw" : args[0]);
        const child_result r = child_run_in(dir.path, [&] {
            child_spec s;
            s.argv = {GENERATOR_BIN};
            s.argv.insert(s.argv.end(), args.begin(), args.end());
            s.argv.push_back("long.scn");
            s.outFile = dir.path + "/out";
            const child_result g = child_run(&s);
            rusage u = {};
            getrusage(RUSAGE_CHILDREN, &u);
            std::printf("%d %ld", g.status, u.ru_maxrss / 1024);
            return 0;
        });
        int status = -1;
        long mib = -1;
        ASSERT_EQ(std::sscanf(r.out.c_str(), "%d %ld", &status, &mib), 2) << r.out;
        EXPECT_EQ(status, 0);
        EXPECT_LT(mib, 100) << "peak resident MiB";
        if (args.empty()) {
            EXPECT_EQ(slurp(dir.path + "/out"), generate("sys 0x0509\naloha\n"));
        }
    }
}

}  // namespace
