// SPDX-License-Identifier: GPL-2.0-or-later
// Channel plans: the channel-to-frequency rule and the profile keys that
// set it.
#include "netplan.h"

#include "profile.h"

double netplan_freq(const netplan *p, unsigned chan)
{
    return p->base + ((static_cast<double>(chan) + p->offset) - 2.0) * p->step;
}

void netplan_load(netplan *p, const char *section, const char *file)
{
    p->base = GetPrivateProfileIntA(section, "BASE", 2290000, file) / 10000.0;
    p->offset = GetPrivateProfileIntA(section, "OFFSET", 2, file);
    p->step = GetPrivateProfileIntA(section, "STEP", 125, file) / 10000.0;
    p->control = GetPrivateProfileIntA(section, "CC", 2290000, file) / 10000.0;
    GetPrivateProfileStringA(section, "NAME", "Unknown network", p->name, sizeof p->name, file);
}
