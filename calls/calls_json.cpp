// SPDX-License-Identifier: GPL-2.0-or-later
// The calls log's lines.
#include "calls_json.h"

#include <cstdio>

#include "logfile.h"

namespace {

// The number of continuation bytes of the valid UTF-8 sequence at p
// (p[0] >= 0x80), or 0 when it is not one (overlong forms, surrogates and
// code points above U+10FFFF included).
int json_utf8_length(const unsigned char *p)
{
    int more;
    unsigned cp;
    if (p[0] >= 0xc2 && p[0] <= 0xdf) {
        more = 1;
        cp = p[0] & 0x1fu;
    } else if (p[0] >= 0xe0 && p[0] <= 0xef) {
        more = 2;
        cp = p[0] & 0x0fu;
    } else if (p[0] >= 0xf0 && p[0] <= 0xf4) {
        more = 3;
        cp = p[0] & 0x07u;
    } else {
        return 0;
    }
    for (int i = 1; i <= more; i++) {
        if ((p[i] & 0xc0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3fu);
    }
    if ((more == 2 && (cp < 0x800 || (cp >= 0xd800 && cp <= 0xdfff))) ||
        (more == 3 && (cp < 0x10000 || cp > 0x10ffff)))
        return 0;
    return more;
}

// Appends s as a JSON string (quoted, escaped) at out + *len.
void json_string(const char *s, char *out, size_t cch, size_t *len)
{
    static const char HEX[] = "0123456789abcdef";
    size_t n = *len;
    auto put = [&](char ch) {
        if (n + 1 < cch)
            out[n++] = ch;
    };
    put('"');
    for (; *s; s++) {
        const unsigned char ch = static_cast<unsigned char>(*s);
        if (ch == '"' || ch == '\\') {
            put('\\');
            put(char(ch));
        } else if (ch < 0x20 || ch == 0x7f) {
            put('\\');
            put('u');
            put('0');
            put('0');
            put(HEX[ch >> 4]);
            put(HEX[ch & 15]);
        } else if (ch >= 0x80) {
            // Valid UTF-8 is kept; any other byte becomes U+FFFD, so the
            // line is valid JSON whatever the profile holds.
            const int more = json_utf8_length(reinterpret_cast<const unsigned char *>(s));
            if (more == 0) {
                for (const char *r = "\\ufffd"; *r; r++)
                    put(*r);
            } else {
                for (int i = 0; i <= more; i++)
                    put(s[i]);
                s += more;
            }
        } else {
            put(char(ch));
        }
    }
    put('"');
    out[n] = 0;
    *len = n;
}

}  // namespace

void calls_json_line(const calls_call *c, int64_t awayMs, char *out, size_t cch)
{
    char start[40], end[40];
    logfile_time(c->startWall, start, sizeof start);
    logfile_time(c->endWall, end, sizeof end);
    const calls_gtc *g = &c->gtc;
    size_t len = size_t(std::snprintf(out, cch, "{\"start\":\"%s\",\"end\":\"%s\",\"sys\":\"0x%04x\",\"network\":",
                                      start, end, unsigned(g->sys)));
    if (g->network)
        json_string(g->network, out, cch, &len);
    else
        len += size_t(std::snprintf(out + len, cch - len, "null"));
    len += size_t(std::snprintf(out + len, cch - len,
                                ",\"chan\":%u,\"freq_hz\":%lld,\"prefix\":%u,\"from\":%u,\"to\":%u,"
                                "\"kind\":\"%s\",\"emergency\":%s,\"followed\":%s,\"why_not\":",
                                g->chan, (long long)g->freqHz, g->prefix, g->from, g->to,
                                g->data ? "data" : "voice", c->emergency ? "true" : "false",
                                c->followed ? "true" : "false"));
    if (c->whyNot)
        json_string(c->whyNot, out, cch, &len);
    else
        len += size_t(std::snprintf(out + len, cch - len, "null"));
    len += size_t(std::snprintf(out + len, cch - len, ",\"ended\":"));
    json_string(c->ended ? c->ended : "exit", out, cch, &len);
    if (awayMs >= 0)
        std::snprintf(out + len, cch - len, ",\"away_s\":%lld.%03lld}", (long long)(awayMs / 1000),
                      (long long)(awayMs % 1000));
    else
        std::snprintf(out + len, cch - len, ",\"away_s\":null}");
}
