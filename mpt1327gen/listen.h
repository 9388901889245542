// SPDX-License-Identifier: GPL-2.0-or-later
// The generator's servers' listening socket: TCP on the loopback address.
#pragma once

// Listens on 127.0.0.1:port (0 .. 65535; 0: a free port the system
// picks), socket type flags added to SOCK_STREAM (SOCK_NONBLOCK,
// SOCK_CLOEXEC or 0), with SO_REUSEADDR. Returns the socket with *bound
// set to the port it listens on, or -1 after printing
// "mpt1327gen: cannot listen on 127.0.0.1:PORT: REASON" on standard error.
int gen_listen(int port, int flags, int *bound);
