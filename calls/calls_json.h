// SPDX-License-Identifier: GPL-2.0-or-later
// The calls log: one JSON object a line for every call, written when it
// ends (through the log writer, opened as a JSON log: LOGFILE_JSON, so that
// its note of lines a full disk left out is an object too). Keys, in this
// order:
//   start, end   ISO 8601 local time with milliseconds and the UTC offset,
//                "2026-12-18T17:57:44.123+01:00" (logfile_time)
//   sys          the system identity code as text, "0x2491"
//   network      the profile's NAME of the network, or null
//   chan         traffic channel number
//   freq_hz      its frequency by the plan, integer hertz
//   prefix, from, to   prefix, calling and called idents
//   kind         "voice" or "data"
//   emergency    true when the signalling marked it an emergency call
//   followed     true when the receiver confirmed its frequency
//   why_not      null, or why it was not followed (calls.h lists the reasons)
//   ended        "reassigned", "clear", "silence", "max-call", "preempted" or "exit"
//   away_s       one receiver: seconds the control channel was not heard
//                because of this call (milliseconds as decimals); else null
#pragma once
#include <cstddef>
#include <cstdint>

#include "calls.h"

// The longest line calls_json_line writes (a network name of 254 bytes,
// each escaped as \u00XX, fits).
constexpr size_t CALLS_JSON_MAX = 2048;

// The line of the ended call c (no newline) into out[0 .. cch), cch at
// least CALLS_JSON_MAX; awayMs < 0 for null.
void calls_json_line(const calls_call *c, int64_t awayMs, char *out, size_t cch);
