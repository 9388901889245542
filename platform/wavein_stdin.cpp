// SPDX-License-Identifier: GPL-2.0-or-later
// Sound from standard input. The first fill reads the stream's start: a
// RIFF/WAVE header makes it a WAV stream, anything else is raw unsigned
// 8-bit mono at the requested rate (the bytes looked at are samples).
//
// A WAV stream is read chunk by chunk without seeking (a pipe cannot), up
// to its data chunk, whose samples are then read in pieces, averaged to
// mono and, unless the file's rate is the requested one, converted by
// the soxr resampler (band-limited, high quality): nothing but a few fixed
// buffers is held.
// A data chunk size of 0 or 0xFFFFFFFF (what programs writing to a pipe
// put there) means: until the end of the stream. A data chunk shorter
// than its size is a recording cut short and ends like any other.
#include "wavein_stdin.h"

#include <soxr.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "wav.h"

namespace {

enum stdin_mode { STDIN_START, STDIN_RAW, STDIN_WAV };

constexpr uint32_t STDIN_RAW_CAP = 4 * WAV_MAX_FRAME;  // bytes read at once
constexpr uint32_t STDIN_FRAMES = 4096;                // frames converted at once
constexpr uint64_t STDIN_UNTIL_END = ~uint64_t(0);
constexpr uint32_t STDIN_RIFF = 12;                    // the RIFF header: "RIFF", size, form

int stdinFd = -1;
uint32_t stdinRate = 0;
uint32_t stdinChannels = 1;       // 1 mono, 2 stereo (interleaved)
stdin_mode stdinMode = STDIN_START;
bool stdinEof = false;            // the data has ended

wav_format stdinFormat;
int32_t stdinCompressed = -1;     // the tag of a compressed format refused, else -1
uint64_t stdinDataLeft = 0;       // bytes of the data chunk not yet read
uint8_t stdinRaw[STDIN_RAW_CAP];  // bytes read; stdinRawPos .. stdinRawLen not yet used
uint32_t stdinRawPos = 0;
uint32_t stdinRawLen = 0;
soxr_t stdinSrc = nullptr;        // null: the rate is the requested one
float stdinIn[STDIN_FRAMES];      // mono frames for the converter
uint32_t stdinInPos = 0;
uint32_t stdinInLen = 0;
bool stdinInEnd = false;
float stdinOut[STDIN_FRAMES];     // mono frames at the requested rate
uint32_t stdinOutPos = 0;
uint32_t stdinOutLen = 0;
bool stdinDone = false;           // nothing more will come out

// Reads up to n bytes, as many as one read gives. -1 on error (errno).
long stdin_read_some(uint8_t *dst, size_t n)
{
    for (;;) {
        const ssize_t r = read(stdinFd, dst, n);
        if (r >= 0 || errno != EINTR)
            return long(r);
    }
}

// Reads n bytes, fewer only at the end of the stream. -1 on error.
long stdin_read_full(uint8_t *dst, size_t n)
{
    size_t got = 0;
    while (got < n) {
        const long r = stdin_read_some(dst + got, n - got);
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        got += size_t(r);
    }
    return long(got);
}

int stdin_read_error(char *cause, uint32_t cch)
{
    std::snprintf(cause, cch, "Sound input failed: reading standard input: %s", std::strerror(errno));
    return -1;
}

int stdin_bad_wav(char *cause, uint32_t cch, const char *what)
{
    std::snprintf(cause, cch, "Sound input failed: WAV on standard input: %s", what);
    return -1;
}

// A chunk id for a message: non-printing bytes shown as '?'.
void stdin_chunk_name(const uint8_t *id, char *name)
{
    for (int i = 0; i < 4; i++)
        name[i] = std::isprint(id[i]) ? char(id[i]) : '?';
    name[4] = 0;
}

// Reads and drops n bytes of a chunk. 0, or -1 with the cause.
int stdin_skip(uint64_t n, const char *name, char *cause, uint32_t cch)
{
    char what[64];
    while (n > 0) {
        const size_t want = n < STDIN_RAW_CAP ? size_t(n) : STDIN_RAW_CAP;
        const long r = stdin_read_some(stdinRaw, want);
        if (r < 0)
            return stdin_read_error(cause, cch);
        if (r == 0) {
            std::snprintf(what, sizeof what, "truncated: the stream ends inside the '%s' chunk", name);
            return stdin_bad_wav(cause, cch, what);
        }
        n -= uint64_t(r);
    }
    return 0;
}

// Sets up the conversion from the file's rate to the requested one.
int stdin_converter(char *cause, uint32_t cch)
{
    char what[128];
    if (stdinFormat.rate == stdinRate)
        return 0;
    const double ratio = double(stdinRate) / double(stdinFormat.rate);
    if (!(ratio >= 1.0 / 256 && ratio <= 256)) {
        std::snprintf(what, sizeof what, "sample rate %u cannot be converted to %u",
                      unsigned(stdinFormat.rate), unsigned(stdinRate));
        return stdin_bad_wav(cause, cch, what);
    }
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t err = nullptr;
    stdinSrc = soxr_create(double(stdinFormat.rate), double(stdinRate), stdinChannels, &err, &io,
                           &quality, nullptr);
    if (!stdinSrc) {
        std::snprintf(cause, cch, "Sound input failed: sample rate converter: %s", err);
        return -1;
    }
    return 0;
}

// Reads the chunks after the RIFF header up to the data chunk.
int stdin_wav_header(char *cause, uint32_t cch)
{
    bool haveFormat = false;
    char name[5];
    char what[160];
    for (;;) {
        uint8_t chunk[8];
        const long r = stdin_read_full(chunk, sizeof chunk);
        if (r < 0)
            return stdin_read_error(cause, cch);
        if (r < long(sizeof chunk))
            return stdin_bad_wav(cause, cch, "truncated: the stream ends before the data chunk");
        stdin_chunk_name(chunk, name);
        const uint32_t size = uint32_t(chunk[4]) | uint32_t(chunk[5]) << 8 |
                              uint32_t(chunk[6]) << 16 | uint32_t(chunk[7]) << 24;
        if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat)
                return stdin_bad_wav(cause, cch, "no fmt chunk before the data chunk");
            stdinDataLeft = size == 0 || size == 0xFFFFFFFF ? STDIN_UNTIL_END : size;
            return stdin_converter(cause, cch);
        }
        uint64_t skip = uint64_t(size) + (size & 1);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            uint8_t body[40];
            const uint32_t take = size < sizeof body ? size : uint32_t(sizeof body);
            const long got = stdin_read_full(body, take);
            if (got < 0)
                return stdin_read_error(cause, cch);
            if (got < long(take))
                return stdin_bad_wav(cause, cch, "truncated: the stream ends inside the 'fmt ' chunk");
            if (wav_parse_fmt(body, size, &stdinFormat, &stdinCompressed, what, sizeof what) != 0)
                return stdin_bad_wav(cause, cch, what);
            haveFormat = true;
            skip -= take;
        }
        if (stdin_skip(skip, name, cause, cch) != 0)
            return -1;
    }
}

// Reads the stream's first STDIN_RIFF bytes into stdinRaw and chooses raw (they
// are the first samples, left there to be handed out) or WAV.
int stdin_start(char *cause, uint32_t cch)
{
    const long r = stdin_read_full(stdinRaw, STDIN_RIFF);
    if (r < 0)
        return stdin_read_error(cause, cch);
    if (r < 4 || std::memcmp(stdinRaw, "RIFF", 4) != 0) {
        stdinMode = STDIN_RAW;
        stdinRawLen = uint32_t(r);
        stdinEof = r < long(STDIN_RIFF);
        return 0;
    }
    if (r < long(STDIN_RIFF))
        return stdin_bad_wav(cause, cch, "truncated: the stream ends inside the RIFF header");
    if (std::memcmp(stdinRaw + 8, "WAVE", 4) != 0) {
        char name[5];
        char what[64];
        stdin_chunk_name(stdinRaw + 8, name);
        std::snprintf(what, sizeof what, "RIFF form '%s' is not WAVE", name);
        return stdin_bad_wav(cause, cch, what);
    }
    stdinMode = STDIN_WAV;
    return stdin_wav_header(cause, cch);
}

// Raw samples are read in pieces of up to STDIN_RAW_CAP bytes (as many as
// one read gives) and handed out from stdinRaw, so that a file takes few
// reads; the block is still filled whole unless the stream ends.
int32_t stdin_raw_fill(uint8_t *dst, uint32_t cap, char *cause, uint32_t cch)
{
    uint32_t got = 0;
    cap -= cap % stdinChannels;  // whole frames
    while (got < cap) {
        if (stdinRawPos < stdinRawLen) {
            uint32_t n = stdinRawLen - stdinRawPos;
            if (n > cap - got)
                n = cap - got;
            std::memcpy(dst + got, stdinRaw + stdinRawPos, n);
            stdinRawPos += n;
            got += n;
            continue;
        }
        if (stdinEof)
            break;
        const long r = stdin_read_some(stdinRaw, STDIN_RAW_CAP);
        if (r < 0)
            return stdin_read_error(cause, cch);
        stdinEof = r == 0;
        stdinRawPos = 0;
        stdinRawLen = uint32_t(r);
    }
    return int32_t(got);
}

// Bytes the stream holds now, ready to be read without waiting.
uint64_t stdin_waiting_bytes()
{
    int n = 0;
    return ioctl(stdinFd, FIONREAD, &n) == 0 && n > 0 ? uint64_t(n) : 0;
}

// The next whole frames of the data chunk as mono (or stereo, two floats a
// frame), at most STDIN_FRAMES floats: their number of frames, 0 at the
// end of the data, -1 on a read error.
int32_t stdin_frames(float *dst, char *cause, uint32_t cch)
{
    const uint32_t frameBytes = stdinFormat.frameBytes;
    for (;;) {
        uint32_t frames = (stdinRawLen - stdinRawPos) / frameBytes;
        if (frames > 0) {
            if (frames > STDIN_FRAMES / stdinChannels)
                frames = STDIN_FRAMES / stdinChannels;
            if (stdinChannels == 2)
                wav_to_stereo(stdinRaw + stdinRawPos, frames, &stdinFormat, dst);
            else
                wav_to_mono(stdinRaw + stdinRawPos, frames, &stdinFormat, dst);
            stdinRawPos += frames * frameBytes;
            return int32_t(frames);
        }
        if (stdinEof)
            return 0;
        std::memmove(stdinRaw, stdinRaw + stdinRawPos, stdinRawLen - stdinRawPos);
        stdinRawLen -= stdinRawPos;
        stdinRawPos = 0;
        uint64_t want = STDIN_RAW_CAP - stdinRawLen;
        if (stdinDataLeft < want)
            want = stdinDataLeft;
        const long r = want ? stdin_read_some(stdinRaw + stdinRawLen, size_t(want)) : 0;
        if (r < 0)
            return stdin_read_error(cause, cch);
        stdinEof = r == 0;
        stdinRawLen += uint32_t(r);
        if (stdinDataLeft != STDIN_UNTIL_END)
            stdinDataLeft -= uint64_t(r);
    }
}

// Refills stdinOut: 0, or -1 with the cause. Sets stdinDone at the end.
int stdin_convert(char *cause, uint32_t cch)
{
    stdinOutPos = 0;
    stdinOutLen = 0;
    if (!stdinSrc) {
        const int32_t k = stdin_frames(stdinOut, cause, cch);
        if (k < 0)
            return -1;
        stdinOutLen = uint32_t(k) * stdinChannels;
        stdinDone = k == 0;
        return 0;
    }
    if (stdinInPos == stdinInLen && !stdinInEnd) {
        const int32_t k = stdin_frames(stdinIn, cause, cch);
        if (k < 0)
            return -1;
        stdinInPos = 0;
        stdinInLen = uint32_t(k);
        stdinInEnd = k == 0;
    }
    // At the end of the input a null input flushes what the converter holds.
    size_t used = 0, made = 0;
    const soxr_error_t err =
        soxr_process(stdinSrc, stdinInEnd ? nullptr : stdinIn + stdinInPos * stdinChannels,
                     stdinInLen - stdinInPos, &used, stdinOut, STDIN_FRAMES / stdinChannels, &made);
    if (err) {
        std::snprintf(cause, cch, "Sound input failed: sample rate conversion: %s", err);
        return -1;
    }
    stdinInPos += uint32_t(used);
    stdinOutLen = uint32_t(made) * stdinChannels;
    stdinDone = stdinInEnd && stdinOutLen == 0;
    return 0;
}

int32_t stdin_wav_fill(uint8_t *dst, uint32_t cap, char *cause, uint32_t cch)
{
    uint32_t got = 0;
    cap -= cap % stdinChannels;  // whole frames
    while (got < cap) {
        if (stdinOutPos < stdinOutLen) {
            dst[got++] = wav_to_u8(stdinOut[stdinOutPos++]);
            continue;
        }
        if (stdinDone)
            break;
        if (stdin_convert(cause, cch) != 0)
            return -1;
    }
    return int32_t(got);
}

}  // namespace

int wavein_stdin_usable(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISREG(st.st_mode)) ? 1 : 0;
}

void wavein_stdin_open(int fd, uint32_t rate, uint32_t channels)
{
    stdinFd = fd;
    stdinRate = rate;
    stdinChannels = channels == 2 ? 2 : 1;
}

int wavein_stdin_ready(uint32_t cap)
{
    switch (stdinMode) {
    case STDIN_START:
        return 0;
    case STDIN_RAW: {
        // What is held already is looked at first: mostly it is enough,
        // and the stream is not asked.
        const uint64_t held = stdinRawLen - stdinRawPos;
        return stdinEof || held >= cap || held + stdin_waiting_bytes() >= cap ? 1 : 0;
    }
    case STDIN_WAV:
        break;
    }
    const uint32_t out = stdinOutLen - stdinOutPos;
    if (stdinDone || stdinEof || out >= cap)
        return 1;
    // The data bytes the rest of the block takes, at the file's rate.
    const uint64_t need = (uint64_t(cap - out) / stdinChannels * stdinFormat.rate + stdinRate - 1) /
                          stdinRate * stdinFormat.frameBytes;
    const uint64_t held = stdinRawLen - stdinRawPos;
    return held >= need || held + stdin_waiting_bytes() >= need ? 1 : 0;
}

int32_t wavein_stdin_compressed()
{
    return stdinCompressed;
}

int32_t wavein_stdin_fill(uint8_t *dst, uint32_t cap, char *cause, uint32_t cch)
{
    if (stdinMode == STDIN_START && stdin_start(cause, cch) != 0)
        return -1;
    return stdinMode == STDIN_RAW ? stdin_raw_fill(dst, cap, cause, cch)
                                  : stdin_wav_fill(dst, cap, cause, cch);
}
