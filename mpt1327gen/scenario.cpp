// SPDX-License-Identifier: GPL-2.0-or-later
// Scenario reader: each line is read up to a bounded length, refused if
// it holds binary data, tokenised, its message built with the codeword
// builder, and every codeword checked with the frame check of the codeword
// layer before it becomes an event.
#include "scenario.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codeword.h"
#include "mpt1327.h"

namespace {

// Fields that address messages take as name=value, with their widths.
enum field_id { F_PFIX, F_IDENT1, F_IDENT2, F_FUNC, F_PARAM, F_CHAN, F_CONT, F_CAT, F_TYPE,
                F_COUNT };

struct field_def {
    const char *name;
    int width;
};

const field_def FIELDS[F_COUNT] = {
    {"pfix", 7}, {"ident1", 13}, {"ident2", 13}, {"func", 3}, {"param", 18},
    {"chan", 10}, {"cont", 10},  {"cat", 3},     {"type", 2},
};

enum message_id { M_ALOHA, M_ACK, M_REQ, M_MISC, M_SINGLE, M_SHORTDATA, M_CLEARDOWN, M_GTC,
                  M_RAW, M_COUNT };

constexpr unsigned bit(field_id f) { return 1u << f; }
constexpr unsigned GENERIC = bit(F_PFIX) | bit(F_IDENT1) | bit(F_FUNC) | bit(F_PARAM);

struct message_def {
    const char *name;
    unsigned fields;  // mask of the field_id values the message accepts
};

const message_def MESSAGES[M_COUNT] = {
    {"aloha", GENERIC},
    {"ack", bit(F_PFIX) | bit(F_IDENT1) | bit(F_IDENT2) | bit(F_FUNC)},
    {"req", GENERIC},
    {"misc", bit(F_PFIX) | bit(F_IDENT1) | bit(F_FUNC) | bit(F_CHAN)},
    {"single", GENERIC},
    {"shortdata", GENERIC},
    {"cleardown", bit(F_CHAN) | bit(F_CONT) | bit(F_CAT) | bit(F_TYPE) | bit(F_FUNC)},
    {"gtc", bit(F_PFIX) | bit(F_IDENT1) | bit(F_IDENT2) | bit(F_CHAN)},
    {"raw", 0},
};

constexpr unsigned MAX_REPEAT = 100000;
constexpr double MAX_SILENCE = 3600.0;

// The reader of the line being parsed, and where its error goes.
struct parse_state {
    scenario_reader *r;
    scenario_error *err;
};

int fail(parse_state *ps, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// Fills the error of the current line and returns -1. Bytes of the text
// outside printable ASCII (from words of the line it quotes) are written
// as \xNN, so that a message never sends control bytes to a terminal.
int fail(parse_state *ps, const char *fmt, ...)
{
    ps->err->line = ps->r->line;
    char raw[sizeof ps->err->text];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(raw, sizeof raw, fmt, ap);
    va_end(ap);
    char *out = ps->err->text;
    const char *end = out + sizeof ps->err->text - 1;
    for (const char *p = raw; *p && out < end; p++) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c < 0x7F) {
            *out++ = *p;
        } else if (end - out >= 4) {
            std::snprintf(out, 5, "\\x%02x", c);
            out += 4;
        } else {
            break;
        }
    }
    *out = 0;
    return -1;
}

// A built codeword that fails the frame check is a fault of the builder,
// never of the scenario: stop at once rather than send it.
uint64_t checked(uint64_t cw)
{
    if (!scenario_verifies(cw)) {
        std::fprintf(stderr, "mpt1327gen: internal error: built codeword %016llx fails the "
                             "frame check\n", static_cast<unsigned long long>(cw));
        std::abort();
    }
    return cw;
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads exactly digits hexadecimal digits, with or without a leading 0x.
int read_hex(const std::string &s, int digits, uint64_t *v)
{
    size_t i = (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) ? 2 : 0;
    if (s.size() - i != static_cast<size_t>(digits))
        return -1;
    uint64_t x = 0;
    for (; i < s.size(); i++) {
        const int d = hex_digit(s[i]);
        if (d < 0)
            return -1;
        x = (x << 4) | static_cast<unsigned>(d);
    }
    *v = x;
    return 0;
}

// Reads an unsigned number, decimal or 0x hexadecimal, of at most 32 bits.
int read_number(const std::string &s, uint64_t *v)
{
    const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    const size_t start = hex ? 2 : 0;
    if (s.size() == start || s.size() - start > (hex ? 8u : 10u))
        return -1;
    uint64_t x = 0;
    for (size_t i = start; i < s.size(); i++) {
        const int d = hex ? hex_digit(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
        if (d < 0)
            return -1;
        x = x * (hex ? 16 : 10) + static_cast<unsigned>(d);
    }
    if (x > 0xFFFFFFFFu)
        return -1;
    *v = x;
    return 0;
}

// Reads a duration in seconds: digits with an optional decimal fraction.
int read_seconds(const std::string &s, double *v)
{
    int digits = 0, points = 0;
    for (char c : s) {
        if (c >= '0' && c <= '9')
            digits++;
        else if (c == '.' && points == 0)
            points++;
        else
            return -1;
    }
    if (digits == 0)
        return -1;
    *v = std::strtod(s.c_str(), nullptr);
    return 0;
}

// Splits name=value; -1 if there is no '='.
int split_field(const std::string &tok, std::string *name, std::string *value)
{
    const size_t eq = tok.find('=');
    if (eq == std::string::npos)
        return -1;
    *name = tok.substr(0, eq);
    *value = tok.substr(eq + 1);
    return 0;
}

// Reads a list of codeword bit numbers "3,17" into a mask of the bits to
// flip in a codeword held with bit 0 in bit 63.
int read_flips(parse_state *ps, const std::string &name, const std::string &list, uint64_t *mask)
{
    *mask = 0;
    size_t pos = 0;
    while (true) {
        const size_t comma = list.find(',', pos);
        const std::string item = list.substr(pos, comma == std::string::npos ? std::string::npos
                                                                              : comma - pos);
        uint64_t b;
        if (read_number(item, &b) != 0)
            return fail(ps, "malformed bit number '%s' in %s", item.c_str(), name.c_str());
        if (b > 63)
            return fail(ps, "%s bit %llu is not a codeword bit (0..63)", name.c_str(),
                        static_cast<unsigned long long>(b));
        const uint64_t m = uint64_t{1} << (63 - b);
        if (*mask & m)
            return fail(ps, "%s names bit %llu twice", name.c_str(),
                        static_cast<unsigned long long>(b));
        *mask |= m;
        if (comma == std::string::npos)
            return 0;
        pos = comma + 1;
    }
}

int find_message(const std::string &word)
{
    for (int m = 0; m < M_COUNT; m++)
        if (word == MESSAGES[m].name)
            return m;
    return -1;
}

// Builds the address codeword of the message in toks[first..]; sets *id,
// and *callFor to the for= seconds of a gtc (0 without).
int parse_address(parse_state *ps, const std::vector<std::string> &toks, size_t first,
                  int *id, uint64_t *cw, double *callFor)
{
    const int m = find_message(toks[first]);
    if (m < 0)
        return fail(ps, "unknown message '%s'", toks[first].c_str());
    *id = m;
    const char *mname = MESSAGES[m].name;
    size_t i = first + 1;

    if (m == M_RAW) {
        if (i >= toks.size() || read_hex(toks[i], 16, cw) != 0)
            return fail(ps, "raw needs a codeword of 16 hexadecimal digits");
        if (i + 1 < toks.size())
            return fail(ps, "unexpected '%s' after raw codeword", toks[i + 1].c_str());
        if (!scenario_verifies(*cw))
            return fail(ps, "raw codeword %016llx fails the frame check (use corrupt to send "
                            "a bad codeword)", static_cast<unsigned long long>(*cw));
        return 0;
    }

    bool data = false;
    if (m == M_GTC) {
        if (i < toks.size() && (toks[i] == "voice" || toks[i] == "data"))
            data = toks[i++] == "data";
        else
            return fail(ps, "gtc needs voice or data after it");
    }

    unsigned v[F_COUNT] = {};
    if (m == M_CLEARDOWN)
        v[F_CAT] = 3;
    unsigned given = 0;
    for (; i < toks.size(); i++) {
        std::string name, value;
        if (split_field(toks[i], &name, &value) != 0)
            return fail(ps, "unexpected '%s' in %s (fields are name=value)", toks[i].c_str(),
                        mname);
        if (m == M_GTC && name == "for") {
            if (*callFor > 0 || read_seconds(value, callFor) != 0 || !(*callFor > 0) ||
                *callFor > MAX_SILENCE)
                return fail(ps, "for needs the call's duration in seconds (more than 0, up "
                                "to 3600), once");
            continue;
        }
        int f = 0;
        while (f < F_COUNT && name != FIELDS[f].name)
            f++;
        if (f == F_COUNT || !(MESSAGES[m].fields & (1u << f)))
            return fail(ps, "'%s' is not a field of %s", name.c_str(), mname);
        if (given & (1u << f))
            return fail(ps, "%s given twice", name.c_str());
        given |= 1u << f;
        uint64_t x;
        if (read_number(value, &x) != 0)
            return fail(ps, "malformed number '%s' for %s", value.c_str(), name.c_str());
        const uint64_t max = (uint64_t{1} << FIELDS[f].width) - 1;
        if (x > max)
            return fail(ps, "%s=%llu does not fit in %d bits (0..%llu)", name.c_str(),
                        static_cast<unsigned long long>(x), FIELDS[f].width,
                        static_cast<unsigned long long>(max));
        v[f] = static_cast<unsigned>(x);
    }

    switch (m) {
    case M_ALOHA:
        *cw = codeword_message(v[F_PFIX], v[F_IDENT1], 0, 0, v[F_FUNC], v[F_PARAM]);
        break;
    case M_ACK:
        *cw = codeword_ack(v[F_PFIX], v[F_IDENT1], v[F_IDENT2], v[F_FUNC]);
        break;
    case M_REQ:
        *cw = codeword_message(v[F_PFIX], v[F_IDENT1], 0, 2, v[F_FUNC], v[F_PARAM]);
        break;
    case M_MISC:
        *cw = codeword_misc(v[F_PFIX], v[F_IDENT1], v[F_FUNC], v[F_CHAN]);
        break;
    case M_SINGLE:
        *cw = codeword_message(v[F_PFIX], v[F_IDENT1], 1, 0, v[F_FUNC], v[F_PARAM]);
        break;
    case M_SHORTDATA:
        *cw = codeword_message(v[F_PFIX], v[F_IDENT1], 1, 1, v[F_FUNC], v[F_PARAM]);
        break;
    case M_CLEARDOWN:
        *cw = codeword_cleardown(v[F_CHAN], v[F_CONT], v[F_CAT], v[F_TYPE], v[F_FUNC]);
        break;
    default:  // M_GTC
        *cw = codeword_gtc(v[F_PFIX], v[F_IDENT1], v[F_IDENT2], v[F_CHAN], data);
        break;
    }
    checked(*cw);
    return 0;
}

// A line that sends one slot, possibly corrupted: [corrupt flips...] message.
int parse_slot(parse_state *ps, const std::vector<std::string> &toks, size_t first,
               scenario_event *ev)
{
    uint64_t sysFlip = 0, addrFlip = 0;
    size_t i = first;
    if (toks[i] == "corrupt") {
        for (i++; i < toks.size() && toks[i].find('=') != std::string::npos; i++) {
            std::string name, value;
            split_field(toks[i], &name, &value);
            uint64_t *mask = name == "flip" ? &addrFlip : name == "sysflip" ? &sysFlip : nullptr;
            if (!mask)
                return fail(ps, "'%s' is not an option of corrupt (flip=, sysflip=)",
                            name.c_str());
            if (*mask)
                return fail(ps, "%s given twice", name.c_str());
            if (read_flips(ps, name, value, mask) != 0)
                return -1;
        }
        if (!sysFlip && !addrFlip)
            return fail(ps, "corrupt needs flip= or sysflip= with the bits to flip");
        if (i >= toks.size())
            return fail(ps, "corrupt needs the address message to send");
    }
    int id = M_RAW;
    uint64_t addr = 0;
    double callFor = 0;
    if (parse_address(ps, toks, i, &id, &addr, &callFor) != 0)
        return -1;
    if (!ps->r->haveSys)
        return fail(ps, "%s before the first sys line", MESSAGES[id].name);

    ev->kind = SCENARIO_SLOT;
    ev->line = ps->r->line;
    ev->name = MESSAGES[id].name;
    ev->sys = ps->r->sys ^ sysFlip;
    ev->addr = addr ^ addrFlip;
    ev->sysBad = sysFlip != 0;
    ev->addrBad = addrFlip != 0;
    ev->seconds = callFor;
    if ((sysFlip && scenario_verifies(ev->sys)) || (addrFlip && scenario_verifies(ev->addr)))
        return fail(ps, "the flipped bits leave a valid codeword");
    return 0;
}

// A line that sends something: a slot or a silence.
int parse_sending(parse_state *ps, const std::vector<std::string> &toks, size_t first,
                  scenario_event *ev)
{
    if (toks[first] != "silence")
        return parse_slot(ps, toks, first, ev);
    double s;
    if (first + 1 >= toks.size() || read_seconds(toks[first + 1], &s) != 0 || s > MAX_SILENCE)
        return fail(ps, "silence needs its duration in seconds (0 to 3600)");
    if (first + 2 < toks.size())
        return fail(ps, "unexpected '%s' after silence", toks[first + 2].c_str());
    *ev = {SCENARIO_SILENCE, ps->r->line, "silence", 0, 0, false, false, s};
    return 0;
}

// sys CODE [sync=c4d7|3b28]: sets the system codeword of the slots that follow.
int parse_sys(parse_state *ps, const std::vector<std::string> &toks)
{
    uint64_t code;
    if (toks.size() < 2 || toks[1].find('=') != std::string::npos)
        return fail(ps, "sys needs a system code");
    if (read_number(toks[1], &code) != 0)
        return fail(ps, "malformed number '%s' for the system code", toks[1].c_str());
    if (code > 0x7FFF)
        return fail(ps, "system code %llu does not fit in 15 bits (0..32767)",
                    static_cast<unsigned long long>(code));
    uint16_t sync = MPT1327_SYNC;
    for (size_t i = 2; i < toks.size(); i++) {
        std::string name, value;
        uint64_t s;
        if (split_field(toks[i], &name, &value) != 0 || name != "sync")
            return fail(ps, "unexpected '%s' in sys (only sync= follows the code)",
                        toks[i].c_str());
        if (read_hex(value, 4, &s) != 0 || (s != MPT1327_SYNC && s != MPT1327_SYNC_INV))
            return fail(ps, "sync must be c4d7 or 3b28, not '%s'", value.c_str());
        sync = static_cast<uint16_t>(s);
    }
    ps->r->sys = checked(codeword_system(static_cast<uint16_t>(code), sync));
    ps->r->haveSys = true;
    return 0;
}

// Parses one line; a sending line leaves its event in the reader with the
// number of times to give it.
int parse_line(parse_state *ps, const std::vector<std::string> &toks)
{
    if (toks[0] == "sys")
        return parse_sys(ps, toks);
    uint64_t count = 1;
    size_t first = 0;
    if (toks[0] == "repeat") {
        if (toks.size() < 3 || read_number(toks[1], &count) != 0 || count < 1 ||
            count > MAX_REPEAT)
            return fail(ps, "repeat needs a count of 1 to %u and a line to repeat", MAX_REPEAT);
        if (toks[2] == "sys" || toks[2] == "repeat")
            return fail(ps, "repeat cannot repeat a %s line", toks[2].c_str());
        first = 2;
    }
    if (parse_sending(ps, toks, first, &ps->r->ev) != 0)
        return -1;
    ps->r->left = static_cast<uint32_t>(count);
    return 0;
}

// Splits a line into words, dropping a '#' comment and the line end.
std::vector<std::string> tokenise(const char *line)
{
    std::vector<std::string> toks;
    std::string cur;
    for (const char *p = line; *p; p++) {
        const char c = *p;
        if (c == '#')
            break;
        if (c == ' ' || c == '\t' || c == '\r') {
            if (!cur.empty())
                toks.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        toks.push_back(cur);
    return toks;
}

// Reads the next line into the reader's text. Returns 1, 0 at the end of
// the text, or -1 with the error filled: a read failure, a control byte
// (binary data, named by its value, not echoed), or a line too long.
int read_line(parse_state *ps)
{
    scenario_reader *r = ps->r;
    int c = getc_unlocked(r->f);
    if (c == EOF && !std::ferror(r->f))
        return 0;
    r->line++;
    size_t n = 0;
    for (; c != EOF && c != '\n'; c = getc_unlocked(r->f)) {
        if ((c < 0x20 && c != '\t' && c != '\r') || c == 0x7F)
            return fail(ps, "byte 0x%02x in column %zu: a scenario is text, not binary data",
                        static_cast<unsigned>(c), n + 1);
        if (n == SCENARIO_MAX_LINE)
            return fail(ps, "line longer than %d bytes", SCENARIO_MAX_LINE);
        r->text[n++] = static_cast<char>(c);
    }
    if (std::ferror(r->f))
        return fail(ps, "read failed: %s", std::strerror(errno));
    r->text[n] = 0;
    return 1;
}

}  // namespace

int scenario_verifies(uint64_t cw)
{
    mpt1327_reg reg;
    codeword_to_reg(cw, &reg);
    return mpt1327_fcs(&reg) == 0;
}

void scenario_open(scenario_reader *r, FILE *f)
{
    r->f = f;
    r->line = 0;
    r->haveSys = false;
    r->sys = 0;
    r->ev = {};
    r->left = 0;
    r->text[0] = 0;
}

int scenario_next(scenario_reader *r, scenario_event *ev, scenario_error *err)
{
    parse_state ps = {r, err};
    while (r->left == 0) {
        const int got = read_line(&ps);
        if (got <= 0)
            return got;
        const std::vector<std::string> toks = tokenise(r->text);
        if (!toks.empty() && parse_line(&ps, toks) != 0)
            return -1;
    }
    r->left--;
    *ev = r->ev;
    return 1;
}
