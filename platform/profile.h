// SPDX-License-Identifier: GPL-2.0-or-later
// Profile (ini file) reading: Linux stand-ins for the Windows functions
// GetPrivateProfileIntA and GetPrivateProfileStringA that the programs
// read their settings with, and the in-memory forms that
// do the parsing.
//
// File format, as a profile written on Windows holds it:
// - The file is split into lines at LF, at CR (so CRLF and CR-only line
//   ends both work) and at NUL bytes; there is no limit on line length. A
//   UTF-8 byte-order mark at the very start of the data is skipped.
// - Blanks are spaces and tabs. Names and values are stripped of blanks
//   at both ends.
// - A line whose first non-blank byte is "[" starts a new section. Its name
//   runs to the first "]", or to the line end when there is no "]"; text
//   after the "]" is ignored. So "[abc" names section "abc", and a bare "["
//   names the empty section: either way the previous section ends there.
// - A line whose first non-blank byte is ";" or "#" is a comment.
// - Any other line holding "=" is a key: the name before the first "=",
//   the value after it; there are no inline comments. Other lines (no "="),
//   and keys before the first section header, are ignored.
// - Section and key names are compared without regard to ASCII letter case.
//   Only the first section of a name is searched, and in it only the first
//   key of a name counts; later duplicates are ignored.
// - One pair of matching double or single quotes around a value is removed
//   (the blanks inside them are kept). A value that is empty after that
//   gives the default.
// Integers: see profile_get_int.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The two Windows calls have C linkage, as the wave-input calls do.
extern "C" {

// The integer value of key in section of the profile file fileName (a path,
// opened as given), read as profile_get_int reads it. A missing, unreadable
// or non-regular file (a directory, a pipe), section or key, or an empty
// value, gives def as an unsigned 32-bit number (-1 gives 4294967295).
uint32_t GetPrivateProfileIntA(const char *section, const char *key, int32_t def,
                               const char *fileName);

// Copies the value of key in section of the profile file fileName (a path,
// opened as given) into out, which has room for size bytes; def (null reads
// as "") when the file (as for GetPrivateProfileIntA), section or key is
// missing or the value is empty. The text is cut to size - 1 bytes and
// always null-terminated; size 0 (or a null out) writes nothing.
// Result: the number of bytes copied, without the null.
uint32_t GetPrivateProfileStringA(const char *section, const char *key, const char *def,
                                  char *out, uint32_t size, const char *fileName);

}  // extern "C"

// The path of fileName (a relative name, not null) in the current
// directory: the current directory and fileName joined by "/", of any
// length the system can open (below PATH_MAX, 4096 bytes on Linux). When
// the current directory cannot be named (removed, or too long to name or to
// open by its full path) the result is fileName itself, which the file
// system still resolves against the current directory.
std::string profile_path(const char *fileName);

// Reads the whole profile file fileName (a path, opened as given, without
// blocking, so that a pipe cannot hang the reader) into *text. Returns 0
// when read; else the error number, with *text empty: ENOENT (or ENOTDIR)
// when the file is missing, EISDIR for a directory, EINVAL for another
// file that is not a regular one (a pipe, a device), or the error of the
// open or the read (EACCES for a file the user may not read). A null
// fileName gives ENOENT.
int profile_load(const char *fileName, std::string *text);

// The integer value of key in section of a profile held in memory: the
// size bytes at data (any bytes, NUL included; data may be null when size
// is 0). The value is read like this: leading blanks skipped, an optional
// "+" or "-", then "0x" or "0X" and hexadecimal digits, or decimal digits (a
// leading 0 is plain decimal), up to the first other byte ("12abc" gives
// 12, "0x" alone gives 0); a value that holds no number at all gives 0.
// The number wraps modulo 2^32 and "-" negates it in two's complement, so
// "-1" gives 4294967295 and " -0x10" gives 4294967280. A missing section or
// key (or a null section or key), or an empty value, gives def as an
// unsigned 32-bit number.
uint32_t profile_get_int(const char *data, size_t size, const char *section, const char *key,
                         int32_t def);

// Copies the value of key in section of a profile held in memory (data and
// size as for profile_get_int) into out, which has room for size_out bytes;
// def (null reads as "") when the section or key (or a null section or
// key) is missing or the value is empty. The text is cut to size_out - 1
// bytes and always null-terminated; size_out 0 (or a null out) writes
// nothing. Result: the number of bytes copied, without the null.
uint32_t profile_get_string(const char *data, size_t size, const char *section, const char *key,
                            const char *def, char *out, uint32_t size_out);
