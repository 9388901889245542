// SPDX-License-Identifier: GPL-2.0-or-later
// Address codeword reports: every kind, byte for byte, on the console and
// in the log.
#include <gtest/gtest.h>

#include "child.h"
#include "codeword.h"
#include "mpt1327.h"
#include "text.h"

namespace {

const std::string BANNER = "\n  === PELMORA - MPT1327 Trunktracker ===\t<TIME>\n\n";

std::string bs(int n) { return std::string(n, '\b'); }

struct report_case {
    const char *what;
    std::vector<uint64_t> codewords;
    std::string console;  // after the banner
    std::string log;      // after the banner
};

void run_cases(const report_case *cases, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        const report_case &c = cases[i];
        temp_dir dir;
        const child_result r = child_run_in(dir.path, [&] {
            mpt1327_setup();
            for (uint64_t cw : c.codewords) {
                mpt1327_reg reg;
                codeword_to_reg(cw, &reg);
                on_address_codeword(&reg);
            }
            return 0;
        });
        EXPECT_EQ(mask_times(r.out), BANNER + c.console) << c.what;
        EXPECT_EQ(mask_times(dir.log()), BANNER + c.log) << c.what;
    }
}

TEST(Reports, EveryKind)
{
    const std::string voice =
        "-  GTC | Call type: VOICE | (  1) From:   3 To:   2 | Ch:100 Freq:230.2500 Mhz \t\t<TIME>\n\n";
    const std::string cleardown =
        "- CLEAR |     Clear down    |    Ch: 300  Freq: 232.7500   -   Control Ch.: 17\n"
        "\t\t<TIME>\n\n";
    const report_case cases[] = {
        {"aloha", {codeword_message(1, 2, 0, 0, 5, 0)}, "ALOHA       " + bs(12), ""},
        {"request", {codeword_message(1, 2, 0, 2, 0, 0)}, "REQ / AHOY       " + bs(17), ""},
        {"misc", {codeword_misc(1, 2, 4, 9)}, "MISC       " + bs(11), ""},
        {"voice call", {codeword_gtc(1, 2, 3, 100, false)}, "\a" + voice, voice},
        {"data call", {codeword_gtc(127, 8191, 8191, 1023, true)},
         "-  GTC | Call type: data  | (127) From:8191 To:8191 | Ch:1023 Freq:241.7875 Mhz\n",
         "-  GTC | Call type: data  | (127) From:8191 To:8191 | Ch:1023 Freq:241.7875 Mhz\n"},
        {"clear down", {codeword_cleardown(300, 17)}, cleardown, cleardown},
        {"clear down, channel 256 and up", {codeword_cleardown(256 + 5, 0)},
         "- CLEAR |     Clear down    |    Ch: 261  Freq: 232.2625   -   Control Ch.: 0\n"
         "\t\t<TIME>\n\n",
         "- CLEAR |     Clear down    |    Ch: 261  Freq: 232.2625   -   Control Ch.: 0\n"
         "\t\t<TIME>\n\n"},
        {"maintenance", {codeword_misc(1, 2, 1, 7)},
         "MISC       " + bs(11) +
             "- MAINT |      Call maintenance      |   (This Ch: 7 Freq: 229.0875 MHz\n)",
         ""},
        {"move", {codeword_misc(1, 2, 3, 1000)},
         "MISC       " + bs(11) +
             "\a- MOVE |     GO TO CONTROL CHANNEL!     |      ->     Ch:1000 Freq:241.5000 MHz\n",
         ""},
        {"single address", {codeword_message(1, 2, 1, 0, 0, 0)}, "\tSingle adress message\n\n",
         "\tSingle adress message\n\n"},
        {"short data", {codeword_message(1, 2, 1, 1, 7, 0)}, "\tShort data message\n\n",
         "\tShort data message\n\n"},
        {"category 1 types 2 and 3, categories 2 to 7",
         {codeword_message(1, 2, 1, 2, 0, 0), codeword_message(1, 2, 1, 3, 0, 0),
          codeword_message(1, 2, 2, 0, 0, 0), codeword_message(1, 2, 7, 3, 7, 0x3FFFF ^ 0xAAA)},
         "", ""},
        // Miscellaneous, maintenance and clear down from one codeword; the
        // transient MISC line is still showing when the clear down is written.
        {"misc with maintenance and clear down",
         {codeword_message(0x2A, 0x1555, 0, 3, 1, 0xAAA)},
         "MISC       " + bs(11) +
             "- MAINT |      Call maintenance      |   (This Ch: 10 Freq: 229.1250 MHz\n)" +
             "- CLEAR |     Clear down    |    Ch: 341  Freq: 233.2625   -   Control Ch.: 341\n"
             "\t\t<TIME>\n\n",
         "- CLEAR |     Clear down    |    Ch: 341  Freq: 233.2625   -   Control Ch.: 341\n"
         "\t\t<TIME>\n\n"},
    };
    run_cases(cases, std::size(cases));
}

TEST(Reports, AcknowledgementQualifiers)
{
    const char *const qualifier[8] = {
        "K |             General            |", "I |          Intermediate          |",
        "Q |           Call queued          |", "X |        Message rejected        |",
        "V |    Called unit unavailable     |", "E |        ** EMERGENCY **         |",
        "T |      Try on given adress       |", "B |    Call back / Negative ACK    |",
    };
    for (unsigned func = 0; func < 8; func++) {
        const std::string line =
            std::string("- ACK") + qualifier[func] + "     ( 42)  From: 1234   To:    7\n";
        const report_case c = {"ack", {codeword_ack(42, 7, 1234, func)}, line, line};
        SCOPED_TRACE(func);
        run_cases(&c, 1);
    }
}

TEST(Reports, GoToChannelIsReportedAloneForEveryDataBitAndChannel)
{
    // The go-to-channel bits overlap category, type and function, and may
    // hold the clear-down pattern: none of those lines may appear.
    for (bool data : {false, true}) {
        for (unsigned chan : {0u, 1u, 0x155u, 0x2AAu, 1023u}) {
            temp_dir dir;
            const child_result r = child_run_in(dir.path, [&] {
                mpt1327_setup();
                mpt1327_reg reg;
                codeword_to_reg(codeword_gtc(5, 6, 0x1FFF, chan, data), &reg);
                on_address_codeword(&reg);
                return 0;
            });
            const std::string out = mask_times(r.out).substr(BANNER.size());
            EXPECT_EQ(out.find("-  GTC | Call type:"), data ? 0u : 1u) << out;  // after the bell
            EXPECT_EQ(out.find("CLEAR"), std::string::npos) << out;
            EXPECT_EQ(out.find("<TIME>") != std::string::npos, !data) << out;
            EXPECT_EQ(out.find('\b'), std::string::npos) << out;
        }
    }
}

}  // namespace
