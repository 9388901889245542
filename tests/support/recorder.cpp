// SPDX-License-Identifier: GPL-2.0-or-later
// Recording handlers bound at link time in place of a program's own.
#include "recorder.h"

#include "codeword.h"

std::vector<recorded_event> recorder_events;

void recorder_reset()
{
    recorder_events.clear();
    mpt1327_state = {};
}

void recorder_feed(uint64_t cw)
{
    for (uint8_t b : codeword_bits(cw))
        mpt1327(b, &mpt1327_state);
}

void mpt1327_setup() {}

void on_system_codeword(uint16_t code)
{
    recorder_events.push_back({true, code, 0});
}

void on_address_codeword(const mpt1327_reg *reg)
{
    recorder_events.push_back({false, 0, codeword_of_reg(reg)});
}
