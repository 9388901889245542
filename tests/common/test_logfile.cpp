// SPDX-License-Identifier: GPL-2.0-or-later
// The log writer while its file is deleted, renamed, replaced or
// truncated under it, and on SIGHUP: every line in the file now at the
// log's name (or, while that cannot be opened, in the old one), none lost
// or doubled, a change of file said once on the console.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "child.h"
#include "logfile.h"
#include "text.h"

namespace {

// What is done to the log between two lines (in the log's directory).
void rm_log() { unlink("log.txt"); }
void rename_log() { rename("log.txt", "log.txt.1"); }
void create_log() { std::fclose(std::fopen("log.txt", "w")); }  // logrotate's create
void truncate_log() { truncate("log.txt", 0); }                  // logrotate's copytruncate
void hangup() { raise(SIGHUP); }
void dir_at_name() { mkdir("log.txt", 0755); }
void dir_away() { rmdir("log.txt"); }

// A step: a line for the log, or (text null) something done to its file.
struct step {
    const char *text;
    void (*act)() = nullptr;
};

const std::string NEW =
    "Log file \"log.txt\" was deleted or renamed; reports go to a new \"log.txt\"\n";
const std::string NO_REOPEN =
    "Log file \"log.txt\" was deleted or renamed and cannot be opened again: Is a directory; "
    "reports go to the old file, trying the name again at every report\n";

TEST(Logfile, FollowsItsNameWhenTheFileIsDeletedRenamedOrHungUp)
{
    const struct {
        const char *what;
        std::vector<step> steps;
        std::string console;
        std::string log;      // log.txt afterwards
        std::string rotated;  // log.txt.1 afterwards
    } cases[] = {
        {"deleted", {{"one"}, {nullptr, rm_log}, {"two"}, {"three"}}, NEW, "two\nthree\n", ""},
        {"renamed away", {{"one"}, {nullptr, rename_log}, {"two"}, {"three"}}, NEW,
         "two\nthree\n", "one\n"},
        {"renamed and created again (logrotate's create), then SIGHUP",
         {{"one"}, {nullptr, rename_log}, {nullptr, create_log}, {nullptr, hangup}, {"two"},
          {"three"}},
         NEW, "two\nthree\n", "one\n"},
        {"SIGHUP with the file in place: opened again, nothing said or doubled",
         {{"one"}, {nullptr, hangup}, {"two"}, {nullptr, hangup}, {nullptr, hangup}, {"three"}},
         "", "one\ntwo\nthree\n", ""},
        {"truncated in place (logrotate's copytruncate): the same file",
         {{"one"}, {nullptr, truncate_log}, {"two"}, {"three"}}, "", "two\nthree\n", ""},
        {"renamed and a directory put at the name: the old file keeps the lines until the name "
         "can be opened",
         {{"one"}, {nullptr, rename_log}, {nullptr, dir_at_name}, {"two"}, {"three"},
          {nullptr, dir_away}, {"four"}},
         NO_REOPEN + NEW, "four\n", "one\ntwo\nthree\n"},
    };
    for (const auto &c : cases) {
        temp_dir dir;
        const child_result r = child_run_in(dir.path, [&] {
            logfile log = {};
            if (logfile_open(&log, "log.txt") != 0)
                return 1;
            for (const step &s : c.steps) {
                if (s.text)
                    logfile_line(&log, s.text);
                else
                    s.act();
            }
            return 0;
        });
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.out, c.console) << c.what;
        EXPECT_EQ(dir.log(), c.log) << c.what;
        EXPECT_EQ(dir.read("log.txt.1"), c.rotated) << c.what;
    }
}

}  // namespace
