#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Live capture through a sound server: the tracker, the monitor, and the
# tracker behind "arecord -D default -f S16_LE -r 48000 -c 1 |" (as README
# shows for picking a device) capture from ALSA's default device at once,
# while the all-kinds scenario, a 48 kHz WAV from the generator, is played
# into the server's null sink at real-time pace. Each must report exactly
# what the golden files of the recorded runs hold.
#
#   live.sh pulseaudio|pipewire BIN_DIR E2E_DIR
set -euo pipefail
. "$(dirname "$0")/server.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/pelmora-live-XXXXXX")
pids=()
trap 'kill ${pids[@]+"${pids[@]}"} 2>/dev/null || true; server_stop; [ -n "${PELMORA_KEEP:-}" ] || rm -rf "$work"' EXIT
server_start "$kind" "$work"
cd "$work"
# A second of silence first: PulseAudio starts a new playback stream by
# rewriting the sink's buffer, already heard as silence by its monitor,
# so the monitor loses the first part of every stream (the first slot,
# without the silence). A receiver's audio is one endless stream.
{ echo "silence 1"; cat "$e2e/all-kinds.scn"; } >all-kinds.scn
"$bin/mpt1327gen" --rate 48000 --bits 16 --wav all-kinds.wav all-kinds.scn

mkdir tracker monitor arecord
(cd tracker && exec "$bin/pelmora" </dev/null >console.txt) & pids+=($!)
(cd monitor && exec "$bin/pelmino" </dev/null >console.txt) & pids+=($!)
mkfifo arecord/sound
arecord -q -D default -f S16_LE -r 48000 -c 1 >arecord/sound & pids+=($!)
(cd arecord && exec "$bin/pelmora" <sound >console.txt) & piped=$!
wait_captures 3
server_play all-kinds.wav
# The last codeword is in the last block the programs read: a block later
# it is reported.
sleep 1
kill -TERM "${pids[@]}"
st=0; wait "$piped" || st=$?
[ $st -eq 0 ] || { echo "arecord | pelmora ended with status $st"; cat arecord/console.txt; exit 1; }

status=0
check() {  # what file golden
  if ! diff <(mask_times <"$2") "$e2e/golden/$3" >"$work/diff.txt"; then
    echo "$1 differs from $3:"; cat "$work/diff.txt"; status=1
  else
    echo "$1: as $3"
  fi
}
check "tracker's log" tracker/log.txt all-kinds.pelmora.log
check "monitor's console" monitor/console.txt all-kinds.pelmino.out
check "arecord | tracker: log" arecord/log.txt all-kinds.pelmora.log
exit $status
