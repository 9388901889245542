// SPDX-License-Identifier: GPL-2.0-or-later
// Command lines read against a table of long options, names matched
// exactly; help and version as two more options every program has.
#include "cmdline.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "numarg.h"

namespace {

// Help and version, their ids the values of show.
const cmdline_option SHOWN[] = {
    {"help", CMDLINE_HELP, nullptr},
    {"version", CMDLINE_VERSION, nullptr},
    {nullptr, 0, nullptr},
};

// The option of table named name[0 .. len), or null.
const cmdline_option *find(const cmdline_option *table, const char *name, size_t len)
{
    for (const cmdline_option *o = table; o->name; o++)
        if (std::strlen(o->name) == len && std::strncmp(o->name, name, len) == 0)
            return o;
    return nullptr;
}

// Stops the reading: at help or version (show), or at a refused argument
// (failed).
int stop(cmdline *c, int show, bool failed)
{
    c->show = show;
    c->failed = failed;
    c->option = nullptr;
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

}  // namespace

void cmdline_begin(cmdline *c, int argc, char **argv, const cmdline_option *table,
                   bool plainArgs)
{
    *c = {argc, argv, table, plainArgs, 1, false, nullptr, nullptr, 0, false};
}

int cmdline_next(cmdline *c, char *msg, size_t cch)
{
    c->option = nullptr;
    c->value = nullptr;
    if (c->next < c->argc && !c->afterDashes && std::strcmp(c->argv[c->next], "--") == 0) {
        c->afterDashes = true;
        c->next++;
    }
    if (c->next >= c->argc)
        return CMDLINE_END;
    const char *arg = c->argv[c->next++];
    if (c->afterDashes || arg[0] != '-' || arg[1] == 0) {
        if (!c->plainArgs)
            return refuse(c, "unexpected argument", arg, msg, cch);
        c->value = arg;
        return CMDLINE_ARG;
    }
    if (arg[1] != '-') {
        // The short options, -h and -V: the rest of a cluster is not read.
        const char letter[] = {'-', arg[1], 0};
        if (arg[1] != 'h' && arg[1] != 'V')
            return refuse(c, "unknown option", letter, msg, cch);
        return stop(c, arg[1] == 'h' ? CMDLINE_HELP : CMDLINE_VERSION, false);
    }
    const char *name = arg + 2;
    const char *eq = std::strchr(name, '=');
    const size_t len = eq ? size_t(eq - name) : std::strlen(name);
    const cmdline_option *o = find(c->table, name, len);
    const cmdline_option *shown = o ? nullptr : find(SHOWN, name, len);
    if (shown && !eq)
        return stop(c, shown->id, false);
    if (!o || (eq && !o->values))
        return refuse(c, "unknown option", arg, msg, cch);
    if (o->values && !eq && c->next >= c->argc) {
        std::snprintf(msg, cch, "--%s needs a value (%s)", o->name, o->values);
        return stop(c, 0, true);
    }
    c->option = o;
    if (eq)
        c->value = eq + 1;
    else if (o->values)
        c->value = c->argv[c->next++];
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
