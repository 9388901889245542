// SPDX-License-Identifier: GPL-2.0-or-later
// A disk that fills and frees, for the log: the test binary is linked
// with --wrap=write, and writes to file descriptors above 2 (standard
// input, output and error pass through) take at most the bytes left.
#pragma once

// From now on such writes take at most bytes in all: a write of more is
// cut short, and once none is left every write fails with err. A negative
// bytes lifts the limit.
void write_wrap_limit(long bytes, int err);
