// SPDX-License-Identifier: GPL-2.0-or-later
// I/Q formats: packing by bytes, so that the files are little-endian on
// any machine, and the SigMF description as fixed JSON text.
#include "band_format.h"

#include <algorithm>
#include <cstring>

namespace {

// x rounded to the nearest whole number, a half away from zero, limited
// to [lo, hi].
int quantise(float x, float lo, float hi)
{
    const float v = std::clamp(x, lo, hi);
    return static_cast<int>(v < 0 ? v - 0.5f : v + 0.5f);
}

void put_le(uint8_t *out, uint32_t v, int bytes)
{
    for (int k = 0; k < bytes; k++)
        out[k] = static_cast<uint8_t>(v >> (8 * k));
}

}  // namespace

int band_format_parse(const char *text, band_format *f)
{
    static const char *const NAMES[] = {"cu8", "cs16", "cf32", "sigmf"};
    for (int k = 0; k < 4; k++)
        if (std::strcmp(text, NAMES[k]) == 0) {
            *f = static_cast<band_format>(k);
            return 0;
        }
    return -1;
}

size_t band_format_bytes(band_format f)
{
    return f == BAND_CU8 ? 2 : f == BAND_CS16 ? 4 : 8;
}

void band_format_pack(band_format f, const float *i, const float *q, size_t n, uint8_t *out)
{
    for (size_t k = 0; k < n; k++) {
        const float v[2] = {i[k], q[k]};
        for (int c = 0; c < 2; c++) {
            if (f == BAND_CU8) {
                *out++ = static_cast<uint8_t>(quantise(127.5f + 127.5f * v[c], 0.0f, 255.0f));
            } else if (f == BAND_CS16) {
                put_le(out, static_cast<uint32_t>(quantise(32767.0f * v[c], -32768.0f, 32767.0f)),
                       2);
                out += 2;
            } else {
                uint32_t bits;
                std::memcpy(&bits, &v[c], sizeof bits);
                put_le(out, bits, 4);
                out += 4;
            }
        }
    }
}

int band_sigmf_names(const char *name, char *data, char *meta, size_t cch)
{
    size_t len = std::strlen(name);
    for (const char *ext : {".sigmf-data", ".sigmf-meta"}) {
        const size_t e = std::strlen(ext);
        if (len > e && std::strcmp(name + len - e, ext) == 0) {
            len -= e;
            break;
        }
    }
    const int a = std::snprintf(data, cch, "%.*s.sigmf-data", static_cast<int>(len), name);
    const int b = std::snprintf(meta, cch, "%.*s.sigmf-meta", static_cast<int>(len), name);
    return a > 0 && b > 0 && static_cast<size_t>(a) < cch && static_cast<size_t>(b) < cch ? 0
                                                                                          : -1;
}

int band_sigmf_meta(FILE *f, int rate, int64_t center)
{
    const int n = std::fprintf(f,
                               "{\n"
                               "  \"global\": {\n"
                               "    \"core:datatype\": \"cf32_le\",\n"
                               "    \"core:sample_rate\": %d,\n"
                               "    \"core:version\": \"1.0.0\",\n"
                               "    \"core:recorder\": \"mpt1327gen\",\n"
                               "    \"core:description\": \"simulated MPT 1327 band\"\n"
                               "  },\n"
                               "  \"captures\": [\n"
                               "    {\n"
                               "      \"core:sample_start\": 0,\n"
                               "      \"core:frequency\": %lld\n"
                               "    }\n"
                               "  ],\n"
                               "  \"annotations\": []\n"
                               "}\n",
                               rate, static_cast<long long>(center));
    return n > 0 ? 0 : -1;
}
