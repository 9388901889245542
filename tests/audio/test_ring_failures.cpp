// SPDX-License-Identifier: GPL-2.0-or-later
// The ring's failures (allocation, queuing, start, requeue, a device that
// fails), injected through the scripted wave-input calls: exact message
// and result.
// Built into both test binaries, so both audio_init variants run them;
// RING_VARIANT (Checked or Direct) names the variant in the tests' names.
#include <gtest/gtest.h>

#include <string>

#include "ring_run.h"

namespace {

struct failure_case {
    const char *name;
    uint32_t allocFailAt;
    uint32_t addBufferFailAt;
    MMRESULT startResult;
    uint32_t failAfterBlocks;  // the input holds this many blocks, then the device fails; 0: 100, no failure
    int status;
    const char *want;  // the transcript up to the counts of what was seen
};

class RingFailure : public ::testing::TestWithParam<failure_case> {};

TEST_P(RingFailure, PrintsItsMessageAndFails)
{
    const failure_case &c = GetParam();
    wavein_script script = wavein_good_script();
    script.addBufferFailAt = c.addBufferFailAt;
    script.addBufferResult = MMSYSERR_NOMEM;
    script.startResult = c.startResult;
    script.endResult = c.failAfterBlocks ? MMSYSERR_NODRIVER : 0;
    const ring_run run = {&script, 10800, 5, c.allocFailAt};
    const size_t blocks = c.failAfterBlocks ? c.failAfterBlocks : 100;
    const child_result r = ring_child([&] { return ring_transcript(&run); }, std::string(blocks * 1080, char(128)));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out.substr(0, r.out.find("[q ")), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    RING_VARIANT, RingFailure,
    ::testing::Values(
        failure_case{"FirstBlockNotAllocated", 1, 0, 0, 0, 255, "[init 0 1080]Out of memory![begin -1]"},
        failure_case{"TenthBlockNotAllocated", 10, 0, 0, 0, 255, "[init 0 1080]Out of memory![begin -1]"},
        failure_case{"FirstBlockNotQueued", 0, 1, 0, 0, 255, "[init 0 1080]Sound buffer error[begin -1]"},
        failure_case{"TenthBlockNotQueued", 0, 10, 0, 0, 255, "[init 0 1080]Sound buffer error[begin -1]"},
        failure_case{"CaptureDoesNotStart", 0, 0, MMSYSERR_ERROR, 0, 255,
                     "[init 0 1080]Failed to read sound data[begin -1]"},
        // The 11th queuing is the first block queued again, at the second read.
        failure_case{"BlockNotQueuedAgain", 0, 11, 0, 0, 255,
                     "[init 0 1080][begin 0][read 1080]Sound buffer error[read 0][ended 0 cur 1]"},
        failure_case{"DeviceFailsAfterThreeBlocks", 0, 0, 0, 3, 255,
                     "[init 0 1080][begin 0][read 1080][read 1080][read 1080]"
                     "No sound input driver is present[read 0][ended 0 cur 4]"},
        failure_case{"NoFailure", 0, 0, 0, 0, 0,
                     "[init 0 1080][begin 0][read 1080][read 1080][read 1080][read 1080][read 1080]"}),
    [](const ::testing::TestParamInfo<failure_case> &i) { return std::string(i.param.name); });

}  // namespace
