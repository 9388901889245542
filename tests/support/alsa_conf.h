// SPDX-License-Identifier: GPL-2.0-or-later
// ALSA configurations for child processes: a base of the test's own,
// then a file of the test's that defines the devices it opens.
#pragma once
#include <string>

// The value for ALSA_CONFIG_PATH that loads a base written beside path
// (path + ".base": the null device, which the tests' configurations name
// as a slave) and then the file at path. The machine's own configuration
// is not read: its hooks can make every open fail (a sound server's ALSA
// plugin installed for another architecture than the test's).
std::string alsa_conf_search_path(const std::string &path);
