// SPDX-License-Identifier: GPL-2.0-or-later
// Range-checked number readers over strtoll, strtoull and strtod, with the
// checks those leave to their callers: the whole text read, no blank in
// front, no sign that wraps an unsigned value, no overflow, a finite value.
#include "numarg.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A number's text may not be empty nor start with a blank (which the
// strto* functions would skip).
bool numarg_starts_well(const char *text)
{
    return text && *text && !std::isspace(static_cast<unsigned char>(*text));
}

}  // namespace

int numarg_int(const char *text, long long lo, long long hi, long long *out)
{
    if (!numarg_starts_well(text))
        return -1;
    char *end;
    errno = 0;
    const long long x = std::strtoll(text, &end, 10);
    if (*end || errno == ERANGE || x < lo || x > hi)
        return -1;
    *out = x;
    return 0;
}

int numarg_uint(const char *text, uint64_t hi, uint64_t *out)
{
    if (!numarg_starts_well(text) || !std::isdigit(static_cast<unsigned char>(*text)))
        return -1;
    char *end;
    errno = 0;
    const unsigned long long x = std::strtoull(text, &end, 10);
    if (*end || errno == ERANGE || x > hi)
        return -1;
    *out = x;
    return 0;
}

int numarg_real(const char *text, double lo, double hi, double *out)
{
    if (!numarg_starts_well(text))
        return -1;
    char *end;
    errno = 0;
    const double x = std::strtod(text, &end);
    if (*end || end == text || !std::isfinite(x) || !(x >= lo && x <= hi))
        return -1;
    *out = x;
    return 0;
}

void numarg_shown(char *out, size_t cch, const char *text, size_t len)
{
    constexpr size_t SHOWN = 40;
    char shown[SHOWN + 1];
    size_t n = 0;
    for (; n < len && n < SHOWN; n++) {
        const unsigned char c = static_cast<unsigned char>(text[n]);
        shown[n] = c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
    }
    shown[n] = '\0';
    std::snprintf(out, cch, "%s%s", shown, len > n ? "..." : "");
}

void numarg_message(char *msg, size_t cch, const char *option, const char *text,
                    const char *allowed)
{
    char shown[48];
    numarg_shown(shown, sizeof shown, text, std::strlen(text));
    std::snprintf(msg, cch, "bad value '%s' for %s: %s", shown, option, allowed);
}
