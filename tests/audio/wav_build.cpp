// SPDX-License-Identifier: GPL-2.0-or-later
// WAV streams for the tests.
#include "wav_build.h"

std::string wav_le16(uint16_t v)
{
    return std::string{char(v & 0xFF), char(v >> 8)};
}

std::string wav_le32(uint32_t v)
{
    return wav_le16(uint16_t(v & 0xFFFF)) + wav_le16(uint16_t(v >> 16));
}

std::string wav_chunk(const char *id, const std::string &body, int64_t size)
{
    std::string c = std::string(id, 4) + wav_le32(uint32_t(size < 0 ? int64_t(body.size()) : size)) + body;
    if (body.size() & 1)
        c += '\0';
    return c;
}

std::string wav_fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, int32_t align)
{
    const uint32_t a = align < 0 ? uint32_t(channels) * bits / 8 : uint32_t(align);
    return wav_le16(tag) + wav_le16(channels) + wav_le32(rate) + wav_le32(rate * a) +
           wav_le16(uint16_t(a)) + wav_le16(bits);
}

std::string wav_fmt_extensible(uint16_t sub, uint16_t channels, uint32_t rate, uint16_t bits, bool bad)
{
    const std::string tail("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    return wav_fmt(0xFFFE, channels, rate, bits) + wav_le16(22) + wav_le16(bits) + wav_le32(0) +
           wav_le16(sub) + (bad ? std::string(14, '\x5A') : tail);
}

std::string wav_riff(const std::string &chunks)
{
    return "RIFF" + wav_le32(uint32_t(4 + chunks.size())) + "WAVE" + chunks;
}
