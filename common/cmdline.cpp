// SPDX-License-Identifier: GPL-2.0-or-later
// Command lines read by getopt_long against a table of long options,
// names taken only as typed in full; help and version as two more options
// every program has.
#include "cmdline.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "numarg.h"

namespace {

// getopt_long's value for table[i] is LONG_VAL + i: above every byte, so
// that none is taken for a short option or for getopt's 1, ':' and '?'.
constexpr int LONG_VAL = 256;

// Stops the reading: at help or version (show), or at a refused argument
// (failed).
int stop(cmdline *c, int show, bool failed)
{
    c->show = show;
    c->failed = failed;
    c->option = nullptr;
    c->optionsEnded = true;
    c->next = c->argc;
    return CMDLINE_END;
}

// Stops the reading at a refused argument: the message "WHAT TEXT", text
// shown as numarg_shown shows it.
int refuse(cmdline *c, const char *what, const char *text, char *msg, size_t cch)
{
    char shown[48];
    numarg_shown(shown, sizeof shown, text, std::strlen(text));
    std::snprintf(msg, cch, "%s %s", what, shown);
    return stop(c, 0, true);
}

// A plain argument: CMDLINE_ARG, or refused when none is taken.
int plain(cmdline *c, const char *arg, char *msg, size_t cch)
{
    if (!c->plainArgs)
        return refuse(c, "unexpected argument", arg, msg, cch);
    c->value = arg;
    return CMDLINE_ARG;
}

// Whether arg, a long option as typed, is "--NAME" or "--NAME=VALUE".
bool spelt_out(const char *arg, const char *name)
{
    const size_t len = std::strlen(name);
    return std::strncmp(arg + 2, name, len) == 0 && (arg[2 + len] == 0 || arg[2 + len] == '=');
}

}  // namespace

void cmdline_begin(cmdline *c, int argc, char **argv, const cmdline_option *table,
                   bool plainArgs)
{
    *c = {argc, argv, table, plainArgs, false, 1, nullptr, nullptr, 0, false};
    optind = 0;  // GNU getopt starts again from argv[1]
    opterr = 0;
}

int cmdline_next(cmdline *c, char *msg, size_t cch)
{
    c->option = nullptr;
    c->value = nullptr;
    if (c->optionsEnded)
        return c->next < c->argc ? plain(c, c->argv[c->next++], msg, cch) : CMDLINE_END;
    option longs[CMDLINE_MAX_OPTIONS + 3];
    int n = 0;
    for (; c->table[n].name; n++) {
        if (n == CMDLINE_MAX_OPTIONS) {
            std::snprintf(msg, cch, "more than %d options in the table", CMDLINE_MAX_OPTIONS);
            return stop(c, 0, true);
        }
        longs[n] = {c->table[n].name, c->table[n].values ? required_argument : no_argument,
                    nullptr, LONG_VAL + n};
    }
    longs[n] = {"help", no_argument, nullptr, 'h'};
    longs[n + 1] = {"version", no_argument, nullptr, 'V'};
    longs[n + 2] = {nullptr, 0, nullptr, 0};
    // In order ("-": plain arguments as 1), a missing value apart (':').
    const int at = optind ? optind : 1;  // the argument getopt_long reads
    const int r = getopt_long(c->argc, c->argv, "-:hV", longs, nullptr);
    if (r == -1) {  // the end, or "--": the rest are plain arguments
        c->optionsEnded = true;
        c->next = optind;
        return cmdline_next(c, msg, cch);
    }
    if (r == 1)
        return plain(c, optarg, msg, cch);
    const char *typed = c->argv[at];
    const bool isLong = typed[1] == '-';
    const int val = r == ':' ? optopt : r;
    const cmdline_option *o = val >= LONG_VAL ? &c->table[val - LONG_VAL] : nullptr;
    const char *name = o ? o->name : r == 'h' ? "help" : "version";
    if (r == '?' || (isLong && !spelt_out(typed, name))) {
        const char letter[] = {'-', char(optopt), 0};
        return refuse(c, "unknown option", isLong ? typed : letter, msg, cch);
    }
    if (!o)
        return stop(c, r == 'h' ? CMDLINE_HELP : CMDLINE_VERSION, false);
    if (r == ':') {
        std::snprintf(msg, cch, "--%s needs a value (%s)", o->name, o->values);
        return stop(c, 0, true);
    }
    c->option = o;
    c->value = o->values ? optarg : nullptr;
    return o->id;
}

int cmdline_bad_value(const cmdline *c, char *msg, size_t cch)
{
    char option[48];
    std::snprintf(option, sizeof option, "--%s", c->option->name);
    numarg_message(msg, cch, option, c->value, c->option->values);
    return -1;
}

int cmdline_refuse(const char *prog, const char *msg, const char *usage)
{
    std::fprintf(stderr, "%s: %s\n%s", prog, msg, usage);
    return 2;
}

int cmdline_print(const char *prog, const char *text)
{
    errno = 0;
    if (std::fputs(text, stdout) != EOF && std::fflush(stdout) == 0)
        return 0;
    std::fprintf(stderr, "%s: cannot write standard output: %s\n", prog,
                 std::strerror(errno ? errno : EIO));
    return 1;
}

int cmdline_version(const char *prog)
{
    char text[80];
    std::snprintf(text, sizeof text, "%s %s\n", prog, PELMORA_VERSION);
    return cmdline_print(prog, text);
}
