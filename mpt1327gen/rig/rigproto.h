// SPDX-License-Identifier: GPL-2.0-or-later
// The rigctl network protocol as the simulated receiver answers it, in
// rigctld's dialect or in gqrx's (as gqrx 2.15.9's remote control
// answers), written once for the generator's server and the tests' own
// servers. Commands, one a line (a trailing carriage return and blanks
// around the words are ignored):
//   F HZ, \set_freq HZ   tune; HZ a decimal number (fraction and exponent
//                        allowed), rounded to whole hertz, any value:
//                        RPRT 0; a malformed or missing HZ: RPRT -1
//                        (gqrx: RPRT 1)
//   f, \get_freq         the frequency in hertz alone
//   m, \get_mode         FM and the 12500 Hz passband, a line each
//   s, \get_split_vfo    0 and VFOA (no split), a line each
//   \get_powerstat       1 (on)
//   \dump_state          the capabilities that hamlib's NET rigctl client
//                        reads when it opens the connection
//   \chk_vfo             0 (gqrx does not know it: RPRT 1)
//   q, Q                 RPRT 0, then the connection closes (gqrx: closes
//                        without a reply)
//   an empty line        no reply
//   anything else        rigctld: no reply; gqrx: RPRT 1, as for every
//                        command it does not know
// gqrx takes one command a read from the socket: the bytes up to its first
// line end (all of them when there is none); the rest is dropped.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The reply to the command line (its line end removed) under gqrx's
// dialect or rigctld's, for a receiver tuned to *hz, which a tune changes:
// the text into *reply ("" for none). Returns true when the connection is
// to close after it.
bool rigproto_answer(bool gqrx, const std::string &line, int64_t *hz, std::string *reply);

// The command gqrx takes from the n bytes of one read at buf.
std::string rigproto_gqrx_command(const char *buf, size_t n);
