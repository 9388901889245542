// SPDX-License-Identifier: GPL-2.0-or-later
// Sound from ALSA. The device is opened through "default", whose plug
// layer (or the sound server behind it) converts the card's own format
// and rate to unsigned 8-bit mono at the requested rate.
//
// Reads block in snd_pcm_readi. An overrun (-EPIPE: the program fell
// behind, or all blocks were full) is recovered with snd_pcm_prepare and
// capture goes on, the gap unreported; a suspend (-ESTRPIPE) is resumed,
// or prepared when resuming is not possible. Any other read error (-ENODEV
// for an unplugged device, -EBADFD, -EIO, ...), a recovery that fails
// with one of those, or ALSA_MAX_RECOVERIES recoveries in a row without a
// sample in between (a lost device behind PulseAudio or PipeWire shows as
// overruns first) ends the capture with a text naming the cause.
#include "wavein_alsa.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

const char *ALSA_DEVICE = "default";  // wavein_alsa_use_device changes it
unsigned alsaLatencyUs = 500000;  // the device's buffer: five blocks, unless changed
constexpr int ALSA_MAX_RECOVERIES = 8;
constexpr int ALSA_RESUME_TRIES = 50;         // 100 ms apart
snd_pcm_t *alsaPcm = nullptr;
uint32_t alsaChannels = 1;     // 1 mono, 2 stereo (frames of two bytes)

void alsa_quiet(const char *, int, const char *, int, const char *, ...) {}

// A recovery error after which the device is gone.
bool alsa_lost(int err)
{
    return err == -ENODEV || err == -EBADFD || err == -EIO || err == -ENXIO;
}

// Recovers from an overrun or a suspend: 0, or the error of the recovery.
int alsa_recover(int err)
{
    if (err == -ESTRPIPE) {
        int r;
        for (int tries = 1; (r = snd_pcm_resume(alsaPcm)) == -EAGAIN && tries < ALSA_RESUME_TRIES; tries++)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (r == 0)
            return 0;
    }
    return snd_pcm_prepare(alsaPcm);
}

}  // namespace

void wavein_alsa_use_device(const char *name)
{
    ALSA_DEVICE = name;
}

void wavein_alsa_use_latency(uint32_t us)
{
    alsaLatencyUs = us;
}

uint32_t wavein_alsa_count()
{
    snd_pcm_t *pcm = nullptr;
    snd_lib_error_set_handler(alsa_quiet);
    const int err = snd_pcm_open(&pcm, ALSA_DEVICE, SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
    snd_lib_error_set_handler(nullptr);
    if (err == 0)
        snd_pcm_close(pcm);
    return err == 0 || err == -EBUSY ? 1 : 0;
}

int wavein_alsa_open(uint32_t rate, char *cause, uint32_t cch, uint32_t channels)
{
    // ALSA's own error lines would come before ours and say less (the
    // cause is in the text below): they are kept quiet while opening.
    snd_lib_error_set_handler(alsa_quiet);
    int err = snd_pcm_open(&alsaPcm, ALSA_DEVICE, SND_PCM_STREAM_CAPTURE, 0);
    snd_lib_error_set_handler(nullptr);
    if (err < 0) {
        std::snprintf(cause, cch, "Cannot open the ALSA capture device \"%s\": %s", ALSA_DEVICE,
                      snd_strerror(err));
        return -1;
    }
    alsaChannels = channels;
    err = snd_pcm_set_params(alsaPcm, SND_PCM_FORMAT_U8, SND_PCM_ACCESS_RW_INTERLEAVED, channels, rate,
                             1, alsaLatencyUs);
    if (err < 0) {
        std::snprintf(cause, cch,
                      "The ALSA capture device \"%s\" cannot capture 8-bit %s at %u samples per second: %s",
                      ALSA_DEVICE, channels == 2 ? "stereo" : "mono", unsigned(rate), snd_strerror(err));
        snd_pcm_close(alsaPcm);
        alsaPcm = nullptr;
        return -1;
    }
    return 0;
}

int32_t wavein_alsa_fill(uint8_t *dst, uint32_t cap, char *cause, uint32_t cch)
{
    uint32_t got = 0;
    int recoveries = 0;  // in a row, without a sample in between
    cap -= cap % alsaChannels;  // whole frames
    while (got < cap) {
        const snd_pcm_sframes_t r = snd_pcm_readi(alsaPcm, dst + got, (cap - got) / alsaChannels);
        if (r > 0) {
            got += uint32_t(r) * alsaChannels;
            recoveries = 0;
            continue;
        }
        int err = int(r);
        if (err < 0 && err != -EPIPE && err != -ESTRPIPE) {
            std::snprintf(cause, cch, "Sound input failed: reading the ALSA capture device \"%s\": %s",
                          ALSA_DEVICE, snd_strerror(err));
            return -1;
        }
        if (err < 0) {
            const int rec = alsa_recover(err);
            if (alsa_lost(rec)) {
                std::snprintf(cause, cch,
                              "Sound input failed: the ALSA capture device \"%s\" did not recover from %s: %s",
                              ALSA_DEVICE, err == -EPIPE ? "an overrun" : "a suspend", snd_strerror(rec));
                return -1;
            }
            if (rec < 0)
                err = rec;
        }
        if (++recoveries >= ALSA_MAX_RECOVERIES) {
            std::snprintf(cause, cch,
                          "Sound input failed: the ALSA capture device \"%s\" keeps failing "
                          "(%d times in a row without samples): %s",
                          ALSA_DEVICE, recoveries, err < 0 ? snd_strerror(err) : "no data");
            return -1;
        }
    }
    return int32_t(got);
}
