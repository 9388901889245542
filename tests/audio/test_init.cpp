// SPDX-License-Identifier: GPL-2.0-or-later
// audio_init through the scripted wave-input calls: the transcript and
// exit status of a child that opens and reads one block. Built into both
// test binaries; each instantiates it with the rows of its variant
// (test_init_checked.cpp, test_init_direct.cpp).
#include <gtest/gtest.h>

#include "ring_run.h"

TEST_P(AudioInit, TranscriptAsTheVariantAnswers)
{
    const init_case &c = GetParam();
    const child_result r = init_transcript(c);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.want);
}
