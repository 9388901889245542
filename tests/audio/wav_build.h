// SPDX-License-Identifier: GPL-2.0-or-later
// WAV streams for the tests, built byte by byte.
#pragma once
#include <cstdint>
#include <string>

std::string wav_le16(uint16_t v);
std::string wav_le32(uint32_t v);

// A chunk: id, the size field (size, or the body's length when size is
// -1), the body and a pad byte when the body's length is odd.
std::string wav_chunk(const char *id, const std::string &body, int64_t size = -1);

// A fmt chunk body: tag, channels, rate, bits; the block align is
// channels * bits / 8 unless align is given.
std::string wav_fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, int32_t align = -1);

// A WAVE_FORMAT_EXTENSIBLE fmt chunk body with subformat tag sub (the
// standard GUID) or, when bad, a GUID of no known format.
std::string wav_fmt_extensible(uint16_t sub, uint16_t channels, uint32_t rate, uint16_t bits, bool bad = false);

// "RIFF", a size, "WAVE", then chunks.
std::string wav_riff(const std::string &chunks);
