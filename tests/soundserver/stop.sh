#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The sound server stops while the tracker captures: after the all-kinds
# scenario has been played and reported, the server is stopped (SIGTERM,
# then in a second round SIGKILL, as a crash). The tracker must end
# within 5 s with exit status 255 and a message naming the device and the
# cause, its log holding every report made before. Then, as the unit's
# Restart= does, the server and the tracker are started again: the
# tracker captures again and appends the same reports to the same log.
#
#   stop.sh pulseaudio|pipewire BIN_DIR E2E_DIR
set -euo pipefail
. "$(dirname "$0")/server.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/pelmora-stop-XXXXXX")
tracker=
trap '[ -z "$tracker" ] || kill "$tracker" 2>/dev/null || true; server_stop; rm -rf "$work"' EXIT
cd "$work"
has_ended() { ! kill -0 "$1" 2>/dev/null; }
{ echo "silence 1"; cat "$e2e/all-kinds.scn"; } >all-kinds.scn
"$bin/mpt1327gen" --rate 48000 --bits 16 --wav all-kinds.wav all-kinds.scn
mkdir run
: >expected.txt
for signal in TERM KILL; do
  server_start "$kind" "$work"
  (cd run && exec "$bin/pelmora" </dev/null >"console-$signal.txt") & tracker=$!
  wait_captures 1
  server_play all-kinds.wav
  sleep 1
  kill -"$signal" "$server_pid"
  stopped=$(date +%s%N)
  status=0
  wait_until 250 0.02 has_ended "$tracker" ||
    { echo "SIG$signal: the tracker still runs 5 s after the server stopped"; exit 1; }
  ms=$((($(date +%s%N) - stopped) / 1000000))
  wait "$tracker" || status=$?
  tracker=
  server_stop  # what is left of it (PipeWire's session manager and bus)
  message=$(tr '\b' '\n' <"run/console-$signal.txt" | grep -a "Sound input failed" || true)
  echo "SIG$signal: exit status $status within $ms ms: $message"
  [ "$status" -eq 255 ] || { echo "expected exit status 255"; exit 1; }
  grep -q 'ALSA capture device "default"' <<<"$message" || { echo "the message names no device"; exit 1; }
  cat "$e2e/golden/all-kinds.pelmora.log" >>expected.txt
  diff <(mask_times <run/log.txt) expected.txt || { echo "log.txt lacks reports"; exit 1; }
done
echo "log.txt holds the reports of both runs"
