// SPDX-License-Identifier: GPL-2.0-or-later
// What the simulated receiver hears: the scenario's control channel runs
// on in time whatever the receiver is tuned to, each go to channel starts
// a call on its traffic channel for a while, and a block of audio at a
// time is that of the frequency the receiver is tuned to:
//   - the control channel (the CC of the profile section of the current
//     system code): the scenario's slots and silences, as the generator
//     sends them without a receiver;
//   - the traffic channel of a call in progress: at key-up and then every
//     RIGSIM_MAINT_SECONDS a preamble and a slot of a system codeword with
//     the inverted sync 0x3B28 and a call maintenance message (pfix and
//     ident1 of the call, its channel), speech-band sound between them
//     (rigsim_speech; or with callTones a test tone of its own,
//     rigsim_tone_hz, peak the tone level), and at its end a preamble and
//     RIGSIM_CLEARDOWNS slots of the inverted sync and a clear down of the
//     channel naming the control channel, then no carrier;
//     The control channel's carrier is on while it sends slots and off in
//     the scenario's silences; a call's, from its key-up to the end of
//     its clear down (rigsim_band_block gives them all at once);
//   - anything else: no carrier, the noise of an FM receiver's
//     limiter-discriminator without a signal (as --fm silences give,
//     with or without --fm).
// A go to channel for a channel whose call is in progress changes
// nothing; a call lasts its for= seconds from the end of its go to
// channel (RIGSIM_CALL_SECONDS without for=), or less when the control
// channel sends a clear down of its channel first. The run ends --tail
// seconds after both the scenario's last event and the last call's
// clear down.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "modulator.h"
#include "scenario.h"

// A receiver tuned within this many hertz of a carrier hears it.
constexpr int64_t RIGSIM_TUNE_HZ = 1000;
// Duration of a call whose go to channel has no for=, seconds.
constexpr double RIGSIM_CALL_SECONDS = 10.0;
// Seconds from one in-call signalling slot to the next.
constexpr double RIGSIM_MAINT_SECONDS = 1.5;
// Clear-down slots at the end of a call.
constexpr int RIGSIM_CLEARDOWNS = 4;
// Audio is made and the tuning read this often, seconds.
constexpr double RIGSIM_BLOCK_SECONDS = 0.02;

struct rigsim_params {
    modulator_params mod;  // the generator's modulator, for every carrier
    int preambleBits;      // preamble at each key-up, 0 to 10000
    double tail;           // seconds at the end, 0 to 60
    const char *profile;   // profile file of the networks' plans; null: pelmora.ini in the current directory
    bool countOnly;        // make no samples, only count them (a WAV file's length)
    bool callTones;        // each call's sound is its test tone, not speech
};

// The test tones of the calls: the k-th call since the start (k from 1)
// sounds RIGSIM_TONE_HZ + RIGSIM_TONE_STEP_HZ ((k - 1) mod RIGSIM_TONES),
// 400 to 3000 Hz.
constexpr double RIGSIM_TONE_HZ = 400.0;
constexpr double RIGSIM_TONE_STEP_HZ = 100.0;
constexpr uint64_t RIGSIM_TONES = 27;

// The test tone of call number (from 1), hertz.
double rigsim_tone_hz(uint64_t number);

// Speech-band sound at t seconds: three tones of 450, 1100 and 2300 Hz
// under a 3 Hz syllabic envelope, peak level.
double rigsim_speech(double level, double t);

// One carrier of a block of the band: its sound and where it is on.
struct rigsim_carrier {
    uint64_t id;                // 0 the control channel; a call its number, from 1
    int64_t hz;                 // its frequency in this block
    std::vector<double> audio;  // the block's samples of its sound
    std::vector<uint8_t> on;    // 1 where the carrier is on, 0 where off
};

// Starts the simulation at time 0 and reads the scenario from r up to
// what the first block needs, so that rigsim_control_hz is known. Returns
// 0, or -1 with err filled at a bad line.
int rigsim_start(const rigsim_params *p, scenario_reader *r, scenario_error *err);

// The frequency of the control channel now, hertz.
int64_t rigsim_control_hz();

// The next block of what a receiver tuned to hz hears, reading the
// scenario from r as the control channel needs it: 1 with *n samples
// (RIGSIM_BLOCK_SECONDS of them, the last block maybe fewer) in out (its
// content replaced; with countOnly out is not used and may be null), 0 at
// the end of the run, or -1 with err filled at a bad line.
int rigsim_block(scenario_reader *r, int64_t hz, std::vector<double> *out, size_t *n,
                 scenario_error *err);

// The next block as rigsim_block makes it, as every carrier sends it
// rather than as a receiver hears it: 1 with *n samples, the control
// channel in (*out)[0] and each call whose carrier is up in the block
// after it, *count carriers in all (out grown to hold them, the entries
// reused from block to block), 0 at the end of the run, or -1 with err
// filled at a bad line. Not with countOnly.
int rigsim_band_block(scenario_reader *r, std::vector<rigsim_carrier> *out, size_t *count,
                      size_t *n, scenario_error *err);

// Frees what the simulation holds.
void rigsim_stop();
