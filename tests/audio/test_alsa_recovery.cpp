// SPDX-License-Identifier: GPL-2.0-or-later
// The ALSA capture's recovery paths, by fault injection at snd_pcm_readi,
// snd_pcm_prepare and snd_pcm_resume (alsa_wrap.cpp) over ALSA's null
// device: what is recovered goes on without losing a sample of what was
// read, what is not ends the capture with a message naming the cause.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "alsa_conf.h"
#include "alsa_wrap.h"
#include "audio.h"
#include "child.h"
#include "text.h"

namespace {

// Reads three blocks with ALSA configured by the file conf, the ALSA calls
// following script: "[n ok]" each (ok: the frames follow on from the last
// block's), "[0]" after a read of 0, then the recovery calls made.
int recovery_child(const std::string &conf, const alsa_script *script)
{
    // Set before audio_init, because ALSA reads the variable when it loads its configuration.
    setenv("ALSA_CONFIG_PATH", alsa_conf_search_path(conf).c_str(), 1);
    // Must come before the capture starts, since the wrapped calls dereference the script.
    alsa_wrap_use(script);
    audio_params params = {10800, 0};
    if (audio_init("/dev/dsp", &params) != 0 || audio_read_begin() != 0)
        return -1;
    int result = 0;
    // Wraps at 256 like the frames the wrapped reads deliver, and runs on across blocks: the first
    // 1080 frames end at 55, so the second block must start with 56.
    uint8_t next = 0;
    for (int k = 0; k < 3; k++) {
        uint8_t *data;
        const int n = audio_read(&data);
        if (n == 0) {
            std::printf("[0]");
            result = audio_ended() ? 0 : -1;
            break;
        }
        bool ok = true;
        for (int i = 0; i < n; i++)
            ok = ok && data[i] == next++;
        std::printf("[%d %s]", n, ok ? "ok" : "bad");
    }
    std::printf("[prepare %d resume %d]", alsa_wrap_prepares(), alsa_wrap_resumes());
    return result;
}

struct recovery_case {
    const char *name;
    alsa_script script;
    int status;
    std::string want;
};

// The child's run with the configuration text conf.
child_result recovery_run(const std::string &conf, const alsa_script *script)
{
    // Stays in scope until the child has ended, as the child reads its configuration from here.
    temp_dir dir;
    dir.write("alsa.conf", conf);
    return child_run_in(dir.path, [&] { return recovery_child(dir.path + "/alsa.conf", script); });
}

class AlsaRecovery : public ::testing::TestWithParam<recovery_case> {};

TEST_P(AlsaRecovery, GoesOnOrFailsNamingTheCause)
{
    const recovery_case &c = GetParam();
    // The ! replaces the pcm.default of the system's alsa.conf, loaded first, instead of merging
    // with it. The null device lets the open succeed without hardware; the scripted reads supply
    // the frames.
    const child_result r = recovery_run("pcm.!default {\n  type null\n}\n", &c.script);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.want);
}

// Three whole blocks at 10800 samples per second, a tenth of a second each.
const std::string OK3 = "[1080 ok][1080 ok][1080 ok]";
const std::string DEV = "the ALSA capture device \"default\"";

// Used with 100 results, far more than the 8 failures in a row that end the capture, so the script
// cannot run out and start delivering frames.
std::vector<long> alsa_repeat(long r, int times)
{
    return std::vector<long>(size_t(times), r);
}

// Each overrun is followed by 10 frames. Twelve overruns exceed the limit of 8 in a row, so the
// capture survives them only if delivered samples restart that count.
std::vector<long> alsa_alternate(int times)
{
    std::vector<long> v;
    for (int i = 0; i < times; i++) {
        v.push_back(-EPIPE);
        v.push_back(10);
    }
    return v;
}

// Each script lists reads, prepares, resumes; an empty list means full reads or success.
// OverrunRecovered gets 500 frames, an overrun, then the other 580 of the first block after one
// prepare. InputOutputError reads 7 frames before the error, and they are not handed out. EAGAIN
// from resume is retried, ENOSYS falls back to prepare. When both fail, the message names
// prepare's error, not resume's. EBUSY from prepare counts towards the 8 failures, while ENODEV or
// EIO ends the capture at once. Reads of 0 count as well, with no prepare.
INSTANTIATE_TEST_SUITE_P(
    Faults, AlsaRecovery,
    ::testing::Values(
        recovery_case{"OverrunRecovered", {{500, -EPIPE}, {}, {}}, 0, OK3 + "[prepare 1 resume 0]"},
        recovery_case{"OverrunsBetweenSamplesAreEachRecovered", {alsa_alternate(12), {}, {}}, 0,
                      OK3 + "[prepare 12 resume 0]"},
        recovery_case{"SuspendResumed", {{-ESTRPIPE}, {}, {-EAGAIN, -EAGAIN, 0}}, 0, OK3 + "[prepare 0 resume 3]"},
        recovery_case{"SuspendWithoutResumePrepared", {{-ESTRPIPE}, {}, {-ENOSYS}}, 0,
                      OK3 + "[prepare 1 resume 1]"},
        recovery_case{"DeviceUnplugged", {{1080, -ENODEV}, {}, {}}, 255,
                      "[1080 ok]Sound input failed: reading " + DEV + ": No such device[0][prepare 0 resume 0]"},
        recovery_case{"DeviceInBadState", {{-EBADFD}, {}, {}}, 255,
                      "Sound input failed: reading " + DEV + ": File descriptor in bad state[0][prepare 0 resume 0]"},
        recovery_case{"InputOutputError", {{1080, 1080, 7, -EIO}, {}, {}}, 255,
                      "[1080 ok][1080 ok]Sound input failed: reading " + DEV +
                          ": Input/output error[0][prepare 0 resume 0]"},
        // Behind a sound server a lost device shows as an overrun first.
        recovery_case{"PrepareAfterOverrunFindsTheDeviceGone", {{-EPIPE}, {-ENODEV}, {}}, 255,
                      "Sound input failed: " + DEV + " did not recover from an overrun: No such device"
                      "[0][prepare 1 resume 0]"},
        recovery_case{"ResumeAndPrepareFail", {{-ESTRPIPE}, {-EIO}, {-EBADFD}}, 255,
                      "Sound input failed: " + DEV + " did not recover from a suspend: Input/output error"
                      "[0][prepare 1 resume 1]"},
        recovery_case{"OverrunsWithoutSamples", {alsa_repeat(-EPIPE, 100), {}, {}}, 255,
                      "Sound input failed: " + DEV + " keeps failing (8 times in a row without samples): "
                      "Broken pipe[0][prepare 8 resume 0]"},
        recovery_case{"PrepareKeepsFailing", {alsa_repeat(-EPIPE, 100), {-EBUSY, -EBUSY, -EBUSY, -EBUSY, -EBUSY,
                                                                            -EBUSY, -EBUSY, -EBUSY, -EBUSY}, {}},
                      255,
                      "Sound input failed: " + DEV + " keeps failing (8 times in a row without samples): "
                      "Device or resource busy[0][prepare 8 resume 0]"},
        recovery_case{"ReadsOfNothing", {alsa_repeat(0, 100), {}, {}}, 255,
                      "Sound input failed: " + DEV + " keeps failing (8 times in a row without samples): "
                      "no data[0][prepare 0 resume 0]"}),
    [](const ::testing::TestParamInfo<recovery_case> &i) { return std::string(i.param.name); });

// The open is not scripted, so ALSA itself fails to find the name. The child then returns -1
// before it prints any counts, which leaves just the message.
TEST(AlsaOpen, TheMonitorNamesTheDeviceThatCannotBeOpened)
{
    const alsa_script script;
    const child_result r = recovery_run("pcm.!default \"pelmora_no_such_pcm\"\n", &script);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "Cannot open the ALSA capture device \"default\": No such file or directory");
}

}  // namespace
