// SPDX-License-Identifier: GPL-2.0-or-later
// Handlers of the codeword layer for the benchmarks that time the framing
// machine and the demodulator alone: they take every event and do nothing,
// so the figures are of the layers, not of a front end's reports.
#include "mpt1327.h"

void mpt1327_setup() {}

void on_system_codeword(uint16_t) {}

void on_address_codeword(const mpt1327_reg *) {}
