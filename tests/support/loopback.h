// SPDX-License-Identifier: GPL-2.0-or-later
// The tests' TCP client side: a connection to a server on the loopback
// address.
#pragma once

// A TCP socket connected to 127.0.0.1:port (1 .. 65535), or -1 when the
// connection failed (nothing left open).
int loopback_connect(int port);
