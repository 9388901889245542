// SPDX-License-Identifier: GPL-2.0-or-later
// Network profiles from "pelmora.ini", the banner and the announcement of
// every newly heard network.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "child.h"
#include "mpt1327.h"
#include "network.h"
#include "text.h"

namespace {

const std::string BANNER = "\n  === PELMORA - MPT1327 Trunktracker ===\t<TIME>\n\n";
const std::string NEW_NETWORK =
    "**************************   New Trunking Network   **************************\n";
const std::string STARS =
    "******************************************************************************\n";

std::string block(const std::string &sys, const std::string &name, const std::string &cc)
{
    return NEW_NETWORK + "  SYS " + sys + "  | " + name + " |  Control Ch.: " + cc + " MHz\n" +
           STARS + "\n";
}

// Prints the frequencies of the given channels under the current profile.
void print_freqs(std::initializer_list<unsigned> channels)
{
    for (unsigned c : channels)
        std::printf("[%u:%.4f]", c, pelmora_freq(c));
}

const char HARBOUR[] =
    "[0x7fff]\nNAME=Harbour network\nBASE=2290000\nOFFSET=1\nSTEP=250\nCC=2290000\n";

TEST(Network, ProfilesAndFrequencies)
{
    const std::string DEFAULTS = "[0:229.0000][1:229.0125][40:229.5000][100:230.2500][1023:241.7875]";
    const struct {
        const char *ini;     // nullptr: no file
        uint16_t code;       // network announced
        std::string before;  // frequencies under the start-up profile
        std::string block;   // the announcement
        std::string after;   // frequencies under the network's profile
    } cases[] = {
        // Defaults without a file: 229.0 + channel * 0.0125.
        {nullptr, 0x7FFF, DEFAULTS, block("0x7fff", "Unknown network", "229.0000"), DEFAULTS},
        // A section of its own: channel 40 of this network is at 229.975 MHz.
        {HARBOUR, 0x7FFF, DEFAULTS, block("0x7fff", "Harbour network", "229.0000"),
         "[0:228.9750][1:229.0000][40:229.9750][100:231.4750][1023:254.5500]"},
        // A network without a section takes the defaults, not the start-up
        // profile; OFFSET=0 moves every channel down by two spacings.
        {"[0xffff]\nNAME=Start\nBASE=1000000\nOFFSET=0\nSTEP=100\nCC=1500000\n", 0x0001,
         "[0:99.9800][1:99.9900][40:100.3800][100:100.9800][1023:110.2100]",
         block("0x0001", "Unknown network", "229.0000"), DEFAULTS},
        // Section names are lower-case hex of the code; code 0 is "0x0000".
        {"[0x0000]\nNAME=Zero\nCC=1234567\n", 0x0000, DEFAULTS,
         block("0x0000", "Zero", "123.4567"), DEFAULTS},
    };
    for (const auto &c : cases) {
        temp_dir dir;
        if (c.ini)
            dir.write("pelmora.ini", c.ini);
        const child_result r = child_run_in(dir.path, [&] {
            mpt1327_setup();
            print_freqs({0, 1, 40, 100, 1023});
            on_system_codeword(c.code);
            print_freqs({0, 1, 40, 100, 1023});
            return 0;
        });
        const char *what = c.ini ? c.ini : "no file";
        EXPECT_EQ(mask_times(r.out), BANNER + c.before + c.block + c.after) << what;
        EXPECT_EQ(mask_times(dir.log()), BANNER + c.block) << what;
    }
}

TEST(Network, AnnouncesEachChangeOfCode)
{
    const char ini[] = "[0x0001]\nNAME=One\nCC=1000000\n[0x0002]\nNAME=Two\nCC=2000000\n";
    const struct {
        std::vector<uint16_t> codes;
        std::string log;
    } cases[] = {
        {{1, 1, 1}, BANNER + block("0x0001", "One", "100.0000")},
        {{1, 2, 1},
         BANNER + block("0x0001", "One", "100.0000") + block("0x0002", "Two", "200.0000") +
             block("0x0001", "One", "100.0000")},
    };
    for (const auto &c : cases) {
        temp_dir dir;
        dir.write("pelmora.ini", ini);
        const child_result r = child_run_in(dir.path, [&] {
            mpt1327_setup();
            for (uint16_t code : c.codes)
                on_system_codeword(code);
            return 0;
        });
        EXPECT_EQ(mask_times(r.out), c.log);
        EXPECT_EQ(mask_times(dir.log()), c.log);
    }
}

// A profile that cannot be read at a network change (made so by the
// tracker's user while it runs): named once on the console, and every
// network keeps the plan the file gave when it was last read, so calls
// are logged at the right frequencies; a network the file had no section
// for takes the defaults.
void spoil_by_directory()
{
    unlink("pelmora.ini");
    mkdir("pelmora.ini", 0755);
}
void spoil_by_mode() { chmod("pelmora.ini", 0); }

TEST(Network, ProfileMadeUnreadableKeepsThePlansLastRead)
{
    const struct {
        const char *what;
        void (*spoil)();
        bool asNobody;  // root reads a file of mode 000
        const char *reason;
    } cases[] = {
        {"a directory at its name", spoil_by_directory, false, "Is a directory"},
        {"mode 000, the tracker run as nobody", spoil_by_mode, true, "Permission denied"},
    };
    const char ini[] = "[0x0001]\nNAME=One\nCC=1000000\nSTEP=250\n"
                       "[0x0002]\nNAME=Two\nCC=2000000\nOFFSET=12\n";
    for (const auto &c : cases) {
        if (c.asNobody && geteuid() == 0 && child_nobody_uid() < 0) {
            ADD_FAILURE() << c.what << ": no user nobody to run as";
            continue;
        }
        temp_dir dir;
        chmod(dir.path.c_str(), 0777);
        child_spec s;
        s.dir = dir.path;
        s.asNobody = c.asNobody;
        s.body = [&] {
            std::ofstream("pelmora.ini") << ini;  // the tracker's user's own file
            mpt1327_setup();
            on_system_codeword(1);
            print_freqs({40});
            c.spoil();
            for (uint16_t code : {2, 1, 3}) {
                on_system_codeword(code);
                print_freqs({40});
            }
            return 0;
        };
        const child_result r = child_run(&s);
        const std::string message = "Profile \"" + dir.path + "/pelmora.ini\" cannot be read: " +
                                    c.reason + "; using the plans it held when last read\n";
        EXPECT_EQ(mask_times(r.out),
                  BANNER + block("0x0001", "One", "100.0000") + "[40:230.0000]" + message +
                      block("0x0002", "Two", "200.0000") + "[40:229.6250]" +
                      block("0x0001", "One", "100.0000") + "[40:230.0000]" +
                      block("0x0003", "Unknown network", "229.0000") + "[40:229.5000]")
            << c.what;
        EXPECT_EQ(mask_times(dir.log()),
                  BANNER + block("0x0001", "One", "100.0000") + block("0x0002", "Two", "200.0000") +
                      block("0x0001", "One", "100.0000") +
                      block("0x0003", "Unknown network", "229.0000"))
            << c.what;
    }
}

TEST(Network, SecondRunAppendsAfterItsOwnBanner)
{
    temp_dir dir;
    for (int run = 0; run < 2; run++)
        child_run_in(dir.path, [] {
            mpt1327_setup();
            on_system_codeword(0x0509);
            return 0;
        });
    const std::string one = BANNER + block("0x0509", "Unknown network", "229.0000");
    EXPECT_EQ(mask_times(dir.read("log.txt")), one + one);
}

TEST(Network, LongAndOddNamesAreShownWhole)
{
    const std::string long_name(254, 'N');
    const struct { std::string ini_name; std::string shown; } cases[] = {
        {long_name, long_name},
        {long_name + "cut", long_name},  // names are cut to 254 characters
        {"100% %s %n", "100% %s %n"},
    };
    for (const auto &c : cases) {
        temp_dir dir;
        dir.write("pelmora.ini", "[0x0042]\nNAME=" + c.ini_name + "\nCC=99999999\n");
        const child_result r = child_run_in(dir.path, [] {
            mpt1327_setup();
            on_system_codeword(0x42);
            return 0;
        });
        const std::string expected = BANNER + block("0x0042", c.shown, "9999.9999");
        EXPECT_EQ(mask_times(r.out), expected);
        EXPECT_EQ(mask_times(dir.log()), expected);
    }
}

}  // namespace
