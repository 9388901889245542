// SPDX-License-Identifier: GPL-2.0-or-later
// Scenario bytes through the streaming reader, from a memory stream.
#include "scenario_text.h"

#include <cstdio>

int scenario_text_parse(const std::string &bytes, std::vector<scenario_event> *events,
                        scenario_error *err)
{
    if (bytes.empty())
        return 0;
    FILE *f = fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "r");
    if (!f) {
        *err = {0, "cannot open a memory stream"};
        return -1;
    }
    scenario_reader r;
    scenario_open(&r, f);
    scenario_event ev;
    int got;
    while ((got = scenario_next(&r, &ev, err)) == 1)
        events->push_back(ev);
    std::fclose(f);
    return got;
}
