// SPDX-License-Identifier: GPL-2.0-or-later
// Files and texts for the tests: a temporary directory, a file's bytes,
// counting occurrences, masking the time texts of captured output.
#pragma once
#include <string>

// A temporary directory, removed with its contents when destroyed.
struct temp_dir {
    std::string path;
    temp_dir();
    ~temp_dir();
    // Writes text as the file name in the directory.
    void write(const std::string &name, const std::string &text) const;
    // The file name in the directory ("" when absent or unreadable).
    std::string read(const std::string &name) const;
    // Its "log.txt" when that is a plain file (not a directory nor a link), else "".
    std::string log() const;
};

// The bytes of the file at path ("" when absent or unreadable).
std::string slurp(const std::string &path);

// The occurrences of what in text, not overlapping.
int count_of(const std::string &text, const std::string &what);

// Replaces every local time text ("Thu Dec 18 09:28:47 2026\n") by "<TIME>\n".
std::string mask_times(const std::string &text);
