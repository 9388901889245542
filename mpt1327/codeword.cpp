// SPDX-License-Identifier: GPL-2.0-or-later
// Codeword builder: check bits by polynomial division, fields placed by
// the bit positions of the receiver's field table.
#include "codeword.h"

namespace {

// Places value (width bits) so that its most significant bit is codeword
// bit first.
uint64_t field(unsigned value, int first, int width)
{
    const uint64_t mask = (uint64_t{1} << width) - 1;
    return (static_cast<uint64_t>(value) & mask) << (64 - first - width);
}

}  // namespace

uint64_t codeword_seal(uint64_t info)
{
    info &= ~uint64_t{0xFFFF};
    unsigned remainder = 0;  // 15 bits, division by x^15 + 0x6815
    for (int i = 0; i < 48; i++) {
        const unsigned b = static_cast<unsigned>(info >> (63 - i)) & 1;
        const unsigned f = ((remainder >> 14) & 1) ^ b;
        remainder = (remainder << 1) & 0x7FFF;
        if (f)
            remainder ^= 0x6815;
    }
    uint64_t cw = info | (static_cast<uint64_t>(remainder ^ 1) << 1);
    if (__builtin_popcountll(cw) & 1)
        cw |= 1;
    return cw;
}

void codeword_to_reg(uint64_t cw, mpt1327_reg *reg)
{
    for (int i = 0; i < 4; i++)
        reg->w[i] = static_cast<uint16_t>(cw >> (48 - 16 * i));
    reg->bitcount = 0;
    reg->framing = 0;
}

uint64_t codeword_of_reg(const mpt1327_reg *reg)
{
    uint64_t cw = 0;
    for (int i = 0; i < 4; i++)
        cw = (cw << 16) | reg->w[i];
    return cw;
}

std::array<uint8_t, 64> codeword_bits(uint64_t cw)
{
    std::array<uint8_t, 64> bits;
    for (int i = 0; i < 64; i++)
        bits[i] = static_cast<uint8_t>((cw >> (63 - i)) & 1);
    return bits;
}

uint64_t codeword_system(uint16_t code, uint16_t sync, uint16_t tail)
{
    // The check bits are affine in bits 16-31, so exactly one value fits a
    // given sync; search once per code, pattern and tail and remember it.
    struct solved { uint16_t code, sync, tail; uint64_t cw; bool used; };
    static solved cache[16];
    static unsigned next;
    for (const solved &s : cache)
        if (s.used && s.code == code && s.sync == sync && s.tail == tail)
            return s.cw;

    uint64_t found = 0;
    for (unsigned v = 0; v <= 0xFFFF; v++) {
        const uint64_t cw = codeword_seal(field(code, 1, 15) | field(v, 16, 16) |
                                          field(tail, 32, 16));
        if ((cw & 0xFFFF) == sync) {
            found = cw;
            break;
        }
    }
    cache[next] = {code, sync, tail, found, true};
    next = (next + 1) % 16;
    return found;
}

uint64_t codeword_message(unsigned pfix, unsigned ident1, unsigned cat, unsigned type,
                          unsigned func, unsigned param)
{
    return codeword_seal(field(1, 0, 1) | field(pfix, 1, 7) | field(ident1, 8, 13) |
                         field(1, 21, 1) | field(cat, 22, 3) | field(type, 25, 2) |
                         field(func, 27, 3) | field(param, 30, 18));
}

uint64_t codeword_gtc(unsigned pfix, unsigned ident1, unsigned ident2, unsigned chan,
                      bool data)
{
    return codeword_seal(field(1, 0, 1) | field(pfix, 1, 7) | field(ident1, 8, 13) |
                         field(data ? 1 : 0, 22, 1) | field(chan, 23, 10) |
                         field(ident2, 33, 13));
}

uint64_t codeword_ack(unsigned pfix, unsigned ident1, unsigned ident2, unsigned func)
{
    return codeword_message(pfix, ident1, 0, 1, func, (ident2 & 0x1FFF) << 5);
}

uint64_t codeword_misc(unsigned pfix, unsigned ident1, unsigned func, unsigned chan)
{
    return codeword_message(pfix, ident1, 0, 3, func, (chan & 0x3FF) << 8);
}

uint64_t codeword_cleardown(unsigned chan, unsigned cont, unsigned cat, unsigned type,
                            unsigned func)
{
    return codeword_seal(field(1, 0, 1) | field(chan, 1, 10) | field(cont, 11, 10) |
                         field(1, 21, 1) | field(cat, 22, 3) | field(type, 25, 2) |
                         field(func, 27, 3) | field(CODEWORD_CLEARDOWN_PARAM, 30, 18));
}
