// SPDX-License-Identifier: GPL-2.0-or-later
// Console and log output: transient idle lines and logged lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "child.h"
#include "pprint.h"
#include "text.h"

namespace {

std::string backspaces(int n) { return std::string(n, '\b'); }
const std::string BLANK = std::string(10, ' ') + backspaces(10);

TEST(Pprint, IdleAndOrdinaryLines)
{
    const struct {
        std::vector<const char *> texts;
        std::string console;
        std::string log;
    } cases[] = {
        {{"ALOHA", "ALOHA"}, "ALOHA       " + backspaces(12) + BLANK, ""},
        {{"REQ / AHOY", "- ACK line"},
         "REQ / AHOY       " + backspaces(17) + "- ACK line\n", "- ACK line\n"},
        {{"ALOHA", "REQ / AHOY", "MISC"},
         "ALOHA       " + backspaces(12) + BLANK + "MISC       " + backspaces(11), ""},
        {{"MISC", "ordinary", "MISC"},
         "MISC       " + backspaces(11) + "ordinary\n" + "MISC       " + backspaces(11),
         "ordinary\n"},
        {{"ALOx", "alo", " ALO"},
         "ALOx       " + backspaces(11) + "alo\n ALO\n", "alo\n ALO\n"},
        {{"100% sure %s %n"}, "100% sure %s %n\n", "100% sure %s %n\n"},
    };
    for (const auto &c : cases) {
        temp_dir dir;
        const child_result r = child_run_in(dir.path, [&] {
            pprint_open_log("log.txt");
            for (const char *t : c.texts)
                pprint(t);
            return 0;
        });
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.console) << c.texts[0];
        EXPECT_EQ(dir.log(), c.log) << c.texts[0];
    }
}

TEST(Pprint, EveryLineIsInTheLogWhenTheCallReturns)
{
    temp_dir dir;
    const child_result r = child_run_in(dir.path, [&]() -> int {
        pprint_open_log("log.txt");
        pprint("first");
        pprint("ALOHA");
        pprint("second");
        _exit(3);  // no orderly end: nothing is flushed after this
    });
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(dir.log(), "first\nsecond\n");
}

// Opens the log and reports two lines.
int two_lines()
{
    pprint_open_log("log.txt");
    pprint("a line");
    pprint("another");
    return 0;
}

TEST(Pprint, LogThatCannotBeOpenedIsReportedOnceAndConsoleGoesOn)
{
    temp_dir dir;
    std::filesystem::create_directory(dir.path + "/log.txt");
    const child_result r = child_run_in(dir.path, two_lines);
    EXPECT_EQ(r.out,
              "Cannot open log file \"log.txt\": Is a directory; reporting on the console only\n"
              "a line\nanother\n");
}

TEST(Pprint, LogWriteFailureIsReportedOnceAndConsoleGoesOn)
{
    temp_dir dir;
    std::filesystem::create_symlink("/dev/full", dir.path + "/log.txt");
    const child_result r = child_run_in(dir.path, two_lines);
    EXPECT_EQ(r.out,
              "a line\n"
              "Log file \"log.txt\" cannot be written: No space left on device; reporting on "
              "the console, trying the log again at every report\nanother\n");
}

}  // namespace
