// SPDX-License-Identifier: GPL-2.0-or-later
// The band's loop: a block of every carrier's sound from the simulation,
// each carrier that fits the span modulated into the block's I/Q, noise
// added, packed and written.
#include "band_run.h"

#include <cmath>
#include <utility>
#include <vector>

namespace {

// Id of the unrelated carrier's oscillator, which no call's number reaches.
constexpr uint64_t SPEECH_ID = UINT64_MAX;

band_run_params bandP;
band_state bandState;
uint64_t bandMade;  // sound samples so far
std::vector<rigsim_carrier> bandCarriers;
std::vector<double> bandSpeech;
std::vector<uint8_t> bandSpeechOn;
std::vector<uint8_t> bandBytes;
std::vector<std::pair<uint64_t, int64_t>> bandNoted;  // carriers left out, said once

// Whether the carrier id at hz fits the span; says so once when not.
bool fits(uint64_t id, int64_t hz)
{
    const double off = band_offset_hz(&bandState, static_cast<double>(hz));
    const double half = bandState.p.rate / 2.0;
    if (std::fabs(off) + BAND_CHANNEL_HZ / 2 <= half)
        return true;
    for (const auto &n : bandNoted)
        if (n.first == id && n.second == hz)
            return false;
    bandNoted.push_back({id, hz});
    const double center = static_cast<double>(bandState.p.center);
    const double lo = (center - half) / 1e6, hi = (center + half) / 1e6;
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

int band_start(const band_run_params *p, scenario_reader *r, scenario_error *err)
{
    bandP = *p;
    bandMade = 0;
    band_init(&bandState, &p->band);
    bandNoted.clear();
    return rigsim_start(&p->sim, r, err) != 0 ? 1 : 0;
}

int band_next(scenario_reader *r, const uint8_t **bytes, size_t *n, scenario_error *err)
{
    const band_format format = bandP.format == BAND_SIGMF ? BAND_CF32 : bandP.format;
    size_t count, len;
    const int got = rigsim_band_block(r, &bandCarriers, &count, &len, err);
    if (got != 1)
        return got;
    band_begin(&bandState, len);
    for (size_t k = 0; k < count; k++) {
        const rigsim_carrier *c = &bandCarriers[k];
        if (fits(c->id, c->hz))
            band_add(&bandState, c->id, static_cast<double>(c->hz), c->audio.data(),
                     c->on.data());
    }
    if (bandP.speech && fits(SPEECH_ID, bandP.speechHz)) {
        bandSpeech.resize(len);
        bandSpeechOn.assign(len, 1);
        for (size_t k = 0; k < len; k++)
            bandSpeech[k] = rigsim_speech(bandP.sim.mod.level,
                                          static_cast<double>(bandMade + k) / BAND_AUDIO_RATE);
        band_add(&bandState, SPEECH_ID, static_cast<double>(bandP.speechHz), bandSpeech.data(),
                 bandSpeechOn.data());
    }
    band_end(&bandState);
    bandMade += len;
    bandBytes.resize(bandState.n * band_format_bytes(format));
    band_format_pack(format, bandState.i.data(), bandState.q.data(), bandState.n,
                     bandBytes.data());
    *bytes = bandBytes.data();
    *n = bandBytes.size();
    return 1;
}

void band_retune(int64_t center, int rate, double ppm)
{
    band_tune(&bandState, center, rate, ppm);
}

void band_stop()
{
    rigsim_stop();
    bandCarriers = {};
    bandBytes = {};
}

int band_run(const band_run_params *p, scenario_reader *r, FILE *out, scenario_error *err)
{
    if (band_start(p, r, err) != 0)
        return 1;
    const uint8_t *bytes;
    size_t n;
    int got;
    int rr = 0;
    while (rr == 0 && (got = band_next(r, &bytes, &n, err)) == 1)
        if (std::fwrite(bytes, 1, n, out) != n)
            rr = -1;
    band_stop();
    if (rr != 0)
        return -1;
    return got < 0 ? 1 : 0;
}
