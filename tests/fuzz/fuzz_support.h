// SPDX-License-Identifier: GPL-2.0-or-later
// What the fuzz targets share: a failed check that stops the fuzzer, and
// the memory file a target hands its input to the code under test in.
#pragma once
#include <cstddef>
#include <cstdint>

// Aborts, naming the target and the check, when ok is false.
void fuzz_check(bool ok, const char *what);

// Makes *fd hold exactly the size bytes of data, read from the start: a
// memory file called name, made on the first call (*fd < 0), rewritten
// on every later one.
void fuzz_memfile(int *fd, const char *name, const uint8_t *data, size_t size);
