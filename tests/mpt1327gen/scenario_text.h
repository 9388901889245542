// SPDX-License-Identifier: GPL-2.0-or-later
// Scenario text for the tests: bytes of any value (NULs too) read through
// the generator's streaming reader, as it reads a file.
#pragma once
#include <string>
#include <vector>

#include "scenario.h"

// Appends the events of the scenario bytes to events, a repeated line once
// per repetition. Returns 0, or -1 with err filled at the first bad line
// (events then holds those of the lines before it).
int scenario_text_parse(const std::string &bytes, std::vector<scenario_event> *events,
                        scenario_error *err);
