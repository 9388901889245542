// SPDX-License-Identifier: GPL-2.0-or-later
// The compact monitor's front end: one fixed channel plan read once from
// "pelmino.ini", three built-in network names, and terse report pieces
// written straight to the console as each codeword is decoded. Channels,
// prefixes and idents are shown in hexadecimal, frequencies with six
// decimals. The console is flushed after each network name; the rest of a
// report is shown at the latest when the program next waits for sound.
#include <cstdio>
#include <ctime>
#include <string>

#include "mpt1327.h"
#include "mpt1327_fields.h"
#include "netplan.h"
#include "profile.h"

namespace {

netplan plan;  // the one channel plan (base, offset, step)

const char *const QUALIFIER[8] = {
    "K General ",
    "I Intermediate ",
    "Q Call Queued",
    "X Mensage rejected ",
    "V Called unit unavailable ",
    "E ** EMERGENCY CALL **",
    "T Try on given address ",
    "B Call Back or Negative ",
};

void report_gtc(const mpt1327_reg *r)
{
    const unsigned chan = mpt1327_gtc_chan(r);
    std::printf("GTC ");
    std::printf("Channel 0x%x ", chan);
    std::printf("Freq: %f Mhz ", netplan_freq(&plan, chan));
    std::printf(" Prefix: 0x%x", mpt1327_pfix(r));
    std::printf(" Ident1: 0x%x ", mpt1327_ident1(r));
    std::printf("%s", mpt1327_data(r) ? "Data " : "Voice ");
    std::printf("\n");
}

void report_category0(const mpt1327_reg *r)
{
    const unsigned func = mpt1327_func(r);
    switch (mpt1327_type(r)) {
    case 0:
        std::printf("ALOHA ");
        std::printf("\n");
        break;
    case 1:
        std::printf("ACK");
        std::printf("%s", QUALIFIER[func]);
        std::printf(" Prefix: 0x%x", mpt1327_pfix(r));
        std::printf(" Ident1: 0x%x ", mpt1327_ident1(r));
        std::printf("\n");
        break;
    case 2:
        std::printf("REQ / AHOY ");
        std::printf("\n");
        break;
    default:
        std::printf("MISC ");
        std::printf("\n");
        if (func == 1)
            std::printf("Call Maintenance Message - MAINT \n");
        else if (func == 3)
            std::printf("Move to Control Channel - MOVE \n");
        break;
    }
}

}  // namespace

void mpt1327_setup()
{
    const std::string path = profile_path("pelmino.ini");
    const char *file = path.c_str();
    plan.base = GetPrivateProfileIntA("MPT1327", "BASE", 1620625, file) * 0.0001;
    plan.offset = GetPrivateProfileIntA("MPT1327", "OFFSET", 1, file);
    plan.step = GetPrivateProfileIntA("MPT1327", "STEP", 85, file) * 0.0001;
}

void on_system_codeword(uint16_t code)
{
    switch (code) {
    case 1289:
        std::printf("BUDBIL ");
        break;
    case 1921:
        std::printf("SKANSKA ");
        break;
    case 9361:
        std::printf("MPT Comm ");
        break;
    default:
        std::printf("SYS 0x%4.4x ", code);
        break;
    }
    std::fflush(stdout);
}

void on_address_codeword(const mpt1327_reg *r)
{
    if (mpt1327_is_gtc(r)) {
        report_gtc(r);
    } else {
        if (mpt1327_cat(r) == 0) {
            report_category0(r);
        } else if (mpt1327_cat(r) == 1) {
            if (mpt1327_type(r) == 0)
                std::printf("Single Address Message \n");
            else if (mpt1327_type(r) == 1)
                std::printf("Sort Data Message \n");
        }
        if (mpt1327_is_cleardown(r)) {
            const unsigned chan = mpt1327_clear_chan(r);
            const std::time_t now = std::time(nullptr);
            std::printf("CLEAR CHAN: 0x%x Freq:%f %s", chan, netplan_freq(&plan, chan), std::ctime(&now));
            std::printf("\n");
        }
    }
}
