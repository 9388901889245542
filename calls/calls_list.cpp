// SPDX-License-Identifier: GPL-2.0-or-later
// Lists of units: reading them, matching a call against them.
#include "calls_list.h"

#include <cstdio>
#include <cstring>

#include "numarg.h"

namespace {

// A number of at most 4 decimal digits at *p, advancing *p past it: 0, or
// -1 when there is no digit or too many.
int list_number(const char **p, unsigned *out)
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
int list_item(const char *text, size_t len, calls_item *item, const char **why)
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
    if (list_number(&p, &a) != 0)
        return -1;
    item->prefix = -1;
    if (*p == '/') {
        if (a > 127) {
            *why = "a prefix is 0 to 127";
            return -1;
        }
        item->prefix = int(a);
        p++;
        if (list_number(&p, &a) != 0)
            return -1;
    }
    b = a;
    if (*p == '-') {
        p++;
        if (list_number(&p, &b) != 0)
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

}  // namespace

int calls_list_parse(const char *text, calls_list *list, char *msg, size_t cch)
{
    const char *p = text;
    for (;;) {
        const char *comma = std::strchr(p, ',');
        const size_t len = comma ? size_t(comma - p) : std::strlen(p);
        const char *why;
        if (list->count == CALLS_LIST_MAX) {
            std::snprintf(msg, cch, "more than %d items", CALLS_LIST_MAX);
            return -1;
        }
        if (list_item(p, len, &list->item[list->count], &why) != 0) {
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

int calls_list_match(const calls_list *list, unsigned pfix, unsigned from, unsigned to)
{
    for (int i = 0; i < list->count; i++) {
        const calls_item *it = &list->item[i];
        if (it->prefix >= 0 && unsigned(it->prefix) != pfix)
            continue;
        if ((from >= it->lo && from <= it->hi) || (to >= it->lo && to <= it->hi))
            return i;
    }
    return -1;
}
