// SPDX-License-Identifier: GPL-2.0-or-later
// A log whose writes fail for a while (a disk full, then freed; an I/O
// error): no part of a line in the file, one message a failure, the log
// tried again at every report, and a note of the lines it missed: a line
// of text in the tracker's log, a JSON object in a JSON log.
#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "child.h"
#include "logfile.h"
#include "text.h"
#include "pprint.h"
#include "write_wrap.h"

namespace {

// A step: a text for pprint, or (text null) a new limit of the disk.
struct step {
    const char *text;
    long limit = 0;
    int err = 0;
};
const long FREE = -1;

const char FULL[] =
    "Log file \"log.txt\" cannot be written: No space left on device; reporting on the "
    "console, trying the log again at every report\n";
const char IOERR[] =
    "Log file \"log.txt\" cannot be written: Input/output error; reporting on the "
    "console, trying the log again at every report\n";

TEST(LogFaults, LinesTheLogCannotTakeAreLeftOutWholeAndCounted)
{
    const struct {
        const char *what;
        std::vector<step> steps;
        std::string console;
        std::string log;
    } cases[] = {
        {"full in the middle of a line, then freed",
         {{"first", 0, 0}, {nullptr, 9, ENOSPC}, {"second line"}, {"third"}, {"ALOHA"},
          {nullptr, FREE, 0}, {"fourth"}, {"fifth"}},
         std::string("first\nsecond line\n") + FULL + "third\nALOHA       " +
             std::string(12, '\b') + "fourth\nLog file \"log.txt\" written again; report lines missing "
         "from it: 2\nfifth\n",
         "first\nLog file \"log.txt\" written again; report lines missing from it: 2\nfourth\nfifth\n"},
        {"freed only enough for part of the note: the line is missed too",
         {{nullptr, 0, ENOSPC}, {"one"}, {nullptr, 20, ENOSPC}, {"two"}, {nullptr, FREE, 0},
          {"three"}},
         std::string("one\n") + FULL + "two\nthree\nLog file \"log.txt\" written again; report lines missing "
         "from it: 2\n",
         "Log file \"log.txt\" written again; report lines missing from it: 2\nthree\n"},
        {"two failures, two messages",
         {{nullptr, 0, EIO}, {"a"}, {nullptr, FREE, 0}, {"b"}, {nullptr, 0, ENOSPC}, {"c"},
          {"d"}, {nullptr, FREE, 0}, {"e"}},
         std::string("a\n") + IOERR + "b\nLog file \"log.txt\" written again; report lines missing "
         "from it: 1\nc\n" + FULL + "d\ne\nLog file \"log.txt\" written again; report lines missing "
         "from it: 2\n",
         "Log file \"log.txt\" written again; report lines missing from it: 1\nb\n"
         "Log file \"log.txt\" written again; report lines missing from it: 2\ne\n"},
    };
    for (const auto &c : cases) {
        temp_dir dir;
        const child_result r = child_run_in(dir.path, [&] {
            pprint_open_log("log.txt");
            for (const step &s : c.steps) {
                if (s.text)
                    pprint(s.text);
                else
                    write_wrap_limit(s.limit, s.err);
            }
            return 0;
        });
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.out, c.console) << c.what;
        EXPECT_EQ(dir.log(), c.log) << c.what;
    }
}

// A JSON log (the follower's calls log) on the same disk: its note is an
// object that JSON readers take (the count, and when the first and the
// last missed line failed), every other line is whole, and the messages
// name the log on the console and on standard error.
TEST(LogFaults, AJsonLogNotesWhatItMissedAsJson)
{
    temp_dir dir;
    child_spec s;
    s.dir = dir.path;
    s.errFile = dir.path + "/stderr.txt";
    s.body = [] {
        logfile log = {};
        if (logfile_open(&log, "calls.json", LOGFILE_JSON) != 0)
            return 1;
        logfile_line(&log, "{\"n\":1}");
        write_wrap_limit(5, ENOSPC);
        logfile_line(&log, "{\"n\":2}");
        logfile_line(&log, "{\"n\":3}");
        write_wrap_limit(FREE, 0);
        logfile_line(&log, "{\"n\":4}");
        return 0;
    };
    const child_result r = child_run(&s);
    EXPECT_EQ(r.status, 0);
    const std::string full = "Log file \"calls.json\" cannot be written: No space left on device; reporting on "
                             "the console, trying the log again at every report\n";
    const std::string again = "Log file \"calls.json\" written again; report lines missing from it: 2\n";
    EXPECT_EQ(r.out, full + again);
    EXPECT_EQ(r.err, "test_pelmora_log_faults: " + full + "test_pelmora_log_faults: " + again);
    // {"n":1}, the note, {"n":4}: the note's times in the calls' own form.
    const std::string log = dir.read("calls.json");
    const std::string head = "{\"n\":1}\n{\"missed\":2,\"since\":\"", mid = "\",\"until\":\"",
                      tail = "\"}\n{\"n\":4}\n";
    const size_t time = 29;  // 2026-12-18T17:57:44.123+01:00
    ASSERT_EQ(log.size(), head.size() + time + mid.size() + time + tail.size()) << log;
    EXPECT_EQ(log.substr(0, head.size()), head) << log;
    EXPECT_EQ(log.substr(head.size() + time, mid.size()), mid) << log;
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail) << log;
    const std::string since = log.substr(head.size(), time), until = log.substr(head.size() + time + mid.size(), time);
    for (const std::string &t : {since, until})
        EXPECT_TRUE(t[4] == '-' && t[10] == 'T' && t[19] == '.' && (t[23] == '+' || t[23] == '-') && t[26] == ':')
            << t;
    EXPECT_LE(since, until);
}

}  // namespace
