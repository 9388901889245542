// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target: the WAV reader of the sound input (the standard input
// reader: raw samples or a WAV stream, chunk walk, format checks, mono
// mix, rate conversion).
//
// The reader keeps its state in file-scope variables and has no entry that
// starts it afresh, so this target compiles the reader's source into
// itself and puts those variables back to their start values before every
// input (reset_reader below: keep it in step with the reader's variables).
//
// Input: byte 0 chooses the requested rate (10800 or 11025 samples per
// second), byte 1 the size of the pieces asked for (1 to 16321 bytes); the
// rest is the stream, read from a memory file. Checks: every fill gives
// at most the size asked for; the end and failures are final; a failure
// names its cause; raw input comes out byte for byte; an 8-bit mono PCM
// WAV at the requested rate comes out as its data; 32-bit float samples
// at the requested rate come out clipped to 0 .. 255.
#include "wavein_stdin.cpp"  // NOLINT: the reader itself, see above

#include <cmath>
#include <vector>

#include "fuzz_support.h"

namespace {

int streamFd = -1;

void reset_reader()
{
    stdinFd = -1;
    stdinRate = 0;
    stdinMode = STDIN_START;
    stdinEof = false;
    stdinFormat = {};
    stdinCompressed = -1;
    stdinDataLeft = 0;
    stdinRawPos = 0;
    stdinRawLen = 0;
    if (stdinSrc)
        soxr_delete(stdinSrc);
    stdinSrc = nullptr;
    stdinInPos = 0;
    stdinInLen = 0;
    stdinInEnd = false;
    stdinOutPos = 0;
    stdinOutLen = 0;
    stdinDone = false;
}

uint32_t le32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The data chunk of a plain WAV whose fmt chunk (16 bytes at offset 20) is
// mono with the given bits and format tag at rate, data chunk right after
// it: its bytes, or false.
bool plain_data(const uint8_t *s, size_t n, uint32_t tag, uint32_t bits, uint32_t rate,
                const uint8_t **data, size_t *len)
{
    if (n < 44 || std::memcmp(s, "RIFF", 4) || std::memcmp(s + 8, "WAVEfmt ", 8) ||
        le32(s + 16) != 16 || std::memcmp(s + 36, "data", 4))
        return false;
    const uint32_t t = s[20] | s[21] << 8, ch = s[22] | s[23] << 8, b = s[34] | s[35] << 8;
    if (t != tag || ch != 1 || b != bits || le32(s + 24) != rate || (s[32] | s[33] << 8) != bits / 8)
        return false;
    const uint32_t declared = le32(s + 40);
    size_t have = n - 44;
    if (declared != 0 && declared != 0xFFFFFFFF && declared < have)
        have = declared;
    *data = s + 44;
    *len = have - have % (bits / 8);
    return true;
}

uint8_t clipped_u8(float x)
{
    const float s = 128.0f + 128.0f * x;  // the reader's float arithmetic
    const double v = std::nearbyint(double(s));
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (size < 2)
        return 0;
    const uint32_t rate = (bytes[0] & 1) ? 11025 : 10800;
    const uint32_t piece = 1 + uint32_t(bytes[1]) * 64;
    const uint8_t *stream = bytes + 2;
    const size_t streamSize = size - 2;

    reset_reader();
    fuzz_memfile(&streamFd, "fuzz-wav", stream, streamSize);
    wavein_stdin_open(streamFd, rate);

    std::vector<uint8_t> out;
    std::vector<uint8_t> buf(piece);
    char cause[256];
    int32_t r;
    for (;;) {
        cause[0] = 0;
        r = wavein_stdin_fill(buf.data(), piece, cause, sizeof cause);
        if (r <= 0)
            break;
        fuzz_check(uint32_t(r) <= piece, "a fill gives at most the size asked for");
        out.insert(out.end(), buf.begin(), buf.begin() + r);
        // Rate conversion makes at most 256 samples of one.
        fuzz_check(out.size() <= 257 * streamSize + 65536, "output bounded by the input");
    }
    if (r < 0) {
        fuzz_check(std::strncmp(cause, "Sound input failed: ", 20) == 0, "a failure names its cause");
        return 0;
    }
    fuzz_check(wavein_stdin_fill(buf.data(), piece, cause, sizeof cause) == 0, "the end is final");

    const bool isWav = streamSize >= 4 && std::memcmp(stream, "RIFF", 4) == 0;
    if (!isWav) {
        fuzz_check(std::vector<uint8_t>(stream, stream + streamSize) == out,
              "raw input comes out byte for byte");
        return 0;
    }
    const uint8_t *data;
    size_t len;
    if (plain_data(stream, streamSize, 1, 8, rate, &data, &len))
        fuzz_check(std::vector<uint8_t>(data, data + len) == out,
              "8-bit mono PCM at the requested rate comes out as its data");
    if (plain_data(stream, streamSize, 3, 32, rate, &data, &len)) {
        fuzz_check(out.size() == len / 4, "one sample out per float sample in");
        for (size_t i = 0; i < out.size(); i++) {
            float x;
            std::memcpy(&x, data + 4 * i, 4);
            if (!std::isnan(x))
                fuzz_check(out[i] == clipped_u8(x), "float samples clipped to 0 .. 255");
        }
    }
    return 0;
}
