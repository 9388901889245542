// SPDX-License-Identifier: GPL-2.0-or-later
// Channel plans from a profile that comes, goes and cannot be read: a
// missing file is no error and gives the defaults; one that exists but
// cannot be read is named once, with the reason, and the plans come from
// its text as last read; reading it again is said too. A network's
// section is its system code's, and the plan cache keeps each network's
// plan in place, read again when asked.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "child.h"
#include "netplan.h"
#include "text.h"

namespace {

const char FIRST[] = "[net]\nNAME=First\nCC=1000000\nFIRST=5\nLAST=30\n";
const char SECOND[] = "[net]\nNAME=Second\n";

// What is done to the profile "p.ini" before a load.
void write_first() { std::ofstream("p.ini") << FIRST; }
void write_second() { std::ofstream("p.ini") << SECOND; }
void remove_file() { unlink("p.ini"); }
void make_directory() { unlink("p.ini"); mkdir("p.ini", 0755); }
void remove_directory() { rmdir("p.ini"); }
void make_fifo() { unlink("p.ini"); mkfifo("p.ini", 0644); }
void leave() {}

// A load of section "net" after act: what the console says first, then
// the name, control channel, channel range and result the load gives.
struct load {
    void (*act)();
    std::string said;
    const char *shown;  // "NAME CC FIRST-LAST RESULT", RESULT 0 or error
};

const std::string IS_DIR = "Profile \"p.ini\" cannot be read: Is a directory; ";
const std::string KEPT = "using the plans it held when last read\n";
const std::string DEFAULTS = "using the default plan\n";
const std::string AGAIN = "Profile \"p.ini\" read again\n";

TEST(Netplan, UnreadableProfileKeepsWhatWasLastRead)
{
    const struct {
        const char *what;
        std::vector<load> loads;
    } cases[] = {
        {"a directory after a read, removed, then a file again",
         {{write_first, "", "First 100.0000 5-30 0"},
          {make_directory, IS_DIR + KEPT, "First 100.0000 5-30 error"},
          {leave, "", "First 100.0000 5-30 error"},
          {remove_directory, "", "Unknown network 229.0000 1-1023 0"},
          {write_second, "", "Second 229.0000 1-1023 0"}}},
        {"a file again straight after: said",
         {{write_first, "", "First 100.0000 5-30 0"},
          {make_directory, IS_DIR + KEPT, "First 100.0000 5-30 error"},
          {[] { rmdir("p.ini"); write_second(); }, AGAIN, "Second 229.0000 1-1023 0"}}},
        {"never read: the defaults; a pipe is not a regular file; each reason said",
         {{make_fifo, "Profile \"p.ini\" cannot be read: not a regular file; " + DEFAULTS,
           "Unknown network 229.0000 1-1023 error"},
          {make_directory, IS_DIR + DEFAULTS, "Unknown network 229.0000 1-1023 error"},
          {[] { rmdir("p.ini"); write_first(); }, AGAIN, "First 100.0000 5-30 0"}}},
        {"missing, before and after a read: no error, the defaults",
         {{leave, "", "Unknown network 229.0000 1-1023 0"},
          {write_first, "", "First 100.0000 5-30 0"},
          {remove_file, "", "Unknown network 229.0000 1-1023 0"},
          {make_directory, IS_DIR + DEFAULTS, "Unknown network 229.0000 1-1023 error"}}},
    };
    for (const auto &c : cases) {
        temp_dir dir;
        const child_result r = child_run_in(dir.path, [&] {
            for (const load &l : c.loads) {
                l.act();
                netplan p;
                const int err = netplan_load(&p, "net", "p.ini");
                std::printf("= %s %.4f %u-%u %s\n", p.name, p.control, p.first, p.last,
                            err == 0 ? "0" : "error");
            }
            return 0;
        });
        std::string expected;
        for (const load &l : c.loads)
            expected += l.said + "= " + l.shown + "\n";
        EXPECT_EQ(r.out, expected) << c.what;
    }
}

// The section of a system code: "0x" and four hex digits, matched
// without regard to case; 0xffff the start-up section.
TEST(Netplan, SystemSectionNamedByItsCode)
{
    temp_dir dir;
    dir.write("p.ini",
              "[0x1]\nNAME=Short\n[0x0001]\nNAME=One\n[0X2A5C]\nNAME=Upper\n"
              "[0xffff]\nNAME=Start\n[0x7fff]\nNAME=Top\n");
    const std::string file = dir.path + "/p.ini";
    const struct {
        uint16_t code;
        const char *name;
    } cases[] = {
        {0x0001, "One"}, {0x2a5c, "Upper"}, {0xffff, "Start"}, {0x7fff, "Top"},
        {0x0002, "Unknown network"},
    };
    for (const auto &c : cases) {
        netplan p;
        EXPECT_EQ(netplan_load_system(&p, c.code, file.c_str()), 0);
        EXPECT_STREQ(p.name, c.name) << std::hex << c.code;
    }
}

// Each network's plan at an address of its own, read the first time it is
// asked for and kept (an edit is not seen) until it is asked for again;
// a full cache lends its last entry to the networks it has no room for.
TEST(Netplan, CacheKeepsEachNetworkInPlace)
{
    temp_dir dir;
    const std::string file = dir.path + "/p.ini";
    auto write = [&](const char *tag) {
        std::string text;
        for (unsigned code = 0; code <= NETPLAN_CACHE_SYSTEMS; code++) {
            char section[40];
            std::snprintf(section, sizeof section, "[0x%4.4x]\nNAME=%s%u\n", code, tag, code);
            text += section;
        }
        dir.write("p.ini", text + "[0xffff]\nNAME=" + tag + "start\n");
    };
    netplan_cache c;
    netplan_cache_init(&c, file.c_str());
    write("a");
    netplan *start = netplan_cache_get(&c, 0xffff, false);
    netplan *one = netplan_cache_get(&c, 1, false);
    EXPECT_STREQ(start->name, "astart");
    EXPECT_STREQ(one->name, "a1");
    EXPECT_NE(start, one);

    write("b");
    EXPECT_EQ(netplan_cache_get(&c, 1, false), one);
    EXPECT_STREQ(one->name, "a1") << "kept until read again";
    EXPECT_EQ(netplan_cache_get(&c, 1, true), one);
    EXPECT_STREQ(one->name, "b1") << "read again in place";
    EXPECT_STREQ(start->name, "astart") << "another network's plan untouched";

    // Codes 2.. fill the cache; the last entry then goes to each newcomer.
    for (uint16_t code = 2; code < NETPLAN_CACHE_SYSTEMS; code++)
        netplan_cache_get(&c, code, false);
    netplan *last = netplan_cache_get(&c, NETPLAN_CACHE_SYSTEMS - 1, false);
    EXPECT_EQ(c.count, NETPLAN_CACHE_SYSTEMS);
    EXPECT_EQ(netplan_cache_get(&c, NETPLAN_CACHE_SYSTEMS, false), last);
    EXPECT_STREQ(last->name, ("b" + std::to_string(NETPLAN_CACHE_SYSTEMS)).c_str());
    EXPECT_EQ(netplan_cache_get(&c, NETPLAN_CACHE_SYSTEMS - 1, false), last);
    EXPECT_STREQ(last->name, ("b" + std::to_string(NETPLAN_CACHE_SYSTEMS - 1)).c_str());
    EXPECT_EQ(netplan_cache_get(&c, 1, false), one);
    EXPECT_STREQ(one->name, "b1");
    EXPECT_STREQ(start->name, "astart");
}

}  // namespace
