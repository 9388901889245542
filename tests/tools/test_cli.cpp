// SPDX-License-Identifier: GPL-2.0-or-later
// The generator's command line, through the real binary: exit status,
// standard output and messages for good and bad command lines, scenarios
// on standard input, and the refusal to write audio to a terminal (a
// pseudo-terminal as standard output).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fresh.h"

namespace {

struct cli_result {
    int status;       // exit status, or -1 when the generator did not exit
    std::string out;  // standard output (as the terminal saw it, for a terminal)
    std::string err;  // standard error
};

// Runs the generator with args in dir, its standard input a file holding
// input, its standard error a file, and its standard output a file or,
// when terminal is set, a pseudo-terminal.
cli_result run_generator(const temp_dir &dir, const std::vector<std::string> &args,
                         const std::string &input, bool terminal)
{
    dir.write("stdin", input);
    int master = -1, slave = -1;
    if (terminal && openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return {-1, "", "openpty failed"};
    std::vector<char *> argv = {const_cast<char *>(GENERATOR_BIN)};
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open((dir.path + "/stdin").c_str(), O_RDONLY);
        const int out = terminal ? slave
                                 : open((dir.path + "/stdout").c_str(),
                                        O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open((dir.path + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
            dup2(err, 2) < 0 || chdir(dir.path.c_str()) != 0)
            _exit(120);
        if (terminal)
            close(master);
        execv(GENERATOR_BIN, argv.data());
        _exit(127);
    }
    std::string tty;
    if (terminal) {
        close(slave);
        // Read as it comes, so that a generator writing to the terminal
        // cannot block; the read fails once the generator has gone.
        char buf[4096];
        for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;)
            tty.append(buf, static_cast<size_t>(n));
        close(master);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return {-1, tty, dir.read("stderr")};
    return {WEXITSTATUS(status), terminal ? tty : dir.read("stdout"), dir.read("stderr")};
}

const char USAGE[] = "usage: mpt1327gen [options] SCENARIO   (mpt1327gen --help for more)\n";
const char SCENARIO[] = "sys 0x0509\naloha\n";
const char LISTED[] = "05098a50aaaac4d7 sys\n800004000000a838 aloha\n";
constexpr size_t ANY_SIZE = SIZE_MAX;
const char REFUSED[] = "mpt1327gen: binary audio is not written to a terminal; redirect";

TEST(GeneratorCommandLine, ExitStatusOutputAndMessages)
{
    struct cli_case {
        const char *what;
        std::vector<std::string> args;
        const char *input;  // standard input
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
        {"value missing", {"demo", "--rate"}, "", false, 2, "",
         std::string("mpt1327gen: --rate needs a value (4000 to 384000)\n") + USAGE, 0},
        {"rate below its range", {"--rate", "3999", "demo"}, "", false, 2, "",
         bad + "'3999' for --rate (4000 to 384000)\n" + USAGE, 0},
        {"bits neither 8 nor 16", {"--bits=12", "demo"}, "", false, 2, "",
         bad + "'12' for --bits (8 or 16)\n", 0},
        {"level zero", {"--level=0", "demo"}, "", false, 2, "",
         bad + "'0' for --level (more than 0, up to 4)\n", 0},
        {"noise neither a number nor off", {"--noise", "loud", "demo"}, "", false, 2, "",
         bad + "'loud' for --noise (-30 to 100, or off)\n", 0},
        {"number with text after it", {"--offset", "12Hz", "demo"}, "", false, 2, "",
         bad + "'12Hz' for --offset (-500 to 500)\n", 0},
        {"negative seed", {"--seed=-1", "demo"}, "", false, 2, "",
         bad + "'-1' for --seed (a whole number, 0 or more)\n", 0},
        {"two scenarios", {"a.scn", "b.scn"}, "", false, 2, "",
         "mpt1327gen: more than one scenario given\n", 0},
        {"scenario file missing", {"no-such.scn"}, "", false, 1, "",
         "mpt1327gen: cannot open no-such.scn: No such file or directory\n", 0},
        {"scenario error on standard input", {"--list", "-"}, "sys 0x0509\naloha\naloha func=9\n",
         false, 1, "",
         "mpt1327gen: standard input: line 3: func=9 does not fit in 3 bits (0..7)\n", 0},
        {"list from standard input", {"--list", "-"}, SCENARIO, false, 0, LISTED, "", 0},
        // 64 bits of preamble and a slot of 128 at 9 samples a bit, then 0.2 s.
        {"raw audio from standard input", {"-"}, SCENARIO, false, 0, "", "", 192 * 9 + 2160},
        {"WAV on standard output", {"--wav=-", "--bits", "16", "-"}, SCENARIO, false, 0, "RIFF",
         "", 44 + 2 * (192 * 9 + 2160)},
        {"help", {"--help"}, "", false, 0, "usage: mpt1327gen [options] SCENARIO\n", "", ANY_SIZE},
        {"help, short", {"-h", "--rate=8000"}, "", false, 0,
         "usage: mpt1327gen [options] SCENARIO\n", "", ANY_SIZE},
        {"version", {"--version"}, "", false, 0, "mpt1327gen " PELMORA_VERSION "\n", "", 0},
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
        const cli_result r = run_generator(dir, c.args, c.input, c.terminal);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out.substr(0, c.out.size()), c.out);
        if (c.outBytes != ANY_SIZE) {
            EXPECT_EQ(r.out.size(), c.outBytes ? c.outBytes : c.out.size());
        }
        EXPECT_EQ(c.err.empty() ? r.err : r.err.substr(0, c.err.size()), c.err);
    }
}

}  // namespace
