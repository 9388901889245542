// SPDX-License-Identifier: GPL-2.0-or-later
// Durability of the tracker's log: a report on the console is already in
// "log.txt", and a program killed with SIGKILL (no chance to flush
// anything) leaves every line reported before, the last one whole. And
// both programs show every report while they wait for more sound.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "child.h"
#include "deep.h"
#include "text.h"

namespace {

// The report line of a data call on channel chan.
std::string call_line(int chan)
{
    char text[96];
    std::snprintf(text, sizeof text, "-  GTC | Call type: data  | ( 32) From:1201 To:1305 | Ch:%3d Freq:",
                  chan);
    return text;
}

// The signal of one data call on channel chan.
std::string call_signal(int chan)
{
    return generate("sys 0x0509\ngtc data pfix=32 ident1=1305 ident2=1201 chan=" +
                    std::to_string(chan) + "\n");
}

// The program started in dir, its standard input a pipe the test feeds.
child start_fed(const char *program, const temp_dir &dir)
{
    child_spec o;
    o.argv = {program};
    o.dir = dir.path;
    o.in = CHILD_OPEN_PIPE;
    return child_start(&o);
}

int lines_with(const std::vector<std::string> &lines, const std::string &text)
{
    int n = 0;
    for (const std::string &line : lines)
        n += line.find(text) != std::string::npos;
    return n;
}

TEST(Durability, KillAfterPacedReportsLosesNothing)
{
    const int K = 8;
    temp_dir dir;
    child ch = start_fed(PELMORA_BIN, dir);
    std::string out;
    for (int i = 1; i <= K; i++) {
        // One call per piece of signal, fed only once the last is reported.
        const int chan = 100 + i;
        ASSERT_TRUE(child_feed(&ch, call_signal(chan)));
        ASSERT_TRUE(child_read_until(&ch, call_line(chan), &out)) << out;
        // On the console, so already in the log.
        EXPECT_EQ(lines_with(log_lines(dir.read("log.txt")), call_line(chan)), 1) << "report " << i;
    }
    kill(ch.pid, SIGKILL);
    EXPECT_EQ(child_wait(&ch), CHILD_KILLED + SIGKILL);

    bool lastWhole = false;
    const std::vector<std::string> logged = log_lines(dir.read("log.txt"), &lastWhole);
    EXPECT_TRUE(lastWhole);
    for (int i = 1; i <= K; i++)
        EXPECT_EQ(lines_with(logged, call_line(100 + i)), 1) << "report " << i;
}

TEST(Durability, MonitorShowsEachReportWhileWaitingForSound)
{
    // The compact monitor flushes its console only after a network name;
    // the rest of a report must still be shown once the sound pauses.
    temp_dir dir;
    child ch = start_fed(PELMINO_BIN, dir);
    std::string out;
    for (int i = 1; i <= 4; i++) {
        const int chan = 100 + i;
        ASSERT_TRUE(child_feed(&ch, call_signal(chan)));
        char line[96];
        std::snprintf(line, sizeof line, "BUDBIL GTC Channel 0x%x Freq: ", chan);
        ASSERT_TRUE(child_read_until(&ch, std::string(line), &out)) << out;
        ASSERT_TRUE(child_read_until(&ch, "Ident1: 0x519 Data \n", &out)) << "report " << i << ": " << out;
        out.clear();
    }
    kill(ch.pid, SIGKILL);
    EXPECT_EQ(child_wait(&ch), CHILD_KILLED + SIGKILL);
}

TEST(Durability, KillDuringFastDecodingLeavesWholeLines)
{
    // A long recording decoded as fast as the machine allows, killed while
    // it reports (its reports fill more than a pipe holds, so it is still
    // running): every line the console showed is in the log, in order, and
    // the log ends with a whole line.
    std::string scenario = "sys 0x0509\n";
    for (int i = 0; i < 2000; i++)
        scenario += "gtc data pfix=32 ident1=1305 ident2=1201 chan=" + std::to_string(i % 1000) + "\n";
    temp_dir dir;
    dir.write("signal", generate(scenario));
    child_spec o;
    o.argv = {PELMORA_BIN};
    o.dir = dir.path;
    o.in = CHILD_PATH;
    o.input = dir.path + "/signal";
    child ch = child_start(&o);
    std::string out;
    ASSERT_TRUE(child_read_until(&ch, call_line(50), &out)) << out;
    kill(ch.pid, SIGKILL);
    EXPECT_EQ(child_wait(&ch), CHILD_KILLED + SIGKILL);

    bool lastWhole = false;
    const std::vector<std::string> logged = log_lines(dir.read("log.txt"), &lastWhole);
    EXPECT_TRUE(lastWhole);
    const std::vector<std::string> shown = console_lines(out);
    ASSERT_GE(logged.size(), shown.size());
    EXPECT_EQ(std::vector<std::string>(logged.begin(), logged.begin() + long(shown.size())), shown);
    EXPECT_GE(lines_with(logged, "-  GTC |"), 51);
}

}  // namespace
