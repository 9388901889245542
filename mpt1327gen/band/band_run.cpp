// SPDX-License-Identifier: GPL-2.0-or-later
// The band's loop: a block of every carrier's sound from the simulation,
// each carrier that fits the span modulated into the block's I/Q, noise
// added, packed and written.
#include "band_run.h"

#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// Id of the unrelated carrier's oscillator, which no call's number reaches.
constexpr uint64_t SPEECH_ID = UINT64_MAX;

band_state bandState;
std::vector<rigsim_carrier> bandCarriers;
std::vector<double> bandSpeech;
std::vector<uint8_t> bandSpeechOn;
std::vector<uint8_t> bandBytes;
std::vector<std::pair<uint64_t, int64_t>> bandNoted;  // carriers left out, said once

// Whether the carrier id at hz fits the span; says so once when not.
bool fits(const band_run_params *p, uint64_t id, int64_t hz)
{
    const double off = band_offset_hz(&bandState, static_cast<double>(hz));
    const double half = p->band.rate / 2.0;
    if (std::fabs(off) + BAND_CHANNEL_HZ / 2 <= half)
        return true;
    for (const auto &n : bandNoted)
        if (n.first == id && n.second == hz)
            return false;
    bandNoted.push_back({id, hz});
    const double lo = (p->band.center - half) / 1e6, hi = (p->band.center + half) / 1e6;
    if (id == 0)
        std::fprintf(stderr, "mpt1327gen: the control channel on %.6f MHz", hz / 1e6);
    else if (id == SPEECH_ID)
        std::fprintf(stderr, "mpt1327gen: the unrelated carrier on %.6f MHz", hz / 1e6);
    else
        std::fprintf(stderr, "mpt1327gen: call %llu on %.6f MHz",
                     static_cast<unsigned long long>(id), hz / 1e6);
    std::fprintf(stderr, " is outside the band of %.6f to %.6f MHz: left out\n", lo, hi);
    return false;
}

}  // namespace

int band_run(const band_run_params *p, scenario_reader *r, FILE *out, scenario_error *err)
{
    band_init(&bandState, &p->band);
    bandNoted.clear();
    if (rigsim_start(&p->sim, r, err) != 0)
        return 1;
    const size_t bytes = band_format_bytes(p->format == BAND_SIGMF ? BAND_CF32 : p->format);
    uint64_t made = 0;  // sound samples so far
    size_t count, len;
    int got;
    int rr = 0;
    while (rr == 0 && (got = rigsim_band_block(r, &bandCarriers, &count, &len, err)) == 1) {
        band_begin(&bandState, len);
        for (size_t k = 0; k < count; k++) {
            const rigsim_carrier *c = &bandCarriers[k];
            if (fits(p, c->id, c->hz))
                band_add(&bandState, c->id, static_cast<double>(c->hz), c->audio.data(),
                         c->on.data());
        }
        if (p->speech && fits(p, SPEECH_ID, p->speechHz)) {
            bandSpeech.resize(len);
            bandSpeechOn.assign(len, 1);
            for (size_t k = 0; k < len; k++)
                bandSpeech[k] = rigsim_speech(p->sim.mod.level,
                                              static_cast<double>(made + k) / BAND_AUDIO_RATE);
            band_add(&bandState, SPEECH_ID, static_cast<double>(p->speechHz), bandSpeech.data(),
                     bandSpeechOn.data());
        }
        band_end(&bandState);
        made += len;
        bandBytes.resize(bandState.n * bytes);
        band_format_pack(p->format == BAND_SIGMF ? BAND_CF32 : p->format, bandState.i.data(),
                         bandState.q.data(), bandState.n, bandBytes.data());
        if (std::fwrite(bandBytes.data(), 1, bandBytes.size(), out) != bandBytes.size())
            rr = -1;
    }
    rigsim_stop();
    if (rr != 0)
        return -1;
    return got < 0 ? 1 : 0;
}
