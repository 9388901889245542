// SPDX-License-Identifier: GPL-2.0-or-later
// The compact monitor's reports, byte for byte.
#include <gtest/gtest.h>

#include "child.h"
#include "codeword.h"
#include "mpt1327.h"
#include "text.h"

namespace {

// Loads the profile, then handles each codeword: system codewords (bit 0
// clear) by their code, address codewords by the register.
child_result monitor(const std::vector<uint64_t> &codewords, const char *ini = nullptr)
{
    temp_dir dir;
    if (ini)
        dir.write("pelmino.ini", ini);
    return child_run_in(dir.path, [&] {
        mpt1327_setup();
        for (uint64_t cw : codewords) {
            mpt1327_reg reg;
            codeword_to_reg(cw, &reg);
            if (cw >> 63)
                on_address_codeword(&reg);
            else
                on_system_codeword(reg.w[0] & 0x7FFF);
        }
        return 0;
    });
}

TEST(Monitor, NetworkNames)
{
    const struct { uint16_t code; const char *name; } cases[] = {
        {1289, "BUDBIL "}, {1921, "SKANSKA "}, {9361, "MPT Comm "},
        {1, "SYS 0x0001 "}, {0x7FFF, "SYS 0x7fff "}, {0x19A9, "SYS 0x19a9 "},
    };
    for (const auto &c : cases) {
        const uint64_t sys = codeword_system(c.code, MPT1327_SYNC);
        EXPECT_EQ(monitor({sys, sys}).out, std::string(c.name) + c.name);
    }
}

TEST(Monitor, EveryMessageRow)
{
    const char *const qualifier[8] = {
        "K General ", "I Intermediate ", "Q Call Queued", "X Mensage rejected ",
        "V Called unit unavailable ", "E ** EMERGENCY CALL **", "T Try on given address ",
        "B Call Back or Negative ",
    };
    struct row { std::string what; uint64_t cw; std::string out; };
    std::vector<row> rows = {
        {"aloha", codeword_message(1, 2, 0, 0, 6, 0), "ALOHA \n"},
        {"request", codeword_message(1, 2, 0, 2, 3, 0), "REQ / AHOY \n"},
        {"single address", codeword_message(1, 2, 1, 0, 0, 0), "Single Address Message \n"},
        {"short data", codeword_message(1, 2, 1, 1, 5, 0), "Sort Data Message \n"},
        {"category 1 type 2", codeword_message(1, 2, 1, 2, 0, 0), ""},
        {"category 1 type 3", codeword_message(1, 2, 1, 3, 0, 0), ""},
        {"category 2", codeword_message(1, 2, 2, 0, 0, 0), ""},
        {"category 7", codeword_message(1, 2, 7, 3, 7, 0), ""},
    };
    for (unsigned func = 0; func < 8; func++) {
        rows.push_back({"ack " + std::to_string(func), codeword_ack(0x7F, 0x1ABC, 99, func),
                        std::string("ACK") + qualifier[func] + " Prefix: 0x7f Ident1: 0x1abc \n"});
        rows.push_back({"misc " + std::to_string(func), codeword_misc(3, 4, func, 17),
                        std::string("MISC \n") +
                            (func == 1   ? "Call Maintenance Message - MAINT \n"
                             : func == 3 ? "Move to Control Channel - MOVE \n"
                                         : "")});
    }
    for (const row &r : rows)
        EXPECT_EQ(monitor({r.cw}).out, r.out) << r.what;
}

TEST(Monitor, GoToChannelPrintsOnlyItsOwnPieces)
{
    for (bool data : {false, true}) {
        for (unsigned chan : {0u, 1u, 16u, 0x155u, 1023u}) {
            // Idents of all ones put the clear-down pattern in the codeword.
            const child_result r = monitor({codeword_gtc(0x55, 0x1FFF, 0x1FFF, chan, data)});
            char expected[160];
            std::snprintf(expected, sizeof expected,
                          "GTC Channel 0x%x Freq: %f Mhz  Prefix: 0x55 Ident1: 0x1fff %s\n", chan,
                          ((chan + 1.0) - 2.0) * 0.0085 + 162.0625, data ? "Data " : "Voice ");
            EXPECT_EQ(r.out, expected);
        }
    }
}

TEST(Monitor, ClearDownAfterTheMessagePieces)
{
    const child_result r = monitor({codeword_message(0x2A, 0x1555, 0, 3, 1, 0xAAA),
                                    codeword_cleardown(256 + 4, 9)});
    EXPECT_EQ(mask_times(r.out),
              "MISC \nCall Maintenance Message - MAINT \n"
              "CLEAR CHAN: 0x155 Freq:164.952500 <TIME>\n\n"
              "CLEAR CHAN: 0x104 Freq:164.264000 <TIME>\n\n");
}

TEST(Monitor, ChannelFrequencies)
{
    const struct { const char *ini; std::string out; } cases[] = {
        {nullptr, "162.054000 162.062500 162.190000 170.749500 "},
        {"[MPT1327]\nBASE=2290000\nOFFSET=2\nSTEP=125\n",
         "229.000000 229.012500 229.200000 241.787500 "},
        {"[other]\nBASE=2290000\n", "162.054000 162.062500 162.190000 170.749500 "},
    };
    for (const auto &c : cases) {
        std::vector<uint64_t> calls;
        for (unsigned chan : {0u, 1u, 16u, 1023u})
            calls.push_back(codeword_gtc(0, 0, 0, chan, true));
        const child_result r = monitor(calls, c.ini);
        std::string freqs;
        for (size_t at = r.out.find("Freq: "); at != std::string::npos;
             at = r.out.find("Freq: ", at + 1))
            freqs += r.out.substr(at + 6, r.out.find(' ', at + 6) - at - 6) + " ";
        EXPECT_EQ(freqs, c.out) << (c.ini ? c.ini : "no file");
    }
}

TEST(Monitor, ReportLinesFollowTheNetworkName)
{
    const uint64_t sys = codeword_system(1921, MPT1327_SYNC_INV);
    const child_result r = monitor({sys, codeword_message(1, 2, 0, 0, 0, 0), sys,
                                    codeword_message(1, 2, 2, 0, 0, 0), sys,
                                    codeword_message(1, 2, 1, 0, 0, 0)});
    EXPECT_EQ(r.out, "SKANSKA ALOHA \nSKANSKA SKANSKA Single Address Message \n");
}

}  // namespace
