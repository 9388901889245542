// SPDX-License-Identifier: GPL-2.0-or-later
// The sound reader on the real wave input (standard input as a file or a
// pipe): blocks of the size and channels asked for, the timeout, the stop
// flag, the end and the failures as values. Each run is a child (one
// device a process) that writes what it was given, and nothing else may
// reach its standard output: the reader prints nothing.
#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>

#include "child.h"
#include "sound.h"
#include "wav_build.h"

namespace {

// What a read that gave no samples gave, and the record's error fields.
std::string stop_text(const sound_input *s, int r)
{
    char text[400];
    std::snprintf(text, sizeof text, "[%s %d \"%s\"]", r == SOUND_ENDED ? "ended" : r == SOUND_FAILED ? "failed" : "?",
                  int(s->wavFormat), s->error);
    return text;
}

// In a child: opens p, reads to the end without a time limit and writes
// every sample, then "[frames of each block, in runs]" and the stop; a
// second read must give the same stop again.
int drain(const sound_params *p)
{
    static sound_input s;
    if (sound_open(&s, p) != 0) {
        std::printf("[open: %s]", s.error);
        return 1;
    }
    std::string sizes;
    int last = -1, run = 0;
    for (;;) {
        const uint8_t *data = nullptr;
        const int n = sound_read(&s, SOUND_FOREVER, nullptr, &data);
        if (n <= 0) {
            if (run)
                sizes += std::to_string(last) + "x" + std::to_string(run);
            std::fputs(("[" + sizes + "]" + stop_text(&s, n)).c_str(), stdout);
            return sound_read(&s, 0, nullptr, &data) == n ? 0 : 2;
        }
        std::fwrite(data, 1, size_t(n * p->channels), stdout);
        if (n != last && run) {
            sizes += std::to_string(last) + "x" + std::to_string(run) + " ";
            run = 0;
        }
        last = n;
        run++;
    }
}

child_result drain_child(const sound_params &p, const std::string &input, child_stdin how)
{
    child_spec c;
    c.body = [&] { return drain(&p); };
    c.in = how;
    c.input = input;
    return child_run(&c);
}

std::string pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++)
        s[i] = char(i * 37 + i / 251);
    return s;
}

TEST(SoundReader, BlocksOfTheSizeAndChannelsAsked)
{
    const std::string raw = pattern(2 * 2000 + 20);
    std::string twice;  // an 8-bit mono WAV at 11025 read as stereo: each sample twice
    for (size_t i = 0; i < 700; i++)
        twice += std::string(2, raw[i]);
    const std::string u8wav = wav_riff(wav_chunk("fmt ", wav_fmt(1, 1, 11025, 8)) + wav_chunk("data", raw.substr(0, 700)));
    const struct {
        const char *name;
        sound_params p;
        std::string input, out, sizes;
        child_stdin how;
    } cases[] = {
        {"mono file, 10 ms blocks", {10800, 1, 108, 0, nullptr}, raw, raw, "108x37 24x1", CHILD_FILE},
        {"mono pipe, one block", {10800, 1, 10800, 0, nullptr}, raw, raw, "4020x1", CHILD_PIPE},
        {"stereo pipe, pairs as sent", {10800, 2, 54, 200000, nullptr}, raw, raw, "54x37 12x1", CHILD_PIPE},
        {"mono WAV as stereo", {11025, 2, 110, 0, nullptr}, u8wav, twice, "110x6 40x1", CHILD_FILE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const child_result r = drain_child(c.p, c.input, c.how);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.out == c.out + "[" + c.sizes + "][ended -1 \"\"]") << r.out.substr(c.out.size());
    }
}

// The end and the failures, each given as a value, with the text and a
// compressed WAV's format in the record.
TEST(SoundReader, EndAndFailuresAreValues)
{
    const std::string FAILED = "Sound input failed: WAV on standard input: ";
    const struct {
        const char *name;
        std::string input;
        child_stdin how;
        std::string stop;
    } cases[] = {
        {"empty", "", CHILD_PIPE, "[ended -1 \"\"]"},
        {"unreadable", "x", CHILD_UNREADABLE,
         "[failed -1 \"Sound input failed: reading standard input: Bad file descriptor\"]"},
        {"MP3 in a WAV", wav_riff(wav_chunk("fmt ", wav_fmt(0x55, 1, 10800, 0, 1)) + wav_chunk("data", "xx")),
         CHILD_FILE,
         "[failed 85 \"" + FAILED + "compressed format 0x0055: only PCM and 32-bit float WAV can be read\"]"},
        {"mu-law as an extensible subformat",
         wav_riff(wav_chunk("fmt ", wav_fmt_extensible(7, 1, 8000, 8)) + wav_chunk("data", "xx")), CHILD_PIPE,
         "[failed 7 \"" + FAILED + "compressed format 0x0007: only PCM and 32-bit float WAV can be read\"]"},
        {"format tag 0", wav_riff(wav_chunk("fmt ", wav_fmt(0, 1, 10800, 8)) + wav_chunk("data", "xx")),
         CHILD_FILE,
         "[failed 0 \"" + FAILED + "compressed format 0x0000: only PCM and 32-bit float WAV can be read\"]"},
        {"not compressed, not readable",
         wav_riff(wav_chunk("fmt ", wav_fmt(1, 1, 10800, 12, 2)) + wav_chunk("data", "xx")), CHILD_FILE,
         "[failed -1 \"" + FAILED + "PCM of 12 bits per sample: only 8, 16, 24 or 32-bit PCM and 32-bit float\"]"},
    };
    const sound_params p = {10800, 1, 1080, 0, nullptr};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const child_result r = drain_child(p, c.input, c.how);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "[]" + c.stop);
    }
}

// Parameters out of range are refused before the device is opened.
TEST(SoundReader, OpenRefusesWhatItCannotRead)
{
    const struct {
        sound_params p;
        const char *error;
    } cases[] = {
        {{10800, 3, 108, 0, nullptr},
         "The sound input does not take this format (8-bit PCM mono, 1000 to 192000 samples per second)"},
        {{500, 1, 50, 0, nullptr},
         "The sound input does not take this format (8-bit PCM mono, 1000 to 192000 samples per second)"},
        {{10800, 1, 0, 0, nullptr}, "Sound blocks of 0 frames: 1 to a second's (10800)"},
        {{10800, 2, 10801, 0, nullptr}, "Sound blocks of 10801 frames: 1 to a second's (10800)"},
    };
    for (const auto &c : cases) {
        static sound_input s;
        EXPECT_EQ(sound_open(&s, &c.p), -1) << c.error;
        EXPECT_STREQ(s.error, c.error);
    }
}

volatile sig_atomic_t stopFlag = 0;

void on_alarm(int)
{
    stopFlag = 1;
}

// A live pipe that is slow to send: a read gives 0 when its time is up
// (not sooner), or at once with a timeout of 0; the block once it comes;
// and a read without a time limit gives 0 when a signal handler sets the
// stop flag.
TEST(SoundReader, TimeoutAndStopFlag)
{
    child_spec c;
    c.in = CHILD_OPEN_PIPE;
    c.body = [] {
        static sound_input s;
        const sound_params p = {10800, 1, 108, 0, nullptr};
        if (sound_open(&s, &p) != 0)
            return 1;
        const uint8_t *data = nullptr;
        std::printf("[now %d]", sound_read(&s, 0, &stopFlag, &data));
        const auto t0 = std::chrono::steady_clock::now();
        const int n = sound_read(&s, 150, &stopFlag, &data);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
        std::printf("[timeout %d %s]", n, ms.count() >= 150 && ms.count() < 5000 ? "in time" : "off time");
        std::fflush(stdout);
        std::printf("[block %d]", sound_read(&s, SOUND_FOREVER, &stopFlag, &data));
        std::signal(SIGALRM, on_alarm);
        const itimerval in100ms = {{0, 0}, {0, 100000}};
        setitimer(ITIMER_REAL, &in100ms, nullptr);
        const int stopped = sound_read(&s, SOUND_FOREVER, &stopFlag, &data);
        std::printf("[stopped %d %d]", stopped, int(stopFlag));
        return 0;
    };
    child ch = child_start(&c);
    std::string got;
    ASSERT_TRUE(child_read_until(&ch, "[now 0][timeout 0 in time]", &got)) << got;
    ASSERT_TRUE(child_feed(&ch, std::string(108, 'x')));
    child_read_rest(&ch, &got);
    EXPECT_EQ(child_wait(&ch), 0);
    EXPECT_EQ(got, "[now 0][timeout 0 in time][block 108][stopped 0 1]");
}

}  // namespace
