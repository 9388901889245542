// SPDX-License-Identifier: GPL-2.0-or-later
// The transcript program, and allocation failure on demand.
#include "ring_run.h"

#include <cstdio>
#include <new>

#include "audio_state.h"

namespace {

// Countdown to the failing allocation: 0 is off, 1 fails the next call. With 10, nine calls go
// through, the tenth brings it to 0 and fails, and later ones go through again.
uint32_t ringAllocFailAt = 0;

}  // namespace

// The ring's blocks come from here: the ringAllocFailAt-th call fails.
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept
{
    // The test for 0 comes first, since decrementing an unsigned 0 would wrap and arm a far-off
    // failure.
    if (ringAllocFailAt && --ringAllocFailAt == 0)
        return nullptr;
    // This form is noexcept: a bad_alloc leaving it would terminate the process instead of giving
    // the caller null.
    try {
        return ::operator new[](n);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

int ring_transcript(const ring_run *run)
{
    if (run->script)
        wavein_wrap_use(run->script);
    int result = 0;
    audio_params params = {run->rate, 0};
    const int init = audio_init("/dev/dsp", &params);
    if (init == 0)
        std::printf("[init 0 %d]", int(params.blockSize));
    else
        std::printf("[init %d]", init);
    if (init == 0) {
        // Armed only after audio_init, so the count starts with the allocations of
        // audio_read_begin.
        ringAllocFailAt = run->allocFailAt;
        const int begin = audio_read_begin();
        std::printf("[begin %d]", begin);
        result = begin;
        for (int i = 0; begin == 0 && i < run->reads; i++) {
            uint8_t *data;
            const int n = audio_read(&data);
            std::printf("[read %d]", n);
            if (n == 0) {
                std::printf("[ended %d cur %d]", audio_ended(), int(iCurrInHdr));
                // A read of 0 means either the end of the input or a failure; audio_ended tells
                // them apart, and -1 becomes exit status 255.
                result = audio_ended() ? 0 : -1;
                break;
            }
        }
    } else {
        result = -1;
    }
    if (run->script) {
        const wavein_seen *seen = wavein_wrap_seen();
        std::printf("[q %u o %u f %u]", unsigned(seen->queries), unsigned(seen->opens),
                    unsigned(seen->openFlags));
    }
    return result;
}

std::string ring_pattern(size_t n)
{
    std::string s(n, '\0');
    // 37 is odd, so the first term alone repeats every 256 samples; i / 251 breaks that up: sample
    // 0 is 0, sample 256 is 1.
    for (size_t i = 0; i < n; i++)
        s[i] = char(i * 37 + i / 251);
    return s;
}

child_result ring_child(const std::function<int()> &body, const std::string &input, child_stdin how)
{
    child_spec s;
    s.body = body;
    s.in = how;
    s.input = input;
    return child_run(&s);
}

child_result init_transcript(const init_case &c)
{
    wavein_script script = wavein_good_script();
    script.numDevs = c.numDevs;
    script.queryResult = c.queryResult;
    script.openResult = c.openResult;
    const ring_run run = {&script, c.rate, 1, 0};
    return ring_child([&] { return ring_transcript(&run); }, std::string(size_t(c.rate), char(128)));
}

int ring_drain(const drain_run *run)
{
    audio_params params = {run->rate, 0};
    if (audio_init("/dev/dsp", &params) != 0 || audio_read_begin() != 0)
        return -1;
    bool shortSeen = false;
    for (int k = 0; run->maxBlocks == 0 || k < run->maxBlocks; k++) {
        uint8_t *data;
        const int n = audio_read(&data);
        if (n == 0)
            return audio_ended() ? 0 : -1;
        // A short block passes when the next read gives 0; a further block after it, or one longer
        // than blockSize, gives 3.
        if (shortSeen || n > params.blockSize)
            return 3;
        shortSeen = n < params.blockSize;
        std::fwrite(data, 1, size_t(n), stdout);
        if (run->flush)
            std::fflush(stdout);
    }
    return 0;
}
