// SPDX-License-Identifier: GPL-2.0-or-later
// The scripted ALSA calls.
#include "alsa_wrap.h"

#include <alsa/asoundlib.h>

#include <cstdint>

namespace {

// Dereferenced unchecked by the wrapped calls, so alsa_wrap_use must run before the first of them.
const alsa_script *alsaScript = nullptr;
size_t alsaReads = 0;
size_t alsaPrepares = 0;
size_t alsaResumes = 0;
uint8_t alsaNext = 0;

// Counts the call even past the end of results, so the totals include calls the script no longer
// covers.
int alsa_next(const std::vector<int> &results, size_t *calls)
{
    const size_t k = (*calls)++;
    return k < results.size() ? results[k] : 0;
}

}  // namespace

void alsa_wrap_use(const alsa_script *s)
{
    alsaScript = new alsa_script(*s);
}

int alsa_wrap_prepares()
{
    return int(alsaPrepares);
}

int alsa_wrap_resumes()
{
    return int(alsaResumes);
}

extern "C" snd_pcm_sframes_t __wrap_snd_pcm_readi(snd_pcm_t *, void *buffer, snd_pcm_uframes_t size)
{
    const size_t k = alsaReads++;
    long n = long(size);
    if (k < alsaScript->reads.size()) {
        n = alsaScript->reads[k];
        // Returns before alsaNext moves, so the frames after an error continue the count without a
        // gap.
        if (n <= 0)
            return n;
        if (n > long(size))
            n = long(size);
    }
    uint8_t *dst = static_cast<uint8_t *>(buffer);
    // One byte per frame, which fits 8-bit mono only; after 255 the uint8_t goes on at 0.
    for (long i = 0; i < n; i++)
        dst[i] = alsaNext++;
    return n;
}

extern "C" int __wrap_snd_pcm_prepare(snd_pcm_t *)
{
    return alsa_next(alsaScript->prepares, &alsaPrepares);
}

extern "C" int __wrap_snd_pcm_resume(snd_pcm_t *)
{
    return alsa_next(alsaScript->resumes, &alsaResumes);
}
