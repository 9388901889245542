// SPDX-License-Identifier: GPL-2.0-or-later
// ALSA configurations for child processes.
#include "alsa_conf.h"

#include <fstream>

std::string alsa_conf_search_path(const std::string &path)
{
    const std::string base = path + ".base";
    std::ofstream(base) << "pcm.null { type null }\n";
    return base + ":" + path;
}
