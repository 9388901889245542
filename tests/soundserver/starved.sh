#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A CPU-starved run: stress-ng keeps every core busy while 100 numbered
# acknowledgements are played at real-time pace through the sound server;
# in the middle the tracker is also held (SIGSTOP) for 3 s, a stall of a
# known length such as starvation makes, six times the half-second buffer
# the tracker asks ALSA for. Behind a sound server the stall loses
# nothing: the server keeps the stream's samples until the client reads
# them (PulseAudio: far more than 3 s), so every acknowledgement must be
# reported, in order, and the tracker must run on. (Overruns of the ALSA
# device itself, and their recovery, are the fault-injection tests'.)
#
#   starved.sh pulseaudio|pipewire BIN_DIR [E2E_DIR, not used]
set -euo pipefail
kind=$1
bin=$2
command -v stress-ng >/dev/null || { echo "stress-ng is not installed"; exit 77; }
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
echo "reported $(grep -c . <<<"$seen") of 100 acknowledgements after a 3 s stall under stress-ng --cpu $(nproc)"
diff <(seq 100) <(cat <<<"$seen") >/dev/null || { echo "expected 1 to 100 in order:"; echo $seen; exit 1; }
