// SPDX-License-Identifier: GPL-2.0-or-later
// A program on the capture ring, reduced to a transcript: run in a child
// (ring_child), it calls audio_init, audio_read_begin and audio_read as
// corr does and prints what each gave, between the ring's own messages.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "child.h"
#include "wavein_wrap.h"

struct ring_run {
    const wavein_script *script;  // followed first; null: the calls as they are
    int32_t rate;
    int reads;                    // audio_read calls at most
    uint32_t allocFailAt;         // the k-th new (std::nothrow) T[] fails, 0 never
};

// Prints "[init R]" (with " blockSize" on success), "[begin R]", "[read N]"
// per read and, after a read of 0, "[ended E cur C]" (audio_ended and
// iCurrInHdr); with a script, "[q Q o O f F]" (the queries, opens and open
// flags seen) at the end. Returns -1 when init or begin failed, else 0,
// or, after a read of 0, what corr exits with: 0 when the input ended.
int ring_transcript(const ring_run *run);

// n samples of a pattern that shows a sample out of place and does not
// begin like a WAV stream.
std::string ring_pattern(size_t n);

// Runs body in a child whose standard input holds input (a file, unless
// how says otherwise).
child_result ring_child(const std::function<int()> &body, const std::string &input,
                        child_stdin how = CHILD_FILE);

// One row of an audio_init table: the rate asked for, what the calls
// answer, and the exit status and transcript expected.
struct init_case {
    const char *name;
    int32_t rate;
    UINT numDevs;
    MMRESULT queryResult;
    MMRESULT openResult;
    int status;
    const char *want;
};

// The transcript of a child reading one block at c's rate, ten blocks of
// silence on its standard input, the calls answering as c says.
child_result init_transcript(const init_case &c);

// The audio_init table test (test_init.cpp, built into both binaries):
// each binary instantiates it with the rows of its variant.
class AudioInit : public ::testing::TestWithParam<init_case> {};

struct drain_run {
    int32_t rate;
    int maxBlocks;  // blocks to read at most, 0 until the input ends
    int flush;      // 1: flush standard output after every block
};

// A program reading the real device (standard input or ALSA): writes every
// block's samples to standard output and ends as corr does: 0 when the
// input ended (or maxBlocks were read), -1 on a failure (after the ring's
// message). A block shorter than blockSize that is not the last gives 3.
int ring_drain(const drain_run *run);
