// SPDX-License-Identifier: GPL-2.0-or-later
// A network's channel plan, as a profile gives it: the frequency of the
// channel numbers a network's codewords carry, its control channel and its
// name; shared by the programs that show or tune frequencies.
#pragma once

struct netplan {
    double base;     // MHz: the frequency of channel 2 - offset
    double offset;   // channels added to a channel number
    double step;     // MHz between channels
    double control;  // MHz: the control channel
    unsigned first;  // the plan's lowest and highest channel numbers
    unsigned last;
    char name[255];  // the network's name, at most 254 characters
};

// Frequency in MHz of channel chan (0..1023) under plan p:
// base + ((chan + offset) - 2) * step.
double netplan_freq(const netplan *p, unsigned chan);

// Loads the plan of the network whose profile section is section from the
// profile file (a missing file, section or key gives the key's default):
// BASE (default 2290000), STEP (125) and CC (2290000) in units of 100 Hz,
// OFFSET (2) in channels, FIRST (1) and LAST (1023) the channel numbers the
// plan covers, NAME ("Unknown network"). The file is read once
// a call and every key is taken from that text, so the plan is always the
// one section's, completed by the defaults. A file that exists but cannot
// be read (no permission, a directory) is not taken for a missing one:
// the plan comes from the file's text as the last call that read it got
// it (the defaults when none did), and the console names the file and
// the reason once, until the file is read again (said too). Returns 0
// when the file was read or is missing, else the error number.
int netplan_load(netplan *p, const char *section, const char *file);
