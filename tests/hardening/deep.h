// SPDX-License-Identifier: GPL-2.0-or-later
// Hardening tests: directories deeper than PATH_MAX, and the console and
// log texts as lines.
#pragma once
#include <string>
#include <vector>

// Makes dir/sub (sub relative, any length) by single components; returns
// false on failure. Removes such a tree (any depth) with remove_tree.
bool make_deep(const std::string &dir, const std::string &sub);
void remove_tree(const std::string &path);

// Writes text as name in dir/sub (sub of any length).
void write_deep(const std::string &dir, const std::string &sub, const std::string &name,
                const std::string &text);

// The content of name in dir/sub (sub of any length; "" when absent).
std::string read_deep(const std::string &dir, const std::string &sub, const std::string &name);

// The console text as a terminal would leave it, line by line: each
// transient line (text stepped back over with backspaces) is dropped, and
// the bell removed.
std::vector<std::string> console_lines(const std::string &out);

// The lines of a log text; a last line without a newline is kept, marked
// by *lastWhole = false.
std::vector<std::string> log_lines(const std::string &log, bool *lastWhole = nullptr);
