// SPDX-License-Identifier: GPL-2.0-or-later
// Options of the follower.
#include "follow_opts.h"

#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "numarg.h"

namespace {

// --rig HOST:PORT into o. 0, or -1 with the message.
int opts_rig(const char *text, follow_options *o, char *msg, size_t cch)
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
        (host == text && std::memchr(host, ':', hostLen))) {
        numarg_message(msg, cch, "--rig", text, "HOST:PORT, e.g. 127.0.0.1:4532, port 1 to 65535");
        return -1;
    }
    std::memcpy(o->rigHost, host, hostLen);
    o->rigHost[hostLen] = 0;
    std::snprintf(o->rigPort, sizeof o->rigPort, "%lld", port);
    return 0;
}

}  // namespace

int follow_opts_parse(int argc, char **argv, follow_options *o, char *msg, size_t cch)
{
    enum { O_DEVICE = 256, O_PROFILE, O_RIG, O_CALLS, O_DATA, O_ONE, O_PREEMPT, O_MAXCALL, O_HOLD,
           O_FOLLOW, O_IGNORE, O_PRIORITY, O_STEREO };
    static const option LONG[] = {
        {"device", required_argument, nullptr, O_DEVICE},
        {"profile", required_argument, nullptr, O_PROFILE},
        {"rig", required_argument, nullptr, O_RIG},
        {"calls", required_argument, nullptr, O_CALLS},
        {"data", no_argument, nullptr, O_DATA},
        {"one-receiver", no_argument, nullptr, O_ONE},
        {"preempt", no_argument, nullptr, O_PREEMPT},
        {"stereo", no_argument, nullptr, O_STEREO},
        {"max-call", required_argument, nullptr, O_MAXCALL},
        {"hold", required_argument, nullptr, O_HOLD},
        {"follow", required_argument, nullptr, O_FOLLOW},
        {"ignore", required_argument, nullptr, O_IGNORE},
        {"priority", required_argument, nullptr, O_PRIORITY},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    std::memset(o, 0, sizeof *o);
    o->device = "default";
    o->profile = "pelmora.ini";
    std::strcpy(o->rigHost, "127.0.0.1");
    std::strcpy(o->rigPort, "4532");
    o->maxCall = 120;
    o->hold = 5;
    msg[0] = 0;
    char shown[48];  // a bad argument as the messages show it
    opterr = 0;
    optind = 0;  // a full reset of getopt's state
    for (;;) {
        const int c = getopt_long(argc, argv, ":hV", LONG, nullptr);
        if (c == -1)
            break;
        char why[160];
        calls_list *list = nullptr;
        const char *name = nullptr;
        switch (c) {
        case O_DEVICE:
            o->device = optarg;
            break;
        case O_PROFILE:
            o->profile = optarg;
            o->profileGiven = true;
            break;
        case O_RIG:
            if (opts_rig(optarg, o, msg, cch) != 0)
                return -1;
            break;
        case O_CALLS:
            o->calls = optarg;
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
            if (numarg_real(optarg, 1, 86400, &o->maxCall) != 0) {
                numarg_message(msg, cch, "--max-call", optarg, "seconds, 1 to 86400");
                return -1;
            }
            break;
        case O_HOLD:
            if (numarg_real(optarg, 0.5, 3600, &o->hold) != 0) {
                numarg_message(msg, cch, "--hold", optarg, "seconds, 0.5 to 3600");
                return -1;
            }
            break;
        case O_FOLLOW:
            list = &o->follow;
            name = "--follow";
            break;
        case O_IGNORE:
            list = &o->ignore;
            name = "--ignore";
            break;
        case O_PRIORITY:
            list = &o->priority;
            name = "--priority";
            break;
        case 'h':
            o->show = 1;
            return 0;
        case 'V':
            o->show = 2;
            return 0;
        case ':':
            numarg_shown(shown, sizeof shown, argv[optind - 1], std::strlen(argv[optind - 1]));
            std::snprintf(msg, cch, "%s needs a value", shown);
            return -1;
        default:
            numarg_shown(shown, sizeof shown, argv[optind - 1], std::strlen(argv[optind - 1]));
            std::snprintf(msg, cch, "unknown option %s", shown);
            return -1;
        }
        if (list && calls_list_parse(optarg, list, why, sizeof why) != 0) {
            std::snprintf(msg, cch, "%s: %s", name, why);
            return -1;
        }
    }
    if (optind < argc) {
        numarg_shown(shown, sizeof shown, argv[optind], std::strlen(argv[optind]));
        std::snprintf(msg, cch, "unexpected argument %s", shown);
        return -1;
    }
    if (o->stereo && o->oneReceiver) {
        std::snprintf(msg, cch, "--stereo is for two receivers, not --one-receiver");
        return -1;
    }
    return 0;
}
