#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Live delay through a sound server: from the end of a codeword in the
# sound to its report line on the tracker's console. A PulseAudio server
# of the script's own, set up as by the sound-server tests, plays N
# numbered acknowledgements (after a second of silence) into its null
# sink at real-time pace while the tracker captures from ALSA's default
# device; every console line is stamped as it arrives. The sound's time
# is taken where the tracker gets it, at the server's source: a second
# capture stream (parec, 20 ms fragments) stamps the first 10 ms that are
# not silent, the start of the preamble; acknowledgement i ends
# (64 preamble bits + 128 i slot bits) / 1200 baud later. (The start of
# paplay is no reference: a new stream waits up to the null sink's latency,
# 0.01 to 1.7 s here, before its monitor hears it.) Prints the median, the
# worst and the best delay over the N codewords; the reference's own
# delay (up to one fragment) makes them too small by at most 20 ms.
#
#   bench/live_latency.sh [BUILD_DIR [N]]      (default: build 100)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
n=${2:-100}
. "$(dirname "$0")/../tests/soundserver/server.sh" pulseaudio "$build/bin"
work=$(mktemp -d "${TMPDIR:-/tmp}/pelmora-latency-XXXXXX")
tracker=
trap '[ -z "$tracker" ] || kill "$tracker" 2>/dev/null || true; server_stop; rm -rf "$work"' EXIT
server_start "$kind" "$work"
cd "$work"
{
  echo "silence 1"
  echo "sys 0x0509"
  for i in $(seq "$n"); do echo "ack pfix=32 ident1=$i ident2=1"; done
  echo "silence 1"
} >numbered.scn
"$bin/mpt1327gen" --rate 48000 --bits 16 --wav numbered.wav numbered.scn

mkfifo console
"$bin/pelmora" </dev/null >console & tracker=$!
perl -MTime::HiRes=time -ne '$| = 1; printf "%.6f %s", time, $_' <console >stamped.txt &
stamper=$!
stamp_sound_start sound-start.txt
wait_captures 2
server_play numbered.wav
sleep 1
kill "$tracker"
tracker=
wait "$stamper" || true

perl -ne '
  BEGIN { $start = shift @ARGV; $n = shift @ARGV }
  if (/^(\S+) .*- ACKK .*To: +(\d+)$/) {
    $end = $start + (64 + 128 * $2) / 1200;
    push @d, $1 - $end;
    $seen{$2} = 1;
  }
  END {
    @d = sort { $a <=> $b } @d;
    die "only " . scalar(@d) . " of $n codewords reported; missing: " .
      join(" ", grep { !$seen{$_} } 1 .. $n) . "\n" if @d != $n;
    printf "%d codewords through PulseAudio: delay median %.0f ms, worst %.0f ms, best %.0f ms\n",
      $n, 1000 * $d[$#d / 2], 1000 * $d[-1], 1000 * $d[0];
  }' "$(cat sound-start.txt)" "$n" stamped.txt
