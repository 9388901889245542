// SPDX-License-Identifier: GPL-2.0-or-later
// The probe's options: one entry a long option, --seconds checked against
// the range its message names.
#include "probe_opts.h"

#include "cmdline.h"
#include "numarg.h"

namespace {

enum { O_DEVICE = CMDLINE_FIRST_ID, O_SECONDS, O_PNG };

const cmdline_option OPTIONS[] = {
    {"device", O_DEVICE, "an ALSA device name"},
    // From about one sample on: 0.0001 s is 1.08 samples.
    {"seconds", O_SECONDS, "0.0001 to 10000000"},
    {"png", O_PNG, "a file name"},
    {nullptr, 0, nullptr},
};

}  // namespace

int probe_opts_parse(int argc, char **argv, probe_options *o, char *msg, size_t cch)
{
    *o = {nullptr, 0, nullptr, 0};
    cmdline c;
    cmdline_begin(&c, argc, argv, OPTIONS, false);
    while (const int id = cmdline_next(&c, msg, cch)) {
        switch (id) {
        case O_DEVICE:
            o->device = c.value;
            break;
        case O_SECONDS:
            if (numarg_real(c.value, 1e-4, 1e7, &o->seconds) != 0)
                return cmdline_bad_value(&c, msg, cch);
            break;
        default:  // O_PNG
            o->png = c.value;
            break;
        }
    }
    o->show = c.show;
    return c.failed ? -1 : 0;
}
