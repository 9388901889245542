// SPDX-License-Identifier: GPL-2.0-or-later
// Options and unit lists of the follower.
#include "follow_opts.h"

#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "numarg.h"

namespace {

// A number of at most 4 decimal digits at *p, advancing *p past it: 0, or
// -1 when there is no digit or too many.
int opts_number(const char **p, unsigned *out)
{
    unsigned v = 0;
    int digits = 0;
    while (**p >= '0' && **p <= '9') {
        if (++digits > 4)
            return -1;
        v = v * 10 + unsigned(**p - '0');
        (*p)++;
    }
    if (digits == 0)
        return -1;
    *out = v;
    return 0;
}

// The item text[0 .. len) as *item: 0, or -1 with why set.
int opts_item(const char *text, size_t len, follow_item *item, const char **why)
{
    char buf[32];
    if (len == 0) {
        *why = "an empty item";
        return -1;
    }
    if (len >= sizeof buf) {
        *why = "too long";
        return -1;
    }
    std::memcpy(buf, text, len);
    buf[len] = 0;
    const char *p = buf;
    unsigned a, b;
    *why = "not an ident, a range or prefix/ident";
    if (opts_number(&p, &a) != 0)
        return -1;
    item->prefix = -1;
    if (*p == '/') {
        if (a > 127) {
            *why = "a prefix is 0 to 127";
            return -1;
        }
        item->prefix = int(a);
        p++;
        if (opts_number(&p, &a) != 0)
            return -1;
    }
    b = a;
    if (*p == '-') {
        p++;
        if (opts_number(&p, &b) != 0)
            return -1;
    }
    if (*p)
        return -1;
    if (a < 1 || a > 8191 || b < 1 || b > 8191) {
        *why = "an ident is 1 to 8191";
        return -1;
    }
    if (b < a) {
        *why = "a range runs from low to high";
        return -1;
    }
    item->lo = a;
    item->hi = b;
    return 0;
}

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

int follow_list_parse(const char *text, follow_list *list, char *msg, size_t cch)
{
    list->count = 0;
    const char *p = text;
    for (;;) {
        const char *comma = std::strchr(p, ',');
        const size_t len = comma ? size_t(comma - p) : std::strlen(p);
        const char *why;
        if (list->count == FOLLOW_LIST_MAX) {
            std::snprintf(msg, cch, "more than %d items", FOLLOW_LIST_MAX);
            return -1;
        }
        if (opts_item(p, len, &list->item[list->count], &why) != 0) {
            char shown[48];
            numarg_shown(shown, sizeof shown, p, len);
            std::snprintf(msg, cch, "bad item '%s': %s", shown, why);
            return -1;
        }
        list->count++;
        if (!comma)
            return 0;
        p = comma + 1;
    }
}

int follow_list_match(const follow_list *list, unsigned pfix, unsigned from, unsigned to)
{
    for (int i = 0; i < list->count; i++) {
        const follow_item *it = &list->item[i];
        if (it->prefix >= 0 && unsigned(it->prefix) != pfix)
            continue;
        if ((from >= it->lo && from <= it->hi) || (to >= it->lo && to <= it->hi))
            return i;
    }
    return -1;
}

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
        follow_list *list = nullptr;
        const char *name = nullptr;
        switch (c) {
        case O_DEVICE:
            o->device = optarg;
            break;
        case O_PROFILE:
            o->profile = optarg;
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
        if (list && follow_list_parse(optarg, list, why, sizeof why) != 0) {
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
