// SPDX-License-Identifier: GPL-2.0-or-later
// The transmitter: what goes on the air for a scenario. An ideal receiver
// that knows the timing reads back the preamble and the slots from the
// clean output at 10800 Hz; every codeword must be the scenario's and
// pass the frame check unless it was corrupted on purpose, and nothing
// but the preambles and the slots may be sent.
#include <gtest/gtest.h>

#include <cmath>

#include "codeword.h"
#include "mpt1327.h"
#include "reference.h"
#include "scenario.h"
#include "scenario_text.h"
#include "transmit.h"

namespace {

// A burst of carrier as the scenario implies it: where it starts in signal
// time, its bits, and the slot events it carries.
struct expected_burst {
    double start;
    std::vector<uint8_t> bits;
    std::vector<const scenario_event *> slots;
};

std::vector<expected_burst> expected_layout(const std::vector<scenario_event> &events,
                                            int preamble, double *end)
{
    std::vector<expected_burst> bursts;
    double t = 0;
    bool keyed = false;
    for (const scenario_event &ev : events) {
        if (ev.kind == SCENARIO_SILENCE) {
            t += ev.seconds;
            keyed = false;
            continue;
        }
        if (!keyed) {
            bursts.push_back({t, {}, {}});
            for (int i = 0; i < preamble; i++)
                bursts.back().bits.push_back(i % 2 == 0 ? 1 : 0);
            t += preamble / 1200.0;
            keyed = true;
        }
        for (uint64_t cw : {ev.sys, ev.addr}) {
            const std::array<uint8_t, 64> b = codeword_bits(cw);
            bursts.back().bits.insert(bursts.back().bits.end(), b.begin(), b.end());
        }
        bursts.back().slots.push_back(&ev);
        t += 128 / 1200.0;
    }
    *end = t;
    return bursts;
}

int verifies(uint64_t cw)
{
    mpt1327_reg reg;
    codeword_to_reg(cw, &reg);
    return mpt1327_fcs(&reg) == 0;
}

TEST(Transmit, SendsPreambleAndSlotsOnlyAndEveryCodewordVerifies)
{
    const struct { const char *name; const char *text; int preamble; } cases[] = {
        {"mixed", "sys 0x0509\n"
                  "aloha\n"
                  "gtc voice pfix=32 ident1=1305 ident2=1201 chan=17\n"
                  "corrupt flip=7 ack func=5 pfix=32 ident1=1 ident2=1888\n"
                  "silence 0.01005\n"
                  "sys 0x19A9 sync=3b28\n"
                  "corrupt sysflip=2,40 cleardown chan=17 cont=12\n"
                  "repeat 2 misc func=3 chan=44\n"
                  "silence 0.3\n"
                  "silence 0.2\n"
                  "shortdata param=0x3ffff\n",
         16},
        {"demo", scenario_demo(), 64},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<scenario_event> events;
        scenario_error err;
        ASSERT_EQ(scenario_text_parse(c.text, &events, &err), 0) << err.text;

        modulator_params p = modulator_defaults();
        p.noise = false;
        transmit_state tx, counter;
        transmit_init(&tx, &p, c.preamble);
        transmit_init(&counter, &p, c.preamble);
        std::vector<double> x;
        size_t counted = 0;
        for (const scenario_event &ev : events) {
            const size_t before = x.size();
            const size_t n = transmit_event(&tx, &ev, &x);
            EXPECT_EQ(n, x.size() - before);
            counted += transmit_event(&counter, &ev, nullptr);
        }
        EXPECT_EQ(counted, x.size());

        double end;
        const std::vector<expected_burst> bursts = expected_layout(events, c.preamble, &end);
        EXPECT_NEAR(static_cast<double>(x.size()), end * 10800, 1.0);
        size_t quietFrom = 0;  // first sample after the last burst
        for (const expected_burst &b : bursts) {
            // The sample on a burst's first edge may belong to either side.
            const size_t first = static_cast<size_t>(std::ceil(b.start * 10800 - 1e-6));
            for (size_t k = quietFrom + 1; k + 1 < first; k++)
                ASSERT_EQ(x[k], 0.0) << "carrier in a silence at sample " << k;
            ASSERT_LE(first + 9 * b.bits.size(), x.size());
            std::vector<uint8_t> got;
            reference_bits(x, first, b.bits.size(), 9, 10800, &got);
            ASSERT_EQ(got, b.bits);
            for (size_t s = 0; s < b.slots.size(); s++) {
                const size_t at = static_cast<size_t>(c.preamble) + 128 * s;
                const uint64_t sys = reference_codeword(got, at);
                const uint64_t addr = reference_codeword(got, at + 64);
                EXPECT_EQ(verifies(sys), !b.slots[s]->sysBad) << b.slots[s]->line;
                EXPECT_EQ(verifies(addr), !b.slots[s]->addrBad) << b.slots[s]->line;
            }
            quietFrom = first + 9 * b.bits.size();
        }
        for (size_t k = quietFrom + 1; k < x.size(); k++)
            ASSERT_EQ(x[k], 0.0) << "carrier after the last burst at sample " << k;
    }
}

TEST(Transmit, SlotBitsAreSystemThenAddressCodewordFirstBitFirst)
{
    scenario_event ev = {SCENARIO_SLOT, 1, "raw", 0x8000000000000003, 0x0123456789ABCDEF,
                         false, false, 0};
    uint8_t bits[TRANSMIT_SLOT_BITS];
    transmit_slot_bits(&ev, bits);
    std::vector<uint8_t> want;
    for (uint64_t cw : {ev.sys, ev.addr}) {
        const std::array<uint8_t, 64> b = codeword_bits(cw);
        want.insert(want.end(), b.begin(), b.end());
    }
    EXPECT_EQ(std::vector<uint8_t>(bits, bits + TRANSMIT_SLOT_BITS), want);
    EXPECT_EQ(bits[0], 1);
    EXPECT_EQ(bits[63], 1);
    EXPECT_EQ(bits[64 + 7], 1);  // 0x01: bit 7 of the address codeword
}

}  // namespace
