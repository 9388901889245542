// SPDX-License-Identifier: GPL-2.0-or-later
// Test and benchmark signals through the transmitter.
#include "signal_gen.h"

#include "transmit.h"
#include "wavout.h"

std::vector<uint8_t> signal_u8(const std::vector<double> &x)
{
    std::vector<uint8_t> out(x.size());
    for (size_t i = 0; i < x.size(); i++)
        out[i] = static_cast<uint8_t>(wavout_quantise(x[i], 8));
    return out;
}

std::vector<uint8_t> signal_slots(const std::vector<uint64_t> &codewords,
                                  const modulator_params *p)
{
    transmit_state tx;
    transmit_init(&tx, p, 64);
    std::vector<double> x;
    scenario_event ev = {};
    ev.kind = SCENARIO_SLOT;
    for (size_t i = 0; i < codewords.size(); i += 2) {
        ev.sys = codewords[i];
        ev.addr = i + 1 < codewords.size() ? codewords[i + 1] : 0;
        transmit_event(&tx, &ev, &x);
    }
    ev.kind = SCENARIO_SILENCE;
    ev.seconds = 32 / MODULATOR_BAUD;
    transmit_event(&tx, &ev, &x);
    return signal_u8(x);
}

std::vector<uint8_t> signal_samples(const std::vector<uint64_t> &codewords, double phaseDeg,
                                    double ebn0)
{
    modulator_params p = modulator_defaults();
    p.phaseDeg = phaseDeg;
    p.noise = ebn0 > 0;
    p.ebn0Db = ebn0;
    return signal_slots(codewords, &p);
}
