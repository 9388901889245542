// ALSA configurations for child processes.
#include "alsa_conf.h"

#include <alsa/asoundlib.h>

std::string alsa_conf_search_path(const std::string &path)
{
    return std::string(snd_config_topdir()) + "/alsa.conf:" + path;
}
