// SPDX-License-Identifier: GPL-2.0-or-later
// The ALSA path for real, without a sound card: ALSA's file plugin plays
// an input file as the capture device "default"; and a system where
// "default" does not exist.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "alsa_conf.h"
#include "ring_run.h"
#include "text.h"

namespace {

// Reads the ALSA device "default" as the configuration file conf defines it.
child_result alsa_drain(const std::string &conf, const drain_run *run)
{
    return ring_child(
        [&] {
            setenv("ALSA_CONFIG_PATH", alsa_conf_search_path(conf).c_str(), 1);
            return ring_drain(run);
        },
        "", CHILD_NULL);
}

struct file_case {
    int32_t rate;
    int blocks;
};

class AlsaFilePlugin : public ::testing::TestWithParam<file_case> {};

TEST_P(AlsaFilePlugin, DeliversTheInputFileInOrder)
{
    const file_case c = GetParam();
    const std::string samples = ring_pattern(size_t(c.rate / 10 * c.blocks + 100));
    temp_dir dir;
    dir.write("alsa_in.raw", samples);
    dir.write("file.conf", "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \"/dev/null\"\n"
                           "  infile \"" + dir.path + "/alsa_in.raw\"\n  format \"raw\"\n}\n");
    const drain_run run = {c.rate, c.blocks, 0};
    const child_result r = alsa_drain(dir.path + "/file.conf", &run);
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.out.size(), size_t(c.rate / 10 * c.blocks));
    EXPECT_TRUE(r.out == samples.substr(0, r.out.size()));
}

INSTANTIATE_TEST_SUITE_P(Rates, AlsaFilePlugin, ::testing::Values(file_case{10800, 12}, file_case{11025, 5}),
                         [](const ::testing::TestParamInfo<file_case> &i) { return std::to_string(i.param.rate); });

TEST(AlsaNoDevice, TheTrackerFindsNoRecordingDevice)
{
    temp_dir dir;
    dir.write("none.conf", "pcm.!default \"pelmora_no_such_pcm\"\n");
    const drain_run run = {11025, 1, 0};
    const child_result r = alsa_drain(dir.path + "/none.conf", &run);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "No recording devices found");
}

}  // namespace
