// SPDX-License-Identifier: GPL-2.0-or-later
// WAV sample formats: fmt chunk checks and sample conversion.
#include "wav.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t WAV_MAX_FMT = 1024;  // far more than any format needs
constexpr uint16_t WAV_TAG_PCM = 1;
constexpr uint16_t WAV_TAG_FLOAT = 3;
constexpr uint16_t WAV_TAG_EXTENSIBLE = 0xFFFE;
// Bytes 2 .. 15 of every standard subformat GUID of WAVE_FORMAT_EXTENSIBLE
// (bytes 0 and 1 hold the format tag).
const uint8_t wavGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

uint16_t wav_le16(const uint8_t *p)
{
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t wav_le32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// One sample of f at p, full scale 1.
float wav_sample(const uint8_t *p, const wav_format *f)
{
    switch (f->bytes) {
    case 1:
        return float(int(p[0]) - 128) * (1.0f / 128);
    case 2:
        return float(int16_t(wav_le16(p))) * (1.0f / 32768);
    case 3:
        return float(int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8) *
               (1.0f / 8388608);
    default:
        if (f->isFloat) {
            float x;
            const uint32_t bits = wav_le32(p);
            std::memcpy(&x, &bits, sizeof x);
            return x;
        }
        return float(int32_t(wav_le32(p))) * (1.0f / 2147483648.0f);
    }
}

}  // namespace

int wav_parse_fmt(const uint8_t *p, uint32_t size, wav_format *f, int32_t *compressed, char *cause,
                  uint32_t cch)
{
    *compressed = -1;
    if (size < 16) {
        std::snprintf(cause, cch, "fmt chunk of %u bytes is too short", unsigned(size));
        return -1;
    }
    if (size > WAV_MAX_FMT) {
        std::snprintf(cause, cch, "fmt chunk of %u bytes is too large", unsigned(size));
        return -1;
    }
    uint16_t tag = wav_le16(p);
    const uint32_t channels = wav_le16(p + 2);
    const uint32_t rate = wav_le32(p + 4);
    const uint32_t align = wav_le16(p + 12);
    const uint32_t bits = wav_le16(p + 14);
    if (tag == WAV_TAG_EXTENSIBLE) {
        if (size < 40) {
            std::snprintf(cause, cch, "extensible fmt chunk of %u bytes is too short", unsigned(size));
            return -1;
        }
        if (std::memcmp(p + 26, wavGuidTail, sizeof wavGuidTail) != 0) {
            std::snprintf(cause, cch, "extensible format with an unknown subformat");
            return -1;
        }
        tag = wav_le16(p + 24);
    }
    if (tag != WAV_TAG_PCM && tag != WAV_TAG_FLOAT) {
        std::snprintf(cause, cch,
                      "compressed format 0x%04X: only PCM and 32-bit float WAV can be read",
                      unsigned(tag));
        *compressed = tag;
        return -1;
    }
    if (channels == 0) {
        std::snprintf(cause, cch, "0 channels");
        return -1;
    }
    if (rate == 0) {
        std::snprintf(cause, cch, "sample rate 0");
        return -1;
    }
    const bool isFloat = tag == WAV_TAG_FLOAT;
    if (isFloat ? bits != 32 : (bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
        std::snprintf(cause, cch, "%s of %u bits per sample: only 8, 16, 24 or 32-bit PCM and 32-bit float",
                      isFloat ? "float" : "PCM", unsigned(bits));
        return -1;
    }
    const uint32_t bytes = bits / 8;
    if (align != channels * bytes) {
        std::snprintf(cause, cch, "block align %u does not match %u channels of %u bits",
                      unsigned(align), unsigned(channels), unsigned(bits));
        return -1;
    }
    if (align > WAV_MAX_FRAME) {
        std::snprintf(cause, cch, "frames of %u bytes (%u channels) are too large",
                      unsigned(align), unsigned(channels));
        return -1;
    }
    f->channels = channels;
    f->rate = rate;
    f->bytes = bytes;
    f->frameBytes = align;
    f->isFloat = isFloat;
    return 0;
}

void wav_to_mono(const uint8_t *src, uint32_t frames, const wav_format *f, float *dst)
{
    const float scale = 1.0f / float(f->channels);
    for (uint32_t i = 0; i < frames; i++) {
        float sum = 0.0f;
        for (uint32_t c = 0; c < f->channels; c++, src += f->bytes)
            sum += wav_sample(src, f);
        dst[i] = f->channels == 1 ? sum : sum * scale;
    }
}

void wav_to_stereo(const uint8_t *src, uint32_t frames, const wav_format *f, float *dst)
{
    const uint32_t right = f->channels > 1 ? f->bytes : 0;
    for (uint32_t i = 0; i < frames; i++, src += f->frameBytes) {
        dst[2 * i] = wav_sample(src, f);
        dst[2 * i + 1] = wav_sample(src + right, f);
    }
}

uint8_t wav_round_u8(double y)
{
    if (std::isnan(y))
        return 128;
    return y >= 255.0 ? 255 : y <= 0.0 ? 0 : uint8_t(std::lrint(y));
}

uint8_t wav_to_u8(float x)
{
    return wav_round_u8(128.0f + 128.0f * x);
}
