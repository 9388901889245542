// A program on the capture ring, reduced to a transcript: run in a child
// (child_run), it calls audio_init, audio_read_begin and audio_read as
// corr does and prints what each gave, between the ring's own messages.
#pragma once
#include <cstdint>

#include "child.h"
#include "wavein.h"

struct ring_run {
    wavein_test_device *dev;  // selected first; null: the real device
    int32_t rate;
    int reads;                // audio_read calls at most
    uint32_t allocFailAt;     // the k-th new (std::nothrow) T[] fails, 0 never
};

// Prints "[init R]" (with " blockSize" on success), "[begin R]", "[read N]"
// per read and, after a read of 0, "[ended E cur C]" (audio_ended and
// iCurrInHdr); with a test device, "[q Q o O f F]" (its queries, opens and
// open flags) at the end. Returns -1 when init or begin failed, else 0,
// or, after a read of 0, what corr exits with: 0 when the input ended.
int ring_transcript(void *run);

// A test device that answers every call with success and delivers count
// samples of silence.
wavein_test_device ring_good_device(uint32_t count);

// One row of an audio_init table: what the device answers, and the exit
// status and transcript expected.
struct init_case {
    const char *name;
    UINT numDevs;
    DWORD version;
    MMRESULT queryResult;
    MMRESULT openResult;
    int status;
    const char *want;
};

// The transcript of a child reading one block at rate from a good device
// that answers as c says.
child_result init_transcript(const init_case &c, int32_t rate);

struct drain_run {
    int32_t rate;
    int maxBlocks;  // blocks to read at most, 0 until the input ends
    int flush;      // 1: flush standard output after every block
};

// A program reading the real device (standard input or ALSA): writes every
// block's samples to standard output and ends as corr does: 0 when the
// input ended (or maxBlocks were read), -1 on a failure (after the ring's
// message). A block shorter than blockSize that is not the last gives 3.
int ring_drain(void *run);
