// SPDX-License-Identifier: GPL-2.0-or-later
// The tracker's address codeword reports.
//
// Bit 21 clear: a go to channel, reported alone. Bit 21 set: the line of
// the message that category, type and function name, then, when the
// clear-down pattern is present, the clear-down line. Idle traffic (aloha,
// request, miscellaneous) is passed to pprint as a transient line; the
// bell and the maintenance and move lines go straight to the console and
// never reach the log.
#include <cstdarg>
#include <cstdio>

#include "mpt1327.h"
#include "mpt1327_fields.h"
#include "network.h"
#include "pprint.h"

namespace {

const char *const QUALIFIER[8] = {
    "K |             General            |",
    "I |          Intermediate          |",
    "Q |           Call queued          |",
    "X |        Message rejected        |",
    "V |    Called unit unavailable     |",
    "E |        ** EMERGENCY **         |",
    "T |      Try on given adress       |",
    "B |    Call back / Negative ACK    |",
};

int ptextLength;  // characters composed in ptext so far

// Appends formatted text to the line being composed in ptext.
__attribute__((format(printf, 1, 2))) void append(const char *format, ...)
{
    if (ptextLength >= PTEXT_SIZE - 1)
        return;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(ptext + ptextLength, PTEXT_SIZE - ptextLength, format, args);
    va_end(args);
    if (n > 0)
        ptextLength += n;
}

void compose_start() { ptextLength = 0; ptext[0] = 0; }

void bell()
{
    std::putchar(7);
}

void report_gtc(const mpt1327_reg *r)
{
    const bool data = mpt1327_data(r);
    const unsigned chan = mpt1327_gtc_chan(r);
    compose_start();
    append("-  GTC | Call type:");
    if (data) {
        append(" data  | ");
    } else {
        append(" VOICE | ");
        bell();
    }
    append("(%3d) From:%4d To:%4d |", static_cast<int>(mpt1327_pfix(r)),
           static_cast<int>(mpt1327_gtc_ident2(r)), static_cast<int>(mpt1327_ident1(r)));
    append(" Ch:%3d ", static_cast<int>(chan));
    append("Freq:%.4f Mhz", pelmora_freq(chan));
    if (!data)
        append(" \t\t%s", pelmora_time_text());
    pprint(ptext);
}

void report_ack(const mpt1327_reg *r)
{
    compose_start();
    append("- ACK%s", QUALIFIER[mpt1327_func(r)]);
    append("     (%3d)  From: %4d   To: %4d", static_cast<int>(mpt1327_pfix(r)),
           static_cast<int>(mpt1327_ack_ident2(r)), static_cast<int>(mpt1327_ident1(r)));
    pprint(ptext);
}

void report_misc(const mpt1327_reg *r)
{
    pprint("MISC");
    const unsigned chan = mpt1327_misc_chan(r);
    switch (mpt1327_func(r)) {
    case 1:
        std::printf("- MAINT |      Call maintenance      |   (This Ch: %d Freq: %.4f MHz\n)",
                    static_cast<int>(chan), pelmora_freq(chan));
        break;
    case 3:
        bell();
        std::printf("- MOVE |     GO TO CONTROL CHANNEL!     |      ->     Ch:%3d Freq:%.4f MHz\n",
                    static_cast<int>(chan), pelmora_freq(chan));
        break;
    default:
        break;
    }
}

void report_cleardown(const mpt1327_reg *r)
{
    const unsigned chan = mpt1327_clear_chan(r);
    std::snprintf(ptext, PTEXT_SIZE,
                  "- CLEAR |     Clear down    |    Ch: %d  Freq: %.4f   -   Control Ch.: %d\n\t\t%s",
                  static_cast<int>(chan), pelmora_freq(chan), static_cast<int>(mpt1327_cont(r)),
                  pelmora_time_text());
    pprint(ptext);
}

}  // namespace

void on_address_codeword(const mpt1327_reg *r)
{
    if (mpt1327_is_gtc(r)) {
        report_gtc(r);
        return;
    }
    const unsigned type = mpt1327_type(r);
    switch (mpt1327_cat(r)) {
    case 0:
        if (type == 0)
            pprint("ALOHA");
        else if (type == 1)
            report_ack(r);
        else if (type == 2)
            pprint("REQ / AHOY");
        else
            report_misc(r);
        break;
    case 1:
        if (type == 0)
            pprint("\tSingle adress message\n");
        else if (type == 1)
            pprint("\tShort data message\n");
        break;
    default:
        break;
    }
    if (mpt1327_is_cleardown(r))
        report_cleardown(r);
}
