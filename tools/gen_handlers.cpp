// SPDX-License-Identifier: GPL-2.0-or-later
// Handlers of the codeword layer for binaries that use only its frame
// check (the signal generator and its tests): the generator never runs the
// framing machine, so none of these is ever called.
#include "mpt1327.h"

void mpt1327_setup() {}

void on_system_codeword(uint16_t) {}

void on_address_codeword(const mpt1327_reg *) {}
