// SPDX-License-Identifier: GPL-2.0-or-later
// Transmitter: slot bits most significant first, preamble on key-up.
#include "transmit.h"

#include <algorithm>

#include "codeword.h"

void transmit_init(transmit_state *tx, const modulator_params *p, int preambleBits)
{
    modulator_init(&tx->mod, p);
    tx->preambleBits = preambleBits;
    tx->keyed = false;
}

void transmit_slot_bits(const scenario_event *ev, uint8_t bits[TRANSMIT_SLOT_BITS])
{
    const std::array<uint8_t, 64> sys = codeword_bits(ev->sys), addr = codeword_bits(ev->addr);
    std::copy(sys.begin(), sys.end(), bits);
    std::copy(addr.begin(), addr.end(), bits + 64);
}

size_t transmit_event(transmit_state *tx, const scenario_event *ev, std::vector<double> *out)
{
    if (ev->kind == SCENARIO_SILENCE) {
        tx->keyed = false;
        return modulator_silence(&tx->mod, ev->seconds, out);
    }
    size_t count = 0;
    if (!tx->keyed) {
        std::vector<uint8_t> pre(static_cast<size_t>(tx->preambleBits));
        for (size_t i = 0; i < pre.size(); i++)
            pre[i] = static_cast<uint8_t>((i + 1) & 1);
        count += modulator_bits(&tx->mod, pre.data(), pre.size(), out);
        tx->keyed = true;
    }
    uint8_t bits[TRANSMIT_SLOT_BITS];
    transmit_slot_bits(ev, bits);
    return count + modulator_bits(&tx->mod, bits, TRANSMIT_SLOT_BITS, out);
}
