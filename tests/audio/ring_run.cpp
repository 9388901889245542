// The transcript program, and allocation failure on demand.
#include "ring_run.h"

#include <cstdio>
#include <new>

#include "audio_state.h"

namespace {

uint32_t ringAllocFailAt = 0;

}  // namespace

// The ring's blocks come from here: the ringAllocFailAt-th call fails.
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept
{
    if (ringAllocFailAt && --ringAllocFailAt == 0)
        return nullptr;
    try {
        return ::operator new[](n);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

int ring_transcript(void *arg)
{
    const ring_run *run = static_cast<const ring_run *>(arg);
    if (run->dev)
        wavein_use_test_device(run->dev);
    int result = 0;
    audio_params params = {run->rate, 0};
    const int init = audio_init("/dev/dsp", &params);
    if (init == 0)
        std::printf("[init 0 %d]", int(params.blockSize));
    else
        std::printf("[init %d]", init);
    if (init == 0) {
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
                result = audio_ended() ? 0 : -1;
                break;
            }
        }
    } else {
        result = -1;
    }
    if (run->dev)
        std::printf("[q %u o %u f %u]", unsigned(run->dev->queries), unsigned(run->dev->opens),
                    unsigned(run->dev->openFlags));
    return result;
}

wavein_test_device ring_good_device(uint32_t count)
{
    wavein_test_device d = {};
    d.numDevs = 1;
    d.version = 0x1DB10106;
    d.count = count;
    return d;
}

child_result init_transcript(const init_case &c, int32_t rate)
{
    wavein_test_device dev = ring_good_device(uint32_t(rate));  // ten blocks
    dev.numDevs = c.numDevs;
    dev.version = c.version;
    dev.queryResult = c.queryResult;
    dev.openResult = c.openResult;
    ring_run run = {&dev, rate, 1, 0};
    return child_run(ring_transcript, &run, CHILD_DEVNULL, "");
}

int ring_drain(void *arg)
{
    const drain_run *run = static_cast<const drain_run *>(arg);
    audio_params params = {run->rate, 0};
    if (audio_init("/dev/dsp", &params) != 0 || audio_read_begin() != 0)
        return -1;
    bool shortSeen = false;
    for (int k = 0; run->maxBlocks == 0 || k < run->maxBlocks; k++) {
        uint8_t *data;
        const int n = audio_read(&data);
        if (n == 0)
            return audio_ended() ? 0 : -1;
        if (shortSeen || n > params.blockSize)
            return 3;
        shortSeen = n < params.blockSize;
        std::fwrite(data, 1, size_t(n), stdout);
        if (run->flush)
            std::fflush(stdout);
    }
    return 0;
}
