// SPDX-License-Identifier: GPL-2.0-or-later
// Slots from the codeword builder, samples from the signal generator's
// transmitter.
#include "bench_signal.h"

#include "codeword.h"
#include "signal_gen.h"

uint64_t bench_address(uint32_t i)
{
    const unsigned ident1 = i & 0x1FFF;
    const unsigned pfix = (i >> 13) & 0x7F;
    switch (i % 3) {
    case 0:
        return codeword_message(pfix, ident1, 0, 0, 0, 0);
    case 1:
        return codeword_ack(pfix, ident1, (i * 7) & 0x1FFF, i & 7);
    default:
        return codeword_gtc(pfix, ident1, (i * 5) & 0x1FFF, (i * 3) & 0x3FF, i % 2);
    }
}

scenario_event bench_slot(uint32_t i)
{
    scenario_event ev = {};
    ev.kind = SCENARIO_SLOT;
    ev.sys = codeword_system(BENCH_SYSTEM_CODE, MPT1327_SYNC);
    ev.addr = bench_address(i);
    return ev;
}

std::vector<uint8_t> bench_burst_samples(uint32_t slots, double ebn0)
{
    std::vector<uint64_t> cws;
    for (uint32_t i = 0; i < slots; i++) {
        const scenario_event ev = bench_slot(i);
        cws.push_back(ev.sys);
        cws.push_back(ev.addr);
    }
    modulator_params p = modulator_defaults();
    p.ebn0Db = ebn0;
    return signal_slots(cws, &p);
}
