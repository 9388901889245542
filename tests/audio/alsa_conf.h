// ALSA configurations for child processes: the system's alsa.conf, then
// a file of the test's that defines pcm.default.
#pragma once
#include <string>

// The value for ALSA_CONFIG_PATH that loads the system's alsa.conf and
// then the file at path.
std::string alsa_conf_search_path(const std::string &path);
