// SPDX-License-Identifier: GPL-2.0-or-later
// The compact monitor's audio_init: opens at once with WAVE_FORMAT_DIRECT,
// whatever the device count or the format query say (the test is in
// test_init.cpp).
#include <gtest/gtest.h>

#include <string>

#include "ring_run.h"

namespace {

INSTANTIATE_TEST_SUITE_P(
    Direct, AudioInit,
    ::testing::Values(
        init_case{"Opens", 10800, 1, 0, 0, 0, "[init 0 1080][begin 0][read 1080][q 0 o 1 f 8]"},
        // Neither counted nor queried.
        init_case{"NeverCountsNorQueries", 10800, 0, WAVERR_BADFORMAT, 0, 0,
                  "[init 0 1080][begin 0][read 1080][q 0 o 1 f 8]"},
        init_case{"OpenFails", 10800, 1, 0, WAVERR_BADFORMAT, 255,
                  "The sound input does not take this format (8-bit PCM mono, 1000 to 192000 samples per "
                  "second)[init -1][q 0 o 1 f 8]"}),
    [](const ::testing::TestParamInfo<init_case> &i) { return std::string(i.param.name); });

}  // namespace
