// SPDX-License-Identifier: GPL-2.0-or-later
// The replies of the two dialects of the rigctl protocol, a command at a
// time.
#include "rigproto.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "numarg.h"

namespace {

// Largest frequency taken, hertz, either sign: beyond it hertz do not fit
// in 64 bits as whole numbers held exactly.
constexpr double RIGPROTO_HZ_MAX = 1e15;

// What hamlib's NET rigctl client reads on opening: protocol 1, model 2,
// one receive range (0 to 10 GHz, FM, VFO A) and no transmit range, a
// 1 Hz step, the 12.5 kHz FM filter, no RIT, XIT, IF shift, announcements,
// preamplifier or attenuator, no functions, levels or parameters, and no
// VFO selection (so it neither asks for nor sets one).
const char DUMP_STATE[] =
    "1\n2\n0\n"
    "0.000000 10000000000.000000 0x40 -1 -1 0x1 0x0\n0 0 0 0 0 0 0\n"
    "0 0 0 0 0 0 0\n"
    "0x40 1\n0 0\n"
    "0x40 12500\n0 0\n"
    "0\n0\n0\n0\n\n\n"
    "0x0\n0x0\n0x0\n0x0\n0x0\n0x0\n"
    "has_set_vfo=0\nhas_get_vfo=0\nhas_set_freq=1\nhas_get_freq=1\ndone\n";

// The whole of text as a frequency, rounded to hertz: 0 with *hz set, or -1.
int read_hz(const std::string &text, int64_t *hz)
{
    double x;
    if (numarg_real(text.c_str(), -RIGPROTO_HZ_MAX, RIGPROTO_HZ_MAX, &x) != 0)
        return -1;
    *hz = std::llround(x);
    return 0;
}

}  // namespace

bool rigproto_answer(bool gqrx, const std::string &line, int64_t *hz, std::string *reply)
{
    std::vector<std::string> words;
    size_t at = 0;
    while ((at = line.find_first_not_of(" \t\r", at)) != std::string::npos) {
        const size_t end = line.find_first_of(" \t\r", at);
        words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end;
    }
    reply->clear();
    if (words.empty())
        return false;
    const std::string &cmd = words[0];
    if (cmd == "F" || cmd == "\\set_freq") {
        const bool ok = words.size() >= 2 && read_hz(words[1], hz) == 0;
        *reply = ok ? "RPRT 0\n" : gqrx ? "RPRT 1\n" : "RPRT -1\n";
    } else if (cmd == "f" || cmd == "\\get_freq") {
        char text[32];
        std::snprintf(text, sizeof text, "%lld\n", static_cast<long long>(*hz));
        *reply = text;
    } else if (cmd == "m" || cmd == "\\get_mode") {
        *reply = "FM\n12500\n";
    } else if (cmd == "s" || cmd == "\\get_split_vfo") {
        *reply = "0\nVFOA\n";
    } else if (cmd == "\\get_powerstat") {
        *reply = "1\n";
    } else if (cmd == "\\dump_state") {
        *reply = DUMP_STATE;
    } else if (cmd == "q" || cmd == "Q") {
        *reply = gqrx ? "" : "RPRT 0\n";
        return true;
    } else if (cmd == "\\chk_vfo" && !gqrx) {
        *reply = "0\n";
    } else if (gqrx) {
        *reply = "RPRT 1\n";  // a command gqrx does not know
    }
    return false;
}

std::string rigproto_gqrx_command(const char *buf, size_t n)
{
    const char *nl = static_cast<const char *>(std::memchr(buf, '\n', n));
    return std::string(buf, nl ? static_cast<size_t>(nl - buf) : n);
}
