// SPDX-License-Identifier: GPL-2.0-or-later
// What the fuzz targets share: a failed check that stops the fuzzer, the
// memory file a target hands its input to the code under test in, and
// the fuzzer's bytes as a command line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Aborts, naming the target and the check, when ok is false.
void fuzz_check(bool ok, const char *what);

// Makes *fd hold exactly the size bytes of data, read from the start: a
// memory file called name, made on the first call (*fd < 0), rewritten
// on every later one.
void fuzz_memfile(int *fd, const char *name, const uint8_t *data, size_t size);

// A command line of the fuzzer's bytes: prog, then the bytes split at NUL
// bytes into at most maxArgs arguments (a NUL at the very end ends the
// last one; an empty input is one empty argument).
std::vector<std::string> fuzz_args(const char *prog, const uint8_t *data, size_t size,
                                   size_t maxArgs);

// Checks a refused command line's message: not empty, no control byte.
void fuzz_check_message(const char *msg);
