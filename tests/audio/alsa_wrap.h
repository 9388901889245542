// SPDX-License-Identifier: GPL-2.0-or-later
// Fault injection at the ALSA calls: the test binary is linked with
// -Wl,--wrap=snd_pcm_readi,--wrap=snd_pcm_prepare,--wrap=snd_pcm_resume,
// so the platform's calls come here and follow a script.
#pragma once
#include <vector>

struct alsa_script {
    // Results of the successive reads: n > 0 delivers min(n, asked)
    // frames, anything else is returned as the error; after the script,
    // every read delivers all it is asked for. Frames count 0, 1, 2, ...
    // (modulo 256) across all reads.
    std::vector<long> reads;
    std::vector<int> prepares;  // results of snd_pcm_prepare, then 0
    std::vector<int> resumes;   // results of snd_pcm_resume, then 0
};

// Follows a copy of s from now on; the copy is never freed, since the
// capture thread may read it while the process exits.
void alsa_wrap_use(const alsa_script *s);

// Calls of snd_pcm_prepare and snd_pcm_resume so far.
int alsa_wrap_prepares();
int alsa_wrap_resumes();
