// SPDX-License-Identifier: GPL-2.0-or-later
// Options of the follower.
#include "follow_opts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cmdline.h"
#include "numarg.h"

namespace {

// --rig HOST:PORT into o. 0, or -1 when text is not one.
int opts_rig(const char *text, follow_options *o)
{
    const char *colon = std::strrchr(text, ':');
    const char *host = text;
    size_t hostLen = colon ? size_t(colon - text) : 0;
    if (colon && text[0] == '[' && hostLen >= 2 && colon[-1] == ']') {
        host = text + 1;
        hostLen -= 2;
    }
    long long port;
    if (!colon || hostLen == 0 || hostLen >= sizeof o->rigHost ||
        numarg_int(colon + 1, 1, 65535, &port) != 0 ||
        (host == text && std::memchr(host, ':', hostLen)))
        return -1;
    std::memcpy(o->rigHost, host, hostLen);
    o->rigHost[hostLen] = 0;
    std::snprintf(o->rigPort, sizeof o->rigPort, "%lld", port);
    return 0;
}

}  // namespace

int follow_opts_parse(int argc, char **argv, follow_options *o, char *msg, size_t cch)
{
    enum { O_DEVICE = CMDLINE_FIRST_ID, O_PROFILE, O_RIG, O_CALLS, O_DATA, O_ONE, O_PREEMPT,
           O_MAXCALL, O_HOLD, O_FOLLOW, O_IGNORE, O_PRIORITY, O_STEREO };
    static const cmdline_option OPTIONS[] = {
        {"device", O_DEVICE, "an ALSA device name"},
        {"profile", O_PROFILE, "a file name"},
        {"rig", O_RIG, "HOST:PORT, e.g. 127.0.0.1:4532, port 1 to 65535"},
        {"calls", O_CALLS, "a file name"},
        {"data", O_DATA, nullptr},
        {"one-receiver", O_ONE, nullptr},
        {"preempt", O_PREEMPT, nullptr},
        {"stereo", O_STEREO, nullptr},
        {"max-call", O_MAXCALL, "seconds, 1 to 86400"},
        {"hold", O_HOLD, "seconds, 0.5 to 3600"},
        {"follow", O_FOLLOW, "units, e.g. 1234,42/1200-1299"},
        {"ignore", O_IGNORE, "units, e.g. 1234,42/1200-1299"},
        {"priority", O_PRIORITY, "units, e.g. 1234,42/1200-1299"},
        {nullptr, 0, nullptr},
    };
    std::memset(o, 0, sizeof *o);
    o->device = "default";
    o->profile = "pelmora.ini";
    std::strcpy(o->rigHost, "127.0.0.1");
    std::strcpy(o->rigPort, "4532");
    o->maxCall = 120;
    o->hold = 5;
    msg[0] = 0;
    cmdline c;
    cmdline_begin(&c, argc, argv, OPTIONS, false);
    while (const int id = cmdline_next(&c, msg, cch)) {
        char why[160];
        calls_list *list = nullptr;
        switch (id) {
        case O_DEVICE:
            o->device = c.value;
            break;
        case O_PROFILE:
            o->profile = c.value;
            o->profileGiven = true;
            break;
        case O_RIG:
            if (opts_rig(c.value, o) != 0)
                return cmdline_bad_value(&c, msg, cch);
            break;
        case O_CALLS:
            o->calls = c.value;
            break;
        case O_DATA:
            o->data = true;
            break;
        case O_ONE:
            o->oneReceiver = true;
            break;
        case O_PREEMPT:
            o->preempt = true;
            break;
        case O_STEREO:
            o->stereo = true;
            break;
        case O_MAXCALL:
            if (numarg_real(c.value, 1, 86400, &o->maxCall) != 0)
                return cmdline_bad_value(&c, msg, cch);
            break;
        case O_HOLD:
            if (numarg_real(c.value, 0.5, 3600, &o->hold) != 0)
                return cmdline_bad_value(&c, msg, cch);
            break;
        case O_FOLLOW:
            list = &o->follow;
            break;
        case O_IGNORE:
            list = &o->ignore;
            break;
        default:  // O_PRIORITY
            list = &o->priority;
            break;
        }
        if (list && calls_list_parse(c.value, list, why, sizeof why) != 0) {
            std::snprintf(msg, cch, "--%s: %s", c.option->name, why);
            return -1;
        }
    }
    o->show = c.show;
    if (c.failed || c.show)
        return c.failed ? -1 : 0;
    if (o->stereo && o->oneReceiver) {
        std::snprintf(msg, cch, "--stereo is for two receivers, not --one-receiver");
        return -1;
    }
    return 0;
}
