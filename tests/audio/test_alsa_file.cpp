// The ALSA path for real, without a sound card: ALSA's file plugin plays
// an input file as the capture device "default"; and a system where
// "default" does not exist.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "alsa_conf.h"
#include "child.h"
#include "ring_run.h"

namespace {

std::string alsaConfigPath;

int alsa_child(void *arg)
{
    setenv("ALSA_CONFIG_PATH", alsaConfigPath.c_str(), 1);
    return ring_drain(arg);
}

struct file_case {
    int32_t rate;
    int blocks;
};

class AlsaFilePlugin : public ::testing::TestWithParam<file_case> {};

TEST_P(AlsaFilePlugin, DeliversTheInputFileInOrder)
{
    const file_case c = GetParam();
    std::string samples(size_t(c.rate / 10 * c.blocks + 100), '\0');
    for (size_t i = 0; i < samples.size(); i++)
        samples[i] = char(i * 13 + i / 256);
    const std::string infile = child_temp_file("alsa_in.raw", samples);
    const std::string conf = child_temp_file("file.conf", "pcm.!default {\n  type file\n  slave.pcm \"null\"\n"
                                                          "  file \"/dev/null\"\n  infile \"" + infile +
                                                              "\"\n  format \"raw\"\n}\n");
    alsaConfigPath = alsa_conf_search_path(conf);
    drain_run run = {c.rate, c.blocks, 0};
    const child_result r = child_run(alsa_child, &run, CHILD_DEVNULL, "");
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.out.size(), size_t(c.rate / 10 * c.blocks));
    EXPECT_TRUE(r.out == samples.substr(0, r.out.size()));
    unlink(infile.c_str());
    unlink(conf.c_str());
}

INSTANTIATE_TEST_SUITE_P(Rates, AlsaFilePlugin, ::testing::Values(file_case{10800, 12}, file_case{11025, 5}));

TEST(AlsaNoDevice, TheTrackerFindsNoRecordingDevice)
{
    const std::string conf = child_temp_file("none.conf", "pcm.!default \"pelmora_no_such_pcm\"\n");
    alsaConfigPath = alsa_conf_search_path(conf);
    drain_run run = {11025, 1, 0};
    const child_result r = child_run(alsa_child, &run, CHILD_DEVNULL, "");
    unlink(conf.c_str());
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "No recording devices found");
}

}  // namespace
