// SPDX-License-Identifier: GPL-2.0-or-later
// The programs' command lines, read one argument at a time by glibc's
// getopt_long against a table of long options, all in one way:
//   - a long option is "--NAME", its value "--NAME=VALUE" or the next
//     argument ("--NAME VALUE", whatever that argument holds); a name is
//     taken only spelt out in full, never abbreviated;
//   - -h and --help ask for the help, -V and --version for the version;
//     either ends the reading (the rest of the line, and of a bundle such
//     as -Vh, is not looked at);
//   - arguments are read in the order given; "-" and every argument after
//     "--" are plain arguments, as is any argument not starting with "-";
//   - a refusal is one line without a newline, the argument at fault shown
//     as numarg_shown shows it (at most 40 bytes, control bytes as '?'):
//       unknown option TEXT          (a name not in the table, an
//                                     abbreviation, a value given to an
//                                     option that takes none, -X)
//       --NAME needs a value (VALUES)
//       bad value 'TEXT' for --NAME: VALUES   (cmdline_bad_value)
//       unexpected argument TEXT     (a plain argument where none is taken)
// and a program prints it as "PROG: MESSAGE" and its usage line
// (cmdline_refuse), its help and version on standard output
// (cmdline_print, cmdline_version).
// getopt's state is global: one command line is read at a time, and
// cmdline_begin starts a reading again from its first argument.
#pragma once
#include <cstddef>

// The most options a table may hold (help and version not counted); a
// longer table stops the reading at its first argument, refused.
constexpr int CMDLINE_MAX_OPTIONS = 32;

// One long option.
struct cmdline_option {
    const char *name;    // without the "--"; null ends a table
    int id;              // what cmdline_next returns for it: CMDLINE_FIRST_ID or more
    const char *values;  // the values it takes, as messages name them ("0 to 60");
                         // null: it takes no value
};

// What cmdline_next returns besides an option's id.
enum {
    CMDLINE_END = 0,      // the reading has stopped: see show and failed
    CMDLINE_ARG = 1,      // a plain argument, in value
    CMDLINE_FIRST_ID = 2, // the lowest id an option may have
};

// What was asked for when the reading stopped at -h/--help or
// -V/--version.
enum { CMDLINE_HELP = 1, CMDLINE_VERSION = 2 };

// A command line being read.
struct cmdline {
    int argc;
    char **argv;
    const cmdline_option *table;
    bool plainArgs;                // plain arguments are taken (else refused)
    bool optionsEnded;             // getopt_long is done: the rest, from next, are plain
    int next;                      // index of the plain argument read next
    const cmdline_option *option;  // the option read last (null for a plain argument)
    const char *value;             // its value (null for none), or the plain argument
    int show;                      // CMDLINE_HELP or CMDLINE_VERSION when asked for, else 0
    bool failed;                   // the reading stopped at a refused argument
};

// Starts reading argv[1 .. argc) (argv[0] the program) against table
// (at most CMDLINE_MAX_OPTIONS options), taking plain arguments when
// plainArgs is true. argv is not reordered.
void cmdline_begin(cmdline *c, int argc, char **argv, const cmdline_option *table,
                   bool plainArgs);

// Reads the next argument, and the next one too for an option's value
// given apart: an option's id (c->option, c->value set), CMDLINE_ARG
// (c->value the argument), or CMDLINE_END when the reading stops, then
// and on every later call: at the end of the line, at help or version
// (c->show set), or at a refused argument (c->failed set, the message in
// msg[0 .. cch)).
int cmdline_next(cmdline *c, char *msg, size_t cch);

// The message for the value of the option read last, which the program
// refuses: "bad value 'TEXT' for --NAME: VALUES" into msg[0 .. cch).
// Returns -1.
int cmdline_bad_value(const cmdline *c, char *msg, size_t cch);

// Prints "PROG: MESSAGE" and a newline, then usage (its own newline
// included), on standard error. Returns 2, the exit status of a refused
// command line.
int cmdline_refuse(const char *prog, const char *msg, const char *usage);

// Writes text on standard output and flushes it. Returns 0, or 1 after
// "PROG: cannot write standard output: REASON" on standard error.
int cmdline_print(const char *prog, const char *text);

// Prints "PROG VERSION" (the tree's version) as cmdline_print does, with
// its result.
int cmdline_version(const char *prog);
