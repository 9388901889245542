// SPDX-License-Identifier: GPL-2.0-or-later
// Fields of an address codeword held whole in the register, by bit
// position (bit 0 first received; a field's first bit is its most
// significant). Bit 21 clear marks a go-to-channel codeword; D, CAT, TYPE,
// FUNC and the go-to-channel channel overlap, and bit 21 says which applies.
#pragma once
#include "mpt1327.h"

// Bits 1-7: prefix of both idents.
inline unsigned mpt1327_pfix(const mpt1327_reg *r) { return (r->w[0] >> 8) & 0x7Fu; }
// Bits 8-20: called ident (To:).
inline unsigned mpt1327_ident1(const mpt1327_reg *r)
{
    return ((r->w[0] & 0xFFu) << 5) | (r->w[1] >> 11);
}
// Bits 1-10: channel being cleared down.
inline unsigned mpt1327_clear_chan(const mpt1327_reg *r) { return (r->w[0] >> 5) & 0x3FFu; }
// Bits 11-20: control channel named by a clear down.
inline unsigned mpt1327_cont(const mpt1327_reg *r)
{
    return ((r->w[0] & 0x1Fu) << 5) | (r->w[1] >> 11);
}
// Bit 21 clear: a go-to-channel codeword.
inline bool mpt1327_is_gtc(const mpt1327_reg *r) { return (r->w[1] & 0x400u) == 0; }
// Bit 22 of a go to channel: set for a data call.
inline bool mpt1327_data(const mpt1327_reg *r) { return (r->w[1] & 0x200u) != 0; }
// Bits 22-24, 25-26, 27-29: category, type, function.
inline unsigned mpt1327_cat(const mpt1327_reg *r) { return (r->w[1] >> 7) & 7u; }
inline unsigned mpt1327_type(const mpt1327_reg *r) { return (r->w[1] >> 5) & 3u; }
inline unsigned mpt1327_func(const mpt1327_reg *r) { return (r->w[1] >> 2) & 7u; }
// Bits 23-32: traffic channel of a go to channel.
inline unsigned mpt1327_gtc_chan(const mpt1327_reg *r)
{
    return ((r->w[1] & 0x1FFu) << 1) | (r->w[2] >> 15);
}
// Bits 30-39: channel of a maintenance or move message.
inline unsigned mpt1327_misc_chan(const mpt1327_reg *r)
{
    return ((r->w[1] & 3u) << 8) | (r->w[2] >> 8);
}
// Bits 30-42: calling ident (From:) of an acknowledgement.
inline unsigned mpt1327_ack_ident2(const mpt1327_reg *r)
{
    return ((r->w[1] & 3u) << 11) | (r->w[2] >> 5);
}
// An emergency call request, RQE: category 0 and type 2 are the request
// codewords a radio unit sends (the same type as the ahoys the network
// sends), and function 4 is the emergency call's, as the public MPT 1327
// signalling standard (January 1988, revised June 1997) lists its
// request codewords.
inline bool mpt1327_is_rqe(const mpt1327_reg *r)
{
    return mpt1327_cat(r) == 0 && mpt1327_type(r) == 2 && mpt1327_func(r) == 4;
}
// Bits 35-47: the requesting unit (From:) of a request codeword, the last
// 13 bits of its parameter field.
inline unsigned mpt1327_req_ident2(const mpt1327_reg *r) { return r->w[2] & 0x1FFFu; }
// Bits 33-45: calling ident (From:) of a go to channel.
inline unsigned mpt1327_gtc_ident2(const mpt1327_reg *r) { return (r->w[2] >> 2) & 0x1FFFu; }
// Bits 36, 38, 40, 42, 44 and 46 all set: a clear down.
inline bool mpt1327_is_cleardown(const mpt1327_reg *r) { return (r->w[2] & 0xAAAu) == 0xAAAu; }
