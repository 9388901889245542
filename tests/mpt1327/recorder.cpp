// Recording handlers bound at link time in place of a program's own.
#include "recorder.h"

std::vector<recorded_event> recorder_events;

void recorder_reset()
{
    recorder_events.clear();
    mpt1327_state = {};
}

void recorder_feed(uint64_t cw)
{
    for (int i = 63; i >= 0; i--)
        mpt1327(static_cast<uint8_t>((cw >> i) & 1), &mpt1327_state);
}

void mpt1327_setup() {}

void on_system_codeword(uint16_t code)
{
    recorder_events.push_back({true, code, 0});
}

void on_address_codeword(const mpt1327_reg *reg)
{
    uint64_t cw = 0;
    for (int i = 0; i < 4; i++)
        cw = (cw << 16) | reg->w[i];
    recorder_events.push_back({false, 0, cw});
}
