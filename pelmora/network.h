// SPDX-License-Identifier: GPL-2.0-or-later
// The tracker's network profile: one ini section per network in
// "pelmora.ini", loaded at start-up and on every change of network, the
// announcement of each newly heard network, and channel frequencies.
#pragma once

// The tracker's report buffer, used in turn by the network announcements
// and the address codeword reports. Large enough for the longest report
// with a network name of 254 characters.
constexpr int PTEXT_SIZE = 512;
extern char ptext[PTEXT_SIZE];

// Frequency in MHz of channel chan (0..1023) under the current profile:
// baseFreq + ((chan + offset) - 2) * step.
double pelmora_freq(unsigned chan);

// The local time as text: 24 characters and a newline, as
// "Thu Dec 18 09:28:47 2026\n".
const char *pelmora_time_text();
