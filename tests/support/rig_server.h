// SPDX-License-Identifier: GPL-2.0-or-later
// Small rigctl servers for the follower's tests and benchmark, on 127.0.0.1 at a port
// the system picks, each in a thread of its own: a rigctld-like one, one
// with gqrx's ways (the simulated receiver's gqrx dialect, rigproto.h: one
// command a read, one client, "RPRT 1" to what gqrx does not know, as
// "\chk_vfo"), one that never answers, one that refuses every frequency,
// one that hangs up after every answer, one that answers garbage.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

enum rig_server_kind {
    SERVER_RIGCTLD,      // "\chk_vfo" -> "0", "F HZ" -> "RPRT 0"
    SERVER_RIGCTLD_VFO,  // "\chk_vfo" -> "1", wants "F currVFO HZ" ("RPRT -1" otherwise)
    SERVER_GQRX,         // rigproto's gqrx dialect; a new client closes the old
    SERVER_SILENT,       // reads, never answers
    SERVER_REFUSES,      // "F ..." -> "RPRT -4" (hamlib's "not implemented")
    SERVER_HANGS_UP,     // as SERVER_RIGCTLD, and closes the connection after each answer
    SERVER_GARBAGE,      // every line -> "\033[2Jbusy\a" (control bytes a terminal would obey)
};

struct rig_server {
    rig_server_kind kind;
    int replyDelayMs = 0;              // before each answer
    std::atomic<bool> stop{false};
    std::atomic<bool> dropNext{false}; // close the client after its next answer
    int listenFd = -1;
    int port = 0;
    std::thread thread;
    std::mutex lock;
    std::vector<std::string> lines;    // every line taken, in order
    std::vector<int64_t> times;        // when each was read: CLOCK_MONOTONIC, microseconds
    int connections = 0;
};

// Starts s (kind and replyDelayMs set) on port (0: any free one; s->port
// tells which).
void rig_server_start(rig_server *s, int port = 0);
// Stops it and closes its sockets (the port then refuses).
void rig_server_stop(rig_server *s);
// A copy of the lines taken so far, of the times they were read, and the
// connections accepted.
std::vector<std::string> rig_server_lines(rig_server *s);
std::vector<int64_t> rig_server_times(rig_server *s);
int rig_server_connections(rig_server *s);

// A free TCP port on 127.0.0.1 that nothing listens on (bound, then
// closed): connecting to it is refused.
int rig_free_port();
