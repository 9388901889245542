// SPDX-License-Identifier: GPL-2.0-or-later
// Transmitter: sends scenario events through the modulator as a control
// channel does: the carrier keys up with a preamble of alternate bits
// before the first slot and before the first slot after every silence,
// and slots of [system codeword][address codeword] follow back to back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "modulator.h"
#include "scenario.h"

// Bits of one slot: the system codeword, then the address codeword.
constexpr int TRANSMIT_SLOT_BITS = 128;

struct transmit_state {
    modulator_state mod;
    int preambleBits;  // length of the preamble, 1 0 1 0 ... starting with 1
    bool keyed;        // carrier on: the next slot follows the last one directly
};

// Starts with the carrier off, at signal time 0.
void transmit_init(transmit_state *tx, const modulator_params *p, int preambleBits);

// The 128 bits of a slot event (0 or 1, first sent first).
void transmit_slot_bits(const scenario_event *ev, uint8_t bits[TRANSMIT_SLOT_BITS]);

// Sends one event: a slot, preceded by the preamble if the carrier was
// off, or a silence, after which the carrier is off. Appends the samples
// to out and returns how many; with out null it only counts them.
size_t transmit_event(transmit_state *tx, const scenario_event *ev, std::vector<double> *out);
