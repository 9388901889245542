// SPDX-License-Identifier: GPL-2.0-or-later
// Bits handed to the codeword layer, in order.
#pragma once
#include <vector>

#include "mpt1327.h"

extern std::vector<int> spy_bits;
