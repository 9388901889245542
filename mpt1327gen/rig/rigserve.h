// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated receiver's remote control: a subset of the rigctld network
// protocol on 127.0.0.1, served from a thread of its own so that the audio
// never waits for a client. It holds the one frequency the receiver is
// tuned to; the audio loop reads it with rigserve_freq.
//
// The commands and their replies, in rigctld's dialect or gqrx's, are
// rigproto's (rigproto.h).
//
// rigctld behaviour: up to RIGSERVE_MAX_CLIENTS clients at once, each
// command line taken whole whatever the reads that bring it. gqrx
// behaviour: one client (a new connection closes the one before), and
// each read from the socket is one command (rigproto_gqrx_command). A
// client whose replies cannot be sent at once (it reads none, or has
// gone) is closed.
#pragma once
#include <cstdint>

constexpr int RIGSERVE_MAX_CLIENTS = 16;

// Listens on 127.0.0.1:port (1..65535, or 0 for a free port chosen by the
// system) with rigctld behaviour, or gqrx behaviour if gqrx, tuned to hz,
// and starts the server's thread. Returns the port it listens on, or -1
// after a message on standard error.
int rigserve_start(int port, bool gqrx, int64_t hz);

// The frequency the receiver is tuned to, hertz (any thread).
int64_t rigserve_freq();

// Stops the thread and closes every socket.
void rigserve_stop();
