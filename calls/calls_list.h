// SPDX-License-Identifier: GPL-2.0-or-later
// Lists of units, as --follow, --ignore and --priority take them.
//
// A list is comma-separated items, each an ident, a range of idents, and
// either with a prefix in front:  1234   1200-1299   42/1234   42/1200-1299.
// Idents are 1 to 8191 (13 bits), prefixes 0 to 127 (7 bits), all decimal;
// an item without a prefix matches that ident under every prefix. An item
// matches a call when the calling or the called unit (either) is in it.
#pragma once
#include <cstddef>

constexpr int CALLS_LIST_MAX = 64;  // items in one list

struct calls_item {
    int prefix;        // 0..127, or -1: any prefix
    unsigned lo, hi;   // idents lo..hi, 1 <= lo <= hi <= 8191
};

struct calls_list {
    int count;                         // items held; 0: no list given
    calls_item item[CALLS_LIST_MAX];   // in the order written
};

// Reads the list text into *list, after the items it holds already (a
// list given twice, --follow A --follow B, is both, in that order), at
// most CALLS_LIST_MAX in all. 0, or -1 with msg[0 .. cch) saying which
// item is wrong and why (no newline).
int calls_list_parse(const char *text, calls_list *list, char *msg, size_t cch);

// The index of the first item of list matching a call between prefix
// pfix's units from and to (either of them), or -1 when none does.
int calls_list_match(const calls_list *list, unsigned pfix, unsigned from, unsigned to);
