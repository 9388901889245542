// SPDX-License-Identifier: GPL-2.0-or-later
// The ALSA source of a build without ALSA (chosen in CMakeLists.txt when
// its development files are missing): there is no capture device, and
// opening one fails with a text that says why.
#include "wavein_alsa.h"

#include <cstdio>

namespace {

const char *alsaDevice = "default";

}  // namespace

void wavein_alsa_use_device(const char *name)
{
    alsaDevice = name;
}

void wavein_alsa_use_latency(uint32_t) {}

uint32_t wavein_alsa_count()
{
    return 0;
}

int wavein_alsa_open(uint32_t, char *cause, uint32_t cch, uint32_t)
{
    std::snprintf(cause, cch,
                  "No sound input: standard input is not a pipe or a file, and this build has no "
                  "ALSA to capture from the device \"%s\"",
                  alsaDevice);
    return -1;
}

int32_t wavein_alsa_fill(uint8_t *, uint32_t, char *cause, uint32_t cch)
{
    std::snprintf(cause, cch, "This build has no ALSA");
    return -1;
}
