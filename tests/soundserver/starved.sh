#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A CPU-starved run: stress-ng keeps every core busy while 100 numbered
# acknowledgements are played at real-time pace through the sound server;
# in the middle the tracker is also held (SIGSTOP) for 3 s, a stall of a
# known length such as starvation makes, six times the half-second buffer
# the tracker asks ALSA for. The tracker must run on and report every
# acknowledgement but those the server could not keep for it, which are
# one run of consecutive slots (0.107 s each):
# - PulseAudio keeps the stream's samples until the client reads them (far
#   more than 3 s): none is lost, the tracker catches up;
# - PipeWire's ALSA plugin holds only the device buffer: the capture
#   overruns, and the recovery (which drops the buffer) costs the stall
#   and up to the buffer: 26 to 34 slots, 2.8 to 3.6 s of sound.
#   starved.sh pulseaudio|pipewire BIN_DIR [E2E_DIR, not used]
set -euo pipefail
command -v stress-ng >/dev/null || { echo "skipped: stress-ng is not installed"; exit 77; }
. "$(dirname "$0")/server.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/pelmora-starved-XXXXXX")
tracker=
stress=
trap 'kill $tracker $stress 2>/dev/null || true; server_stop; rm -rf "$work"' EXIT
server_start "$kind" "$work"
cd "$work"
{
  echo "silence 1"
  echo "sys 0x0509"
  for i in $(seq 100); do echo "ack pfix=32 ident1=$i ident2=1"; done
} >numbered.scn
"$bin/mpt1327gen" --rate 48000 --bits 16 --wav numbered.wav numbered.scn

stress-ng --cpu "$(nproc)" --timeout 60s --quiet & stress=$!
"$bin/pelmora" </dev/null >console.txt & tracker=$!
wait_captures 1
server_play numbered.wav & player=$!
sleep 5
kill -STOP "$tracker"
sleep 3
kill -CONT "$tracker"
wait "$player"
sleep 1
kill -0 "$tracker" || { echo "the tracker has ended:"; tr '\b' '\n' <console.txt | tail -3; exit 1; }

seen=$(sed -nE 's/^- ACKK .*To: +([0-9]+)$/\1/p' log.txt)
missing=$(comm -23 <(seq 100 | sort) <(sort <<<"$seen") | sort -n)
lost=$(grep -c . <<<"$missing" || true)
first=$(head -1 <<<"$missing")
last=$(tail -1 <<<"$missing")
echo "$kind, stress-ng --cpu $(nproc), 3 s stall: reported $(grep -c . <<<"$seen") of 100; lost $lost (${first:-none} to ${last:-none})"
diff <(sort -n <<<"$seen") <(cat <<<"$seen") >/dev/null || { echo "reports out of order"; exit 1; }
case $kind in pulseaudio) low=0 high=0 ;; pipewire) low=26 high=34 ;; esac
[ "$lost" -ge $low ] && [ "$lost" -le $high ] || { echo "expected $low to $high lost"; exit 1; }
[ "$lost" -eq 0 ] || [ $((last - first + 1)) -eq "$lost" ] || { echo "the lost reports are not one run"; exit 1; }
[ "$lost" -eq 0 ] || [ "$last" -lt 100 ] || { echo "nothing was reported after the stall"; exit 1; }
