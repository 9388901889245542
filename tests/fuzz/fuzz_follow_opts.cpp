// SPDX-License-Identifier: GPL-2.0-or-later
// The follower's command line and unit lists under the fuzzer: the input,
// split at NUL bytes, is the argument vector after the program's name
// (at most 32 arguments); each argument is also read as a list by itself.
// Checked: a refusal always says why, a list that is read has 1 to 64
// items, each inside the ident and prefix ranges and low to high, and
// every item's own range matches a call inside it.
#include <cstring>
#include <string>
#include <vector>

#include "follow_opts.h"
#include "fuzz_support.h"

namespace {

void check_list(const calls_list *l)
{
    fuzz_check(l->count >= 1 && l->count <= CALLS_LIST_MAX, "a list read has 1 to 64 items");
    for (int i = 0; i < l->count; i++) {
        const calls_item *it = &l->item[i];
        fuzz_check(it->prefix >= -1 && it->prefix <= 127, "a prefix is -1 or 0..127");
        fuzz_check(it->lo >= 1 && it->lo <= it->hi && it->hi <= 8191, "an ident range is inside 1..8191");
        const unsigned pfix = it->prefix < 0 ? 0 : unsigned(it->prefix);
        fuzz_check(calls_list_match(l, pfix, it->lo, 0) >= 0 && calls_list_match(l, pfix, 0, it->hi) >= 0,
                   "an item matches its own ends, calling or called");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> args = {"mpt1327follow"};
    std::string cur;
    for (size_t i = 0; i < size && args.size() < 33; i++) {
        if (data[i] == 0) {
            args.push_back(cur);
            cur.clear();
        } else {
            cur += char(data[i]);
        }
    }
    if (args.size() < 33)
        args.push_back(cur);
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    static follow_options o;
    char msg[256];
    const int r = follow_opts_parse(int(argv.size()) - 1, argv.data(), &o, msg, sizeof msg);
    fuzz_check(r == 0 || r == -1, "the options give 0 or -1");
    if (r != 0)
        fuzz_check(msg[0] != 0 && std::strlen(msg) < sizeof msg, "a refused command line says why");
    else if (o.show == 0) {
        fuzz_check(o.maxCall >= 1 && o.maxCall <= 86400 && o.hold >= 0.5 && o.hold <= 3600,
                   "the times are inside their ranges");
        fuzz_check(o.rigHost[0] != 0 && o.rigPort[0] != 0, "a receiver address is set");
        for (const calls_list *l : {&o.follow, &o.ignore, &o.priority})
            if (l->count)
                check_list(l);
    }
    for (size_t i = 1; i < args.size(); i++) {
        calls_list l = {};
        if (calls_list_parse(args[i].c_str(), &l, msg, sizeof msg) == 0)
            check_list(&l);
        else
            fuzz_check(std::strncmp(msg, "bad item '", 10) == 0 || std::strncmp(msg, "more than", 9) == 0,
                       "a refused list names the item");
    }
    return 0;
}
