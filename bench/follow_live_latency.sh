#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The follower's delay through a sound server: from the end of a
# go-to-channel codeword in the sound to its "F" command on the receiver's
# socket. A PulseAudio server of the script's own, set up as by the
# sound-server tests, plays N calls into its null sink at real-time pace
# while the follower captures from ALSA's default device; a small rigctl
# server (perl, on a free port of 127.0.0.1) answers as rigctld does and
# stamps every "F" line as it reads it. Each call is three slots after the
# preamble: a clear-down of the last call's channel, a go-to-channel (to
# channels 17 and 18 in turn, so that each asks for a new frequency) and
# an aloha; the go-to-channel of call i (from 0) ends (64 + 128 (3 i + 2))
# / 1200 s after the sound's start. The sound's start is stamped where the
# follower gets it, as bench/live_latency.sh does: a second capture stream
# (parec, 20 ms fragments) stamps the first 10 ms that are not silent,
# which makes the delays too small by at most 20 ms. Prints the median,
# the worst and the best delay over the N calls.
#
#   bench/follow_live_latency.sh [BUILD_DIR [N]]      (default: build 100)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
n=${2:-100}
. "$(dirname "$0")/../tests/soundserver/server.sh" pulseaudio "$build/bin"
work=$(mktemp -d "${TMPDIR:-/tmp}/follow-latency-XXXXXX")
follower=
rig=
trap '[ -z "$follower" ] || kill "$follower" 2>/dev/null || true
      [ -z "$rig" ] || kill "$rig" 2>/dev/null || true; server_stop; rm -rf "$work"' EXIT
server_start "$kind" "$work"
cd "$work"
{
  echo "silence 1"
  echo "sys 0x0509"
  for i in $(seq 0 $((n - 1))); do
    chan=$((17 + i % 2))
    echo "cleardown chan=$((35 - chan)) cont=1"
    echo "gtc voice pfix=32 ident1=$((1000 + i)) ident2=2000 chan=$chan"
    echo "aloha"
  done
  echo "silence 1"
} >calls.scn
"$bin/mpt1327gen" --rate 48000 --bits 16 --wav calls.wav calls.scn

# The receiver: answers "\chk_vfo" with 0 and "F ..." with RPRT 0, stamps
# each F line; writes its port to rig.port once it listens.
perl -MIO::Socket::INET -MIO::Select -MTime::HiRes=time -e '
  $| = 1;
  my $l = IO::Socket::INET->new(LocalAddr => "127.0.0.1", LocalPort => 0, Listen => 4, ReuseAddr => 1)
    or die "listen: $!\n";
  open(my $p, ">", "rig.port.tmp") or die; print $p $l->sockport, "\n"; close $p;
  rename "rig.port.tmp", "rig.port";
  open(my $out, ">", "f-times.txt") or die; select((select($out), $| = 1)[0]);
  my $sel = IO::Select->new($l); my %buf;
  while (1) {
    for my $s ($sel->can_read) {
      if ($s == $l) { $sel->add($l->accept); next }
      my $got = sysread($s, my $b, 512); my $t = time;
      if (!$got) { $sel->remove($s); close $s; next }
      $buf{$s} .= $b;
      while ($buf{$s} =~ s/^([^\n]*)\n//) {
        my $line = $1;
        if ($line =~ /^F /) { printf $out "%.6f %s\n", $t, $line; syswrite($s, "RPRT 0\n") }
        elsif ($line =~ /chk_vfo/) { syswrite($s, "0\n") }
      }
    }
  }' &
rig=$!
wait_until 50 0.1 test -s rig.port || { echo "the test receiver did not start" >&2; exit 1; }

"$bin/mpt1327follow" --rig "127.0.0.1:$(cat rig.port)" </dev/null >follower.txt 2>&1 & follower=$!
stamp_sound_start sound-start.txt
wait_captures 2
server_play calls.wav
sleep 1
kill "$follower"
follower=

perl -ne '
  BEGIN { $start = shift @ARGV; $n = shift @ARGV }
  if (/^(\S+) F /) {
    $i = @d;
    push @d, $1 - ($start + (64 + 128 * (3 * $i + 2)) / 1200);
  }
  END {
    die "only " . scalar(@d) . " F commands for $n calls\n" if @d != $n;
    @d = sort { $a <=> $b } @d;
    printf "%d calls through PulseAudio: delay median %.0f ms, worst %.0f ms, best %.0f ms\n",
      $n, 1000 * $d[$#d / 2], 1000 * $d[-1], 1000 * $d[0];
  }' "$(cat sound-start.txt)" "$n" f-times.txt
