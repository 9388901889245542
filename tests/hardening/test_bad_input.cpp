// SPDX-License-Identifier: GPL-2.0-or-later
// Bad input through the real binaries: profiles, the current directory,
// the log, standard input, standard output and signals. One table; each row
// sets up a directory, runs a program and names the visible result: what
// the console shows, the exit status, and what "log.txt" holds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "child.h"
#include "deep.h"
#include "text.h"

namespace {

// A short control channel: a network, an idle slot, a data call and an
// acknowledgement (no voice call, so no bell and no time texts).
const char *const SCENARIO =
    "sys 0x0509\naloha\ngtc data pfix=32 ident1=1305 ident2=1201 chan=17\n"
    "ack func=2 pfix=32 ident1=1777 ident2=1502\n";
// A second network, fed after the first in the rows that act in between.
const char *const SCENARIO_LATER =
    "sys 0x0781\ngtc data pfix=32 ident1=1306 ident2=1202 chan=23\n"
    "ack func=0 pfix=32 ident1=2044 ident2=1410\n";

const std::string &signal_raw()
{
    static const std::string s = generate(SCENARIO);
    return s;
}

const std::string &signal_later_raw()
{
    static const std::string s = generate(SCENARIO_LATER);
    return s;
}

const std::string &signal_wav()
{
    static const std::string s = generate(SCENARIO, {"--wav", "-", "--rate", "48000", "--bits", "16"});
    return s;
}

void put32(std::string *s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        (*s)[at + i] = char(v >> (8 * i));
}

void put16(std::string *s, size_t at, uint16_t v)
{
    (*s)[at] = char(v);
    (*s)[at + 1] = char(v >> 8);
}

// Deterministic noise bytes.
std::string noise(size_t n)
{
    std::string s(n, '\0');
    uint32_t x = 12345;
    for (char &c : s) {
        x = x * 1664525u + 1013904223u;
        c = char(x >> 24);
    }
    return s;
}

// The generator's WAV: RIFF size at 4, fmt size at 16, channels at 22,
// rate at 24, block align at 32, bits at 34, data size at 40.
std::string wav_with(void (*change)(std::string *))
{
    std::string s = signal_wav();
    change(&s);
    return s;
}

std::string in_empty() { return ""; }
std::string in_signal() { return signal_raw(); }
std::string in_odd() { return signal_raw() + "\x80"; }
std::string in_random() { return noise(10 << 20); }
std::string in_wav_cut_in_fmt() { return signal_wav().substr(0, 30); }
std::string in_wav_cut_in_data() { return signal_wav().substr(0, signal_wav().size() * 3 / 4 + 1); }
std::string in_wav_no_channels() { return wav_with([](std::string *s) { put16(s, 22, 0); }); }
std::string in_wav_rate_0() { return wav_with([](std::string *s) { put32(s, 24, 0); }); }
std::string in_wav_huge_fmt() { return wav_with([](std::string *s) { put32(s, 16, 0xFFFFFFFF); }); }
std::string in_wav_frame_overflow()
{
    // 65535 channels of 32 bits: a frame of 262140 bytes, which a 16-bit
    // block align cannot hold.
    return wav_with([](std::string *s) { put16(s, 22, 65535); put16(s, 32, 65532); put16(s, 34, 32); });
}
std::string in_wav_huge_chunk()
{
    std::string s = signal_wav();
    return s.substr(0, 12) + std::string("junk\xFF\xFF\xFF\xFF", 8) + s.substr(12);
}
std::string in_wav_sizes_unknown()
{
    // What a program writing to a pipe puts there: read to the end.
    return wav_with([](std::string *s) { put32(s, 4, 0xFFFFFFFF); put32(s, 40, 0xFFFFFFFF); });
}
std::string in_wav_data_beyond_end()
{
    return wav_with([](std::string *s) { put32(s, 4, 0); put32(s, 40, 0xFFFFFFF0); });
}

// Set-ups of the directory (and of dir/sub, the deep current directory).
using prepare_fn = void (*)(const std::string &dir, const std::string &sub);

void nothing(const std::string &, const std::string &) {}

void tracker_profile(const std::string &dir, const std::string &text)
{
    write_deep(dir, "", "pelmora.ini", text);
}

void p_malformed(const std::string &d, const std::string &)
{
    tracker_profile(d, "garbage line\n=\n  = 5\n[0x0509]\nno equals\nNAME==x\nBASE\n=250\n");
}
void p_bare_bracket(const std::string &d, const std::string &)
{
    tracker_profile(d, "[0x0509]\nNAME=Before\n[\nSTEP=250\n");
}
void p_nul(const std::string &d, const std::string &)
{
    static const char text[] = "[0x0509]\nNAME=Nul\0Cut\nSTEP\0=250\n";
    tracker_profile(d, std::string(text, sizeof text - 1));
}
void p_10mb(const std::string &d, const std::string &)
{
    std::string text;
    text.reserve(10 << 20);
    while (text.size() < (10u << 20))
        text += "; a long comment line of a profile written by hand, over and over\n";
    tracker_profile(d, text + "[0x0509]\nNAME=Far away\nSTEP=250\n");
}
void p_long_name(const std::string &d, const std::string &)
{
    tracker_profile(d, "[0x0509]\nNAME=" + std::string(10000, 'n') + "\n");
}
void p_numbers(const std::string &d, const std::string &)
{
    tracker_profile(d, "[0x0509]\nBASE=-1\nSTEP=0\nOFFSET=-0x10\nCC=4294967296\n");
}
void p_directory(const std::string &d, const std::string &) { mkdir((d + "/pelmora.ini").c_str(), 0755); }
void p_unreadable(const std::string &d, const std::string &)
{
    tracker_profile(d, "[0x0509]\nNAME=Secret\n");
    chmod((d + "/pelmora.ini").c_str(), 0);
    chmod(d.c_str(), 0777);  // the log can still be made
}
void p_garbage(const std::string &d, const std::string &)
{
    tracker_profile(d, noise(65536) + "\n[0x0509]\nNAME=After garbage\n");
}
void p_deep(const std::string &d, const std::string &sub)
{
    write_deep(d, sub, "pelmora.ini", "[0x0509]\nNAME=Deep\n");
}
void p_two_networks(const std::string &d, const std::string &)
{
    tracker_profile(d, "[0x0509]\nNAME=Before removal\n[0x0781]\nNAME=Never read\n");
}
void l_read_only(const std::string &d, const std::string &) { chmod(d.c_str(), 0555); }
void l_directory(const std::string &d, const std::string &) { mkdir((d + "/log.txt").c_str(), 0755); }
void l_full(const std::string &d, const std::string &) { symlink("/dev/full", (d + "/log.txt").c_str()); }

void m_numbers(const std::string &d, const std::string &)
{
    write_deep(d, "", "pelmino.ini", "[MPT1327]\nBASE=-1\nSTEP=0\nOFFSET=99999999999\n");
}
void m_directory(const std::string &d, const std::string &) { mkdir((d + "/pelmino.ini").c_str(), 0755); }
void m_10mb_garbage(const std::string &d, const std::string &)
{
    write_deep(d, "", "pelmino.ini", noise(10 << 20) + "\n[MPT1327]\nBASE=1000000\n");
}

enum run_mode {
    RUN_INPUT,         // standard input from a file, to its end
    RUN_DEEP,          // the same, in a current directory of more than 4096 characters
    RUN_REMOVE_DIR,    // paced: the first network, the directory removed, the second
    RUN_CLOSE_STDOUT,  // paced: the first network, standard output closed, the second
    RUN_SIGNAL,        // paced: the first network, then the signal
};

enum log_check {
    LOG_SAME,   // log.txt holds exactly the console's report lines
    LOG_HOLDS,  // log.txt begins with every report line the console showed; its last line whole
    LOG_NONE,   // no log.txt file
};

struct bad_input_case {
    const char *name;
    const char *program;
    prepare_fn prepare;
    std::string (*input)();  // RUN_INPUT, RUN_DEEP
    run_mode mode;
    int signal;              // RUN_SIGNAL
    bool asNobody;           // run as nobody when root, so permissions apply
    bool ignoreSigpipe;      // started with SIGPIPE ignored
    int status;              // exit status, or CHILD_KILLED + signal
    std::vector<std::string> shows;  // console texts that must appear
    std::string once;        // a console text that must appear exactly once
    log_check log;
    std::string logHas;      // a text log.txt must hold too
};

const char *const TRACKER = PELMORA_BIN;
const char *const MONITOR = PELMINO_BIN;
const std::string SYS_DEFAULT = "  SYS 0x0509  | Unknown network |  Control Ch.: 229.0000 MHz";
const std::string GTC_DEFAULT = "Ch: 17 Freq:229.2125 Mhz";
const std::string ACK = "- ACKQ |           Call queued          |     ( 32)  From: 1502   To: 1777";
const std::string MONITOR_GTC = "BUDBIL GTC Channel 0x11 Freq: 162.198500 Mhz ";
const std::string BAD_WAV = "Sound input failed: WAV on standard input: ";
const std::string LOG_OPEN = "Cannot open log file \"log.txt\": ";
const std::string LOG_STOP = "Log file \"log.txt\" cannot be written: ";
const std::string LOG_GONE = "Log file \"log.txt\" was deleted or renamed";
const std::string PROFILE_UNREAD = "/pelmora.ini\" cannot be read: ";
const std::string CONSOLE_ONLY = "; reporting on the console only";
const std::string LOG_RETRY = "; reporting on the console, trying the log again at every report";

const bad_input_case CASES[] = {
    // Profiles: a bad file gives what it can and the defaults for the rest, silently; one
    // that cannot be read is named once.
    {"ProfileMalformedLines", TRACKER, p_malformed, in_signal, RUN_INPUT, 0, false, false, 0,
     {"  SYS 0x0509  | =x |", GTC_DEFAULT, ACK}, "", LOG_SAME, ""},
    {"ProfileBareBracketEndsSection", TRACKER, p_bare_bracket, in_signal, RUN_INPUT, 0, false, false, 0,
     {"  SYS 0x0509  | Before |", GTC_DEFAULT}, "", LOG_SAME, ""},
    {"ProfileNulEndsLine", TRACKER, p_nul, in_signal, RUN_INPUT, 0, false, false, 0,
     {"  SYS 0x0509  | Nul |", GTC_DEFAULT}, "", LOG_SAME, ""},
    {"Profile10MB", TRACKER, p_10mb, in_signal, RUN_INPUT, 0, false, false, 0,
     {"  SYS 0x0509  | Far away |", "Ch: 17 Freq:229.4250 Mhz"}, "", LOG_SAME, ""},
    {"ProfileName10000Characters", TRACKER, p_long_name, in_signal, RUN_INPUT, 0, false, false, 0,
     {"  SYS 0x0509  | " + std::string(254, 'n') + " |  Control Ch.: 229.0000 MHz"}, "", LOG_SAME, ""},
    {"ProfileHugeAndNegativeNumbers", TRACKER, p_numbers, in_signal, RUN_INPUT, 0, false, false, 0,
     {"  SYS 0x0509  | Unknown network |  Control Ch.: 0.0000 MHz", "Ch: 17 Freq:429496.7295 Mhz"},
     "", LOG_SAME, ""},
    {"ProfileIsDirectory", TRACKER, p_directory, in_signal, RUN_INPUT, 0, false, false, 0,
     {SYS_DEFAULT, GTC_DEFAULT}, PROFILE_UNREAD + "Is a directory; using the default plan",
     LOG_SAME, ""},
    {"ProfileUnreadable", TRACKER, p_unreadable, in_signal, RUN_INPUT, 0, true, false, 0,
     {SYS_DEFAULT, GTC_DEFAULT}, PROFILE_UNREAD + "Permission denied; using the default plan",
     LOG_SAME, ""},
    {"ProfileBinaryGarbage", TRACKER, p_garbage, in_signal, RUN_INPUT, 0, false, false, 0,
     {"  SYS 0x0509  | After garbage |", GTC_DEFAULT}, "", LOG_SAME, ""},
    {"MonitorProfileHugeAndNegativeNumbers", MONITOR, m_numbers, in_signal, RUN_INPUT, 0, false, false, 0,
     {"BUDBIL GTC Channel 0x11 Freq: 429496.729500 Mhz "}, "", LOG_NONE, ""},
    {"MonitorProfileIsDirectory", MONITOR, m_directory, in_signal, RUN_INPUT, 0, false, false, 0,
     {MONITOR_GTC}, "", LOG_NONE, ""},
    {"MonitorProfile10MBGarbage", MONITOR, m_10mb_garbage, in_signal, RUN_INPUT, 0, false, false, 0,
     {"BUDBIL GTC Channel 0x11 Freq: 100.136000 Mhz "}, "", LOG_NONE, ""},

    // The current directory.
    {"DirectoryPathOver4096", TRACKER, p_deep, in_signal, RUN_DEEP, 0, false, false, 0,
     {"  SYS 0x0509  | Deep |", GTC_DEFAULT}, "", LOG_SAME, ""},
    {"DirectoryRemovedWhileRunning", TRACKER, p_two_networks, nullptr, RUN_REMOVE_DIR, 0, false, false, 0,
     {"  SYS 0x0509  | Before removal |", "  SYS 0x0781  | Unknown network |", "Ch: 23"},
     LOG_GONE + " and cannot be opened again: No such file or directory", LOG_SAME, ""},

    // The log: said once, with the name and the reason; the reports go on.
    {"LogDirectoryReadOnly", TRACKER, l_read_only, in_signal, RUN_INPUT, 0, true, false, 0,
     {SYS_DEFAULT, GTC_DEFAULT, ACK}, LOG_OPEN + "Permission denied" + CONSOLE_ONLY, LOG_NONE, ""},
    {"LogIsDirectory", TRACKER, l_directory, in_signal, RUN_INPUT, 0, false, false, 0,
     {SYS_DEFAULT, GTC_DEFAULT, ACK}, LOG_OPEN + "Is a directory" + CONSOLE_ONLY, LOG_NONE, ""},
    {"LogDiskFull", TRACKER, l_full, in_signal, RUN_INPUT, 0, false, false, 0,
     {SYS_DEFAULT, GTC_DEFAULT, ACK}, LOG_STOP + "No space left on device" + LOG_RETRY, LOG_NONE, ""},

    // Standard input: raw input of any length ends with 0; a bad WAV with a message and 255.
    {"InputEmpty", TRACKER, nothing, in_empty, RUN_INPUT, 0, false, false, 0,
     {"  === PELMORA - MPT1327 Trunktracker ==="}, "", LOG_SAME, ""},
    {"InputOddLength", TRACKER, nothing, in_odd, RUN_INPUT, 0, false, false, 0,
     {SYS_DEFAULT, GTC_DEFAULT, ACK}, "", LOG_SAME, ""},
    {"InputRandom10MB", TRACKER, nothing, in_random, RUN_INPUT, 0, false, false, 0,
     {"  === PELMORA - MPT1327 Trunktracker ==="}, "", LOG_SAME, ""},
    {"WavCutInFormat", TRACKER, nothing, in_wav_cut_in_fmt, RUN_INPUT, 0, false, false, 255,
     {BAD_WAV + "truncated: the stream ends inside the 'fmt ' chunk"}, "", LOG_SAME, ""},
    {"WavCutInData", TRACKER, nothing, in_wav_cut_in_data, RUN_INPUT, 0, false, false, 0,
     {SYS_DEFAULT, GTC_DEFAULT}, "", LOG_SAME, ""},
    {"WavNoChannels", TRACKER, nothing, in_wav_no_channels, RUN_INPUT, 0, false, false, 255,
     {BAD_WAV + "0 channels"}, "", LOG_SAME, ""},
    {"WavRate0", TRACKER, nothing, in_wav_rate_0, RUN_INPUT, 0, false, false, 255,
     {BAD_WAV + "sample rate 0"}, "", LOG_SAME, ""},
    {"WavFormatSizeOverflow", TRACKER, nothing, in_wav_huge_fmt, RUN_INPUT, 0, false, false, 255,
     {BAD_WAV + "fmt chunk of 4294967295 bytes is too large"}, "", LOG_SAME, ""},
    {"WavFrameSizeOverflow", TRACKER, nothing, in_wav_frame_overflow, RUN_INPUT, 0, false, false, 255,
     {BAD_WAV + "block align 65532 does not match 65535 channels of 32 bits"}, "", LOG_SAME, ""},
    {"WavChunkSizeOverflow", TRACKER, nothing, in_wav_huge_chunk, RUN_INPUT, 0, false, false, 255,
     {BAD_WAV + "truncated: the stream ends inside the 'junk' chunk"}, "", LOG_SAME, ""},
    {"WavSizesUnknown", TRACKER, nothing, in_wav_sizes_unknown, RUN_INPUT, 0, false, false, 0,
     {SYS_DEFAULT, GTC_DEFAULT, ACK}, "", LOG_SAME, ""},
    {"WavDataBeyondEnd", TRACKER, nothing, in_wav_data_beyond_end, RUN_INPUT, 0, false, false, 0,
     {SYS_DEFAULT, GTC_DEFAULT, ACK}, "", LOG_SAME, ""},
    {"MonitorInputEmpty", MONITOR, nothing, in_empty, RUN_INPUT, 0, false, false, 0, {}, "", LOG_NONE, ""},
    {"MonitorWavNoChannels", MONITOR, nothing, in_wav_no_channels, RUN_INPUT, 0, false, false, 255,
     {BAD_WAV + "0 channels"}, "", LOG_NONE, ""},

    // Standard output closed early: the default SIGPIPE end, nothing lost
    // from the log; with SIGPIPE ignored the tracker logs on to the end.
    {"StdoutClosed", TRACKER, nothing, nullptr, RUN_CLOSE_STDOUT, 0, false, false, CHILD_KILLED + SIGPIPE,
     {SYS_DEFAULT, GTC_DEFAULT}, "", LOG_HOLDS, ""},
    {"StdoutClosedSigpipeIgnored", TRACKER, nothing, nullptr, RUN_CLOSE_STDOUT, 0, false, true, 0,
     {SYS_DEFAULT, GTC_DEFAULT}, "", LOG_HOLDS, "- ACKK |             General            |     ( 32)  From: 1410   To: 2044"},
    {"MonitorStdoutClosed", MONITOR, nothing, nullptr, RUN_CLOSE_STDOUT, 0, false, false,
     CHILD_KILLED + SIGPIPE, {MONITOR_GTC}, "", LOG_NONE, ""},

    // Signals end the programs at once; the log holds all reported before.
    {"Sigterm", TRACKER, nothing, nullptr, RUN_SIGNAL, SIGTERM, false, false, CHILD_KILLED + SIGTERM,
     {SYS_DEFAULT, GTC_DEFAULT}, "", LOG_HOLDS, ""},
    {"Sigint", TRACKER, nothing, nullptr, RUN_SIGNAL, SIGINT, false, false, CHILD_KILLED + SIGINT,
     {SYS_DEFAULT, GTC_DEFAULT}, "", LOG_HOLDS, ""},
    {"MonitorSigterm", MONITOR, nothing, nullptr, RUN_SIGNAL, SIGTERM, false, false, CHILD_KILLED + SIGTERM,
     {MONITOR_GTC}, "", LOG_NONE, ""},
};

// The deep current directory: 20 names of 250 characters.
std::string deep_sub()
{
    std::string sub;
    for (int i = 0; i < 20; i++)
        sub += std::string(249, char('a' + i)) + std::to_string(i % 10) + "/";
    return sub;
}

bool is_console_only(const std::string &line)
{
    return line.rfind(LOG_OPEN, 0) == 0 || line.rfind(LOG_STOP, 0) == 0 ||
           line.rfind(LOG_GONE, 0) == 0 ||
           (line.rfind("Profile \"", 0) == 0 && line.find(PROFILE_UNREAD) != std::string::npos);
}

// The complete console lines that the log should hold.
std::vector<std::string> console_reports(const std::string &out)
{
    std::vector<std::string> lines;
    for (const std::string &line : console_lines(out))
        if (!is_console_only(line))
            lines.push_back(line);
    return lines;
}

bool log_is_file(const std::string &dir)
{
    struct stat st;
    return lstat((dir + "/log.txt").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

class BadInput : public ::testing::TestWithParam<bad_input_case> {};

TEST_P(BadInput, VisibleResult)
{
    const bad_input_case &c = GetParam();
    if (c.asNobody && geteuid() == 0 && child_nobody_uid() < 0) {
        GTEST_SKIP() << "root without a user nobody: permissions cannot be tested";
    }
    temp_dir dir;
    const std::string sub = c.mode == RUN_DEEP ? deep_sub() : "";
    ASSERT_TRUE(make_deep(dir.path, sub));
    if (c.mode == RUN_DEEP) {
        ASSERT_GT(dir.path.size() + sub.size(), 4096u);
    }
    c.prepare(dir.path, sub);

    child_spec o;
    o.argv = {c.program};
    o.dir = dir.path + "/" + sub;
    o.asNobody = c.asNobody;
    o.ignoreSigpipe = c.ignoreSigpipe;
    std::string out;
    std::string log;
    int status = -1;
    const std::string marker = c.program == TRACKER ? GTC_DEFAULT : MONITOR_GTC;

    if (c.mode == RUN_INPUT || c.mode == RUN_DEEP) {
        o.in = CHILD_FILE;
        o.input = c.input();
        o.outFile = dir.path + "/.stdout";
        const child_result r = child_run(&o);
        status = r.status;
        out = r.out;
        if (c.mode == RUN_DEEP)
            log = read_deep(dir.path, sub, "log.txt");
        else
            log = dir.log();
    } else {
        o.in = CHILD_OPEN_PIPE;
        child ch = child_start(&o);
        ASSERT_TRUE(child_feed(&ch, signal_raw()));
        ASSERT_TRUE(child_read_until(&ch, marker, &out)) << out;
        int heldLog = -1;
        if (c.mode == RUN_REMOVE_DIR) {
            heldLog = open((dir.path + "/log.txt").c_str(), O_RDONLY | O_CLOEXEC);
            remove_tree(dir.path);
        }
        if (c.mode == RUN_SIGNAL)
            kill(ch.pid, c.signal);
        if (c.mode == RUN_CLOSE_STDOUT)
            child_close_output(&ch);
        if (c.mode != RUN_SIGNAL)
            child_feed(&ch, signal_later_raw());  // may fail: the program may be gone
        child_close_input(&ch);
        if (ch.out >= 0)
            child_read_rest(&ch, &out);
        status = child_wait(&ch);
        if (heldLog >= 0) {
            char buf[65536];
            for (ssize_t n; (n = read(heldLog, buf, sizeof buf)) > 0;)
                log.append(buf, size_t(n));
            close(heldLog);
        } else {
            log = dir.log();
        }
    }

    EXPECT_EQ(status, c.status) << out;
    for (const std::string &text : c.shows)
        EXPECT_NE(out.find(text), std::string::npos) << "console lacks: " << text << "\n" << out;
    if (!c.once.empty()) {
        EXPECT_EQ(count_of(out, c.once), 1) << "said once: " << c.once << "\n" << out;
    }
    bool lastWhole = false;
    const std::vector<std::string> logged = log_lines(log, &lastWhole);
    const std::vector<std::string> reported = console_reports(out);
    switch (c.log) {
    case LOG_SAME:
        EXPECT_TRUE(lastWhole);
        EXPECT_EQ(logged, reported) << "log:\n" << log << "\nconsole:\n" << out;
        break;
    case LOG_HOLDS:
        EXPECT_TRUE(lastWhole);
        ASSERT_GE(logged.size(), reported.size()) << log;
        EXPECT_EQ(std::vector<std::string>(logged.begin(), logged.begin() + long(reported.size())),
                  reported) << "log:\n" << log << "\nconsole:\n" << out;
        break;
    case LOG_NONE:
        EXPECT_FALSE(log_is_file(dir.path));
        break;
    }
    if (!c.logHas.empty()) {
        EXPECT_NE(log.find(c.logHas), std::string::npos) << log;
    }
    if (c.mode == RUN_DEEP)
        remove_tree(dir.path + "/" + sub.substr(0, sub.find('/')));
}

INSTANTIATE_TEST_SUITE_P(Table, BadInput, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<bad_input_case> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
