// SPDX-License-Identifier: GPL-2.0-or-later
// Network profiles and network changes.
//
// The profile is read again at every change of network, for the section
// of the network's system identity code (netplan_load_system). Every key
// is read on every load, so the profile is always one section's,
// completed by the defaults, never a mix with the section loaded before.
#include "network.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "mpt1327.h"
#include "netplan.h"
#include "pprint.h"
#include "profile.h"

char ptext[PTEXT_SIZE];

namespace {

uint16_t currentsys = 0xffff;  // code announced last; 0xffff: none yet
netplan plan;                  // the network in use: its channels and name
bool started = false;          // the first load (log and banner) is done

const char STARS[] =
    "******************************************************************************";

}  // namespace

double pelmora_freq(unsigned chan)
{
    return netplan_freq(&plan, chan);
}

const char *pelmora_time_text()
{
    const std::time_t now = std::time(nullptr);
    return std::ctime(&now);
}

void mpt1327_setup()
{
    const std::string path = profile_path("pelmora.ini");
    netplan_load_system(&plan, currentsys, path.c_str());

    if (!started) {
        started = true;
        pprint_open_log("log.txt");
        std::snprintf(ptext, sizeof ptext, "\n  === PELMORA - MPT1327 Trunktracker ===\t%s",
                      pelmora_time_text());
        pprint(ptext);
    }
}

void on_system_codeword(uint16_t code)
{
    if (code == currentsys)
        return;
    currentsys = code;
    mpt1327_setup();
    pprint("**************************   New Trunking Network   **************************");
    std::snprintf(ptext, sizeof ptext, "  SYS 0x%4.4x  | %s |  Control Ch.: %.4f MHz\n%s\n", code,
                  plan.name, plan.control, STARS);
    pprint(ptext);
}
