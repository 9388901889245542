// SPDX-License-Identifier: GPL-2.0-or-later
// PCM quantisation and the 44-byte RIFF/WAVE header (format 1, mono).
#include "wavout.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "wav.h"

namespace {

void put16(uint8_t *p, unsigned v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t *p, uint32_t v)
{
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

}  // namespace

int wavout_quantise(double x, int bits)
{
    if (bits == 8)
        return wav_round_u8(128.0 + 128.0 * x);
    return static_cast<int>(std::clamp(std::lround(32768.0 * x), -32768L, 32767L));
}

int wavout_header(int rate, int bits, uint64_t samples, uint8_t h[WAVOUT_HEADER_BYTES])
{
    const unsigned bytes = static_cast<unsigned>(bits / 8);
    const uint64_t data = samples * bytes;
    const uint64_t riff = 36 + data + (data & 1);
    if (riff > 0xFFFFFFFFu)
        return -1;
    const uint8_t tags[4][4] = {{'R', 'I', 'F', 'F'}, {'W', 'A', 'V', 'E'},
                                {'f', 'm', 't', ' '}, {'d', 'a', 't', 'a'}};
    std::copy(tags[0], tags[0] + 4, h);
    put32(h + 4, static_cast<uint32_t>(riff));
    std::copy(tags[1], tags[1] + 4, h + 8);
    std::copy(tags[2], tags[2] + 4, h + 12);
    put32(h + 16, 16);                    // fmt chunk size
    put16(h + 20, 1);                     // PCM
    put16(h + 22, 1);                     // mono
    put32(h + 24, static_cast<uint32_t>(rate));
    put32(h + 28, static_cast<uint32_t>(rate) * bytes);  // bytes per second
    put16(h + 32, bytes);                 // block align
    put16(h + 34, static_cast<unsigned>(bits));
    std::copy(tags[3], tags[3] + 4, h + 36);
    put32(h + 40, static_cast<uint32_t>(data));
    return 0;
}

int wavout_samples(FILE *f, const double *x, size_t n, int bits)
{
    if (n == 0)
        return 0;  // fwrite must not be given the null data of an empty buffer
    std::vector<uint8_t> buf;
    buf.reserve(n * static_cast<size_t>(bits / 8));
    for (size_t i = 0; i < n; i++) {
        const int v = wavout_quantise(x[i], bits);
        if (bits == 8) {
            buf.push_back(static_cast<uint8_t>(v));
        } else {
            buf.push_back(static_cast<uint8_t>(v & 0xFF));
            buf.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
        }
    }
    return std::fwrite(buf.data(), 1, buf.size(), f) == buf.size() ? 0 : -1;
}

int wavout_finish(FILE *f, int bits, uint64_t samples)
{
    if (bits == 8 && (samples & 1))
        return std::fputc(0, f) == EOF ? -1 : 0;
    return 0;
}
